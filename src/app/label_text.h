// Names and paths shown as they stand in FLTK widgets.
//
// FLTK 1.3 reads some characters of a widget's label as marks: '@' starts a symbol ("@menu"
// draws a glyph, and the text stops at it) and "@@" draws one '@'; in the labels of buttons
// (check buttons too) and menu items '&' underlines the next letter and makes it a shortcut key,
// and "&&" draws one '&'. Window titles go to the window manager and show every character as it
// is. Text that comes from a file or a path (layer, chain and scan names, file names, messages
// that name a file) passes through label_text for the kind of widget that shows it, and message
// boxes take it through "%s", never as their format.
#pragma once

#include <string>

namespace dax {

enum class LabelKind {
  box,     // a box's label and a message or question box's text: '@' marks symbols
  button,  // a button's, check button's or menu item's label: '@' and '&' are marks
  title,   // a window's title: nothing is a mark
};

// The label that shows text as it stands in a widget of that kind.
std::string label_text(const char* text, LabelKind kind);

}  // namespace dax
