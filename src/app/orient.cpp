#include "app/orient.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Window.H>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "core/choosers.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/terminal.h"
#include "core/ui.h"
#include "core/util.h"
#include "raster/jpeg.h"

namespace dax {

Fl_Window* rot_window = nullptr;

const char* const orientation_labels[8] = {
    "&1\ttop / left side",     "&2\ttop / right side",   "&3\tbottom / right side",
    "&4\tbottom / left side",  "&5\tleft side / top",    "&6\tright side / top",
    "&7\tright side / bottom", "&8\tleft side / bottom",
};

const char* const orientation_tips[8] = {
    "1\ttop\tleft side", "2\ttop\tright side", "3\tbottom\tright side", "4\tbottom\tleft side",
    "5\tleft side\ttop", "6\tright side\ttop", "7\tright side\tbottom", "8\tleft side\tbottom",
};

namespace {

void save_cb(Fl_Widget*, void*) {
  orientation_save();
}

void radio_cb(Fl_Widget* w, void* v) {
  button_cb(static_cast<Fl_Button*>(w), v);
}

}  // namespace

int set_jpeg_orientation(int v) {
  if (v < 1 || v > 8 || !jpg_have_orientation || jpg_orientation_pos < 0 ||
      static_cast<uint64_t>(jpg_orientation_pos) >= bin_size || !bin_content)
    return 1;
  BusyGuard guard;
  if (!guard.ok) return 1;
  jpg_orientation = v;
  bin_content[jpg_orientation_pos] = static_cast<unsigned char>(v);
  // The reader leaves the kind to the dispatch; the open file stays a JPEG.
  const int kind = content;
  SaySpan span;
  load_jpg(0, 0, nullptr, 0, 0);
  content = kind;
  upd_rgb(0);
  return 0;
}

int save_buffer_as_new(const char* path) {
  if (file_exists(path)) {
    ui->message("file does exist!");
    return 1;
  }
  // "x": the file is made here or not at all, so nothing that appeared meanwhile is replaced.
  FILE* f = dax_fopen(path, "wbx");
  if (!f) {
    if (errno == EEXIST) {
      ui->message("file does exist!");
      return 1;
    }
    set_status("cannot write file.");
    return 2;
  }
  size_t n = bin_size ? fwrite(bin_content, 1, bin_size, f) : 0;
  int closed = fclose(f);
  if (n != bin_size || closed != 0) {
    unlink(path);
    set_status("error writing file.");
    return 2;
  }
  set_status("saved file.");
  return 0;
}

void button_cb(Fl_Button* b, void*) {
  const char* label = b ? b->label() : nullptr;
  const char* amp = label ? strchr(label, '&') : nullptr;
  if (!amp || amp[1] < '1' || amp[1] > '8') return;
  set_jpeg_orientation(amp[1] - '0');
}

void orientation_save() {
  char path[kChosenPathMax + 1];
  path[0] = 0;
  if (dlg_get_save_filename(path, "jpg") != 0 || !path[0]) return;
  save_buffer_as_new(path);
}

void cancel_rot_view(Fl_Widget*, void*) {
  if (!rot_window) return;
  rot_window->hide();
  Fl::delete_widget(rot_window);
  rot_window = nullptr;
}

void cb_jpeg_orientation() {
  if (!jpg_have_orientation) {
    ui->message("No orientation flag found in file.");
    return;
  }
  cancel_rot_view(nullptr, nullptr);
  rot_window = new Fl_Window(310, 250, "Jpeg Orientation (first row / first column)");
  Fl_Group* frame = new Fl_Group(22, 10, 190, 222);
  frame->box(FL_ENGRAVED_FRAME);
  for (int v = 1; v <= 8; v++) {
    Fl_Round_Button* b =
        new Fl_Round_Button(32, 20 + 25 * (v - 1), 170, 25, orientation_labels[v - 1]);
    b->type(FL_RADIO_BUTTON);
    b->tooltip(orientation_tips[v - 1]);
    b->labelsize(text_sz());
    b->callback(radio_cb);
    if (v == jpg_orientation) b->setonly();
  }
  frame->end();
  const int bh = btn_hgt(), x = 240 - border_spc();
  Fl_Button* save = new Fl_Button(x, 250 - 2 * bh - border_spc() - btn_spc(), 70, bh, "Save as");
  save->labelsize(text_sz());
  save->callback(save_cb);
  Fl_Return_Button* close = new Fl_Return_Button(x, 250 - bh - border_spc(), 70, bh, "Close");
  close->labelsize(text_sz());
  close->callback(cancel_rot_view);
  rot_window->end();
  rot_window->callback(cancel_rot_view);
  rot_window->set_modal();
  rot_window->show();
}

}  // namespace dax
