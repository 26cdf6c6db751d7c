#include "app/view_change.h"

#include <string.h>

#include "app/folder.h"
#include "app/hexview.h"
#include "app/layout.h"
#include "app/main_window.h"
#include "app/open.h"
#include "app/reader_table.h"
#include "core/brightness.h"
#include "core/compose.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/filekind.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/ui.h"
#include "core/zoom.h"
#include "model_io/model_io.h"
#include "raster/gif.h"
#include "raster/jpeg.h"
#include "raster/mpo.h"
#include "render3d/render3d.h"

namespace dax {

ViewChangeCalls view_change_calls = {do_interpret, do_open};

void CloseCurrentFile() {
  if (is_content_svg())
    CloseSvgFile();
  else if (is_content_ps())
    ClosePsFile();
}

// ---- The view chooser ---------------------------------------------------------------------------

namespace {

// The letter of the current kind's views at entry; 0 past its end (choice_val may still be an
// entry of the previous kind).
char letter_at(int entry) {
  return view_of(views_current, entry);
}

// The side bar's buttons switch between the image and the hex set.
void side_buttons(bool hex) {
  if (!get_sidebar()) return;
  if (hex)
    buttons_binary();
  else
    buttons_activate();
  if (grp_side) grp_side->redraw();
  ui->check();
}

// Point clouds recolour by the kind's remembered view; any other view reads the file again.
void recolour_cloud(const ReaderRow& row, char remembered) {
  colSelection = 1000;
  if (remembered == 'G')
    colSelection = 52;
  else if (remembered == 'Z')
    colSelection = 54;
  else if (remembered == 'i')
    colSelection = 106;
  else
    row.read(0, 1);
  ColorUpdate();
  PaintNew(0, 0, 0, 0);
}

// The row whose reader reads the open file again for another view: the row the open ran for it,
// whatever kind its reader left (a PTX or STEP file ends as PTS content, a PLY cloud too). Null
// when the dispatch decides: for the picture kinds, for a file without a row, and when the view
// shows no reading of the file (after Close, New Image, a paste or a screenshot, or once the
// scene was turned into a picture, the image kind that no model reader leaves).
const ReaderRow* row_read_again() {
  if (!openfilename[0] || !bin_content || foreign_picture) return nullptr;
  const ReaderRow* row = row_of_open_file();
  if (!row) return nullptr;
  // The page keys show a picture of an MPO file in the JPEG kind: the JPEG reader reads the
  // picture shown again, keeping its zoom.
  if (row->flag == ext_mpo && is_content_jpeg()) return row_of_flag(ext_jpeg);
  if (row->again == again_dispatch || content == kind_image) return nullptr;
  return row;
}

// Reads the file again through its row. The error screen goes as at a dispatch, so that a reader
// that refuses the file again shows its own. The dispatch enters a row's kind after the reader
// returns; so does a new reading, when the reader left another kind, so that the chooser keeps the
// list of views the open gave it.
void read_again(const ReaderRow& row, int flag, int keep) {
  display_error = 0;
  row.read(flag, keep);
  if (row.order == kind_after && content != row.content_kind) row.enter();
}

// Shows the picture of a point-cloud file that is shown (sub-image 1 on, in a kind of its own; 0
// is the cloud) again through the page reader, as the page keys do. The reader enters the kinds
// of the cloud and of the picture on its way, whose auto rules move the chooser: it goes back to
// the view picked.
void show_page_again(const ReaderRow& row) {
  const int picked = choice_value();
  char views[sizeof views_current];
  memcpy(views, views_current, sizeof views);
  row.page(current_subimage, true, nullptr);
  if (memcmp(views, views_current, sizeof views) != 0) return;
  choice_set(picked);
  set_choice(picked);
}

// Decodes the open file again for the view just chosen; flag 1 gives the best zoom. The kinds
// drawn from a scene are read again by the reader the open ran, which keeps the camera (the
// dispatch would only empty the scene of a file decoded already), on the picture that is shown; a
// file its reader refused is read as the open read it, so that its error screen stays and is not
// drawn over with the camera put back. The picture kinds go through the dispatch.
void redecode(int flag) {
  const ReaderRow* row = row_read_again();
  if (!row)
    view_change_calls.do_interpret(flag, 1);
  else if (current_subimage > 0 && row->page && content != row->content_kind)
    show_page_again(*row);
  else if (display_error)
    read_again(*row, flag, 0);
  else if (row->again == again_recolour)
    recolour_cloud(*row, view_of(views_current, choice_value()));
  else
    read_again(*row, flag, 1);
  is_rendered = 1;
}

}  // namespace

void cb_choice(Fl_Widget*, void*) {
  if (busy) return;  // a reader or command is running: its buffers stay as they are
  BusyGuard guard;
  char old = letter_at(choice_val);
  int v = choice_value();
  set_choice(v);
  choice_set(v);
  char now = letter_at(v);
  int flag = 0;
  if (old == 'B' && now != 'B') {
    side_buttons(false);
    set_status("");
    if (now != 'E') flag = is_rendered ? 0 : 1;
  } else if (now == 'B' && old != 'B') {
    side_buttons(true);
  } else if (now != 'E' && old == 'E') {
    flag = is_rendered ? 0 : 1;
  }
  if (now != 'E') redecode(flag);
  upd_rgb(0);
  leave_loading();
}

// ---- Reload and Close ---------------------------------------------------------------------------

void cb_reload(Fl_Widget*, void*) {
  if (!openfilename[0]) return;  // nothing is open: nothing to read again
  reallocate_background(0, 0);
  int z = zoom, sx = shiftx, sy = shifty;
  bool raster = is_content_image() != 0;
  ui->check();
  if (busy || do_navigate) return;  // a folder step or another open is running
  do_navigate = 1;
  CloseCurrentFile();
  view_change_calls.do_open(1, -1, 1);
  do_navigate = 0;
  if (raster) {
    zoom = z;
    shiftx = sx;
    shifty = sy;
    // The open wrote the best fit's percentage: the status line tells the zoom that is shown,
    // unless it holds why the file could not be read.
    if (is_content_image() && !keep_status_line) status_zoom(zoom);
  }
  reset_brightness();
  upd_rgb(0);
}

void cb_close(Fl_Widget*, void*) {
  if (busy) return;
  BusyGuard guard;
  CloseCurrentFile();
  bin_clear();
  img_alloc(1, 1);
  AllocMoreAtoms(1);
  clr_render();
  char was = view_letter();
  set_content_empty(1);
  choice_set(was == 'E' ? 0 : was == 'B' ? 1 : 2);
  // Nothing later may act on the closed file's name (Reload, Trash, the save proposal).
  openfilename[0] = 0;
  play_gif = 0;
  if (fimage && uimage) {
    do_clear();
    quant_display(uimage, 0);
  }
  ui->view_refresh(1, 0);
  ui->set_title("dax-view");
  keep_status_line = 0;
  set_status_ready();
}

}  // namespace dax
