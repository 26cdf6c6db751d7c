// The reader table: one row per file kind, in the order the dispatch tests the kind flags. Open,
// Reload (through the open) and the view change all read it; each format appears here once.
#pragma once

#include <stdint.h>

namespace dax {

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
  int (*read)(int reset, int keep);  // the reader, a load_code; null when nothing is decoded
  void (*enter)();                   // enters the row's content kind
  kind_order order;
  bool returned;  // the result goes back to do_open; otherwise the dispatch returns 0
  failure_rule failure;
  chooser_rule chooser;
  page_rule pages;
  int (*count)();  // the picture count of pages_counted rows
  bool always;     // the reader runs when only the kind is asked for (render 0) too
  again_rule again;
  // A row whose road the fields above cannot tell runs this instead (GIF, lens surfaces, BinHex):
  // it runs the reader for render 1, enters the kind and returns what the dispatch returns.
  int (*road)(int reset, int render);
  // Page Up / Page Down: shows picture k (from 0) of a pages_counted row, coming from the next
  // (down) or the previous one; for the pages_stepped row, the frame shown is written to *shown.
  // Returns the reader's result.
  int (*page)(int k, bool down, int* shown);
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
// The first row that enters content kind k and decodes again by its reader or recolours, or null.
const ReaderRow* row_of_kind(int k);

}  // namespace dax
