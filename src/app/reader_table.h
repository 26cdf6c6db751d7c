// The reader table: one row per file kind, in the order the dispatch tests the kind flags. Open,
// Reload (through the open), the view change, the page keys and the dialogs that read the open
// file again all run its readers through it; each format appears here once.
#pragma once

#include <stdint.h>

#include <cstddef>

#include "core/terminal.h"

namespace dax {

// A reader of a row (or its count, road or page reader), called as a function pointer is. Each
// call runs within a span of the terminal, so whichever path reads the open file (an open, a view
// change, a page step, a dialog, an animation frame) shows what the file makes the reader print
// escaped, and bounded as an open's lines are; within a span already open (an open, a page step,
// the frames of an animation) its lines are that span's.
template <typename F>
struct ReaderCall;
template <typename R, typename... A>
struct ReaderCall<R (*)(A...)> {
  R (*fn)(A...);
  constexpr ReaderCall(R (*f)(A...) = nullptr) : fn(f) {}  // rows name their readers
  R operator()(A... a) const {
    SaySpan span;
    return fn(a...);
  }
  explicit operator bool() const { return fn != nullptr; }
  bool operator==(std::nullptr_t) const { return fn == nullptr; }
  bool operator!=(std::nullptr_t) const { return fn != nullptr; }
};

// When the row enters its content kind.
enum kind_order : uint8_t {
  kind_after,  // after the reader returned
  kind_first,  // before the reader runs
};

// What the dispatch makes of a non-zero reader result.
enum failure_rule : uint8_t {
  failure_kept,   // the kind is entered all the same
  failure_hex,    // the hex kind (set_content_hex) in place of the row's kind
  failure_bytes,  // nothing decoded: the hex kind with the chooser's hex or auto carried over
  failure_error_screen,  // the error screen with an empty message, then the row's kind
  failure_error_image,   // the error screen with an empty message and the image kind
};

// How the chooser moves before a point-cloud or mesh reader runs (render 1 only).
enum chooser_rule : uint8_t {
  chooser_none,
  chooser_a,  // index or graphics view carries over and becomes the kind's remembered entry
  chooser_b,  // only the index view carries over, and only the chooser moves
};

// The pictures of the file.
enum page_rule : uint8_t {
  pages_single,   // one picture
  pages_counted,  // current_subimage = 0 and n_img from the row's count call
  pages_stepped,  // current_subimage = 0, frames not counted (MPEG)
};

// How a view change decodes the open file again.
enum again_rule : uint8_t {
  again_dispatch,  // through the dispatch (the image kinds)
  again_reader,    // the row's reader with keep = 1 (the camera stays)
  again_recolour,  // point clouds: recoloured, or read again for the file's own colours
};

struct ReaderRow {
  int flag;          // the extension_flag that selects the row
  const char* name;  // an extension of the kind, for messages and tests
  int content_kind;  // the content_kind the row enters (kind_image for the image kinds)
  ReaderCall<int (*)(int reset, int keep)> read;  // the reader, a load_code; null: nothing decoded
  void (*enter)();                   // enters the row's content kind
  kind_order order;
  bool returned;  // the result goes back to do_open; otherwise the dispatch returns 0
  failure_rule failure;
  chooser_rule chooser;
  page_rule pages;
  ReaderCall<int (*)()> count;  // the picture count of pages_counted rows
  bool always;     // the reader runs when only the kind is asked for (render 0) too
  again_rule again;
  // A row whose road the fields above cannot tell runs this instead (GIF, lens surfaces, BinHex):
  // it runs the reader for render 1, enters the kind and returns what the dispatch returns. The
  // row's reader then only reads the file again for another view.
  ReaderCall<int (*)(int reset, int render)> road;
  // Page Up / Page Down: shows picture k (from 0) of a pages_counted row, coming from the next
  // (down) or the previous one; for the pages_stepped row, the frame shown is written to *shown.
  // Returns the reader's result.
  ReaderCall<int (*)(int k, bool down, int* shown)> page;
};

// The rows the dispatch and the view change use; tests may point it at a table of their own.
struct ReaderTable {
  const ReaderRow* rows;
  int n;
};
extern ReaderTable reader_table;  // the program's rows; replaced by tests only
extern const ReaderTable program_readers;

// The row of a kind flag, or null.
const ReaderRow* row_of_flag(int flag);
// The row the dispatch runs for the name and bytes now in place: the row of its kind flag, or
// the JPEG row for a name without "." whose bytes begin as a JPEG; null when none.
const ReaderRow* row_of_open_file();

}  // namespace dax
