#include "app/open.h"

#include "app/reader_table.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>

#include "app/hexview.h"
#include "core/compose.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/filekind.h"
#include "core/image.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/terminal.h"
#include "core/ui.h"
#include "model_io/model_io.h"
#include "platform/file_read.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "raster/gif.h"
#include "raster/jpeg.h"
#include "render3d/render3d.h"

namespace dax {

namespace {

// Large files are read in parts side by side, each part bringing in its own fresh pages before it
// copies its bytes: the first touch of fresh memory costs more than the copy from the page cache,
// and so both run on every processor. One part below 32 MB, and no part under 16 MB.
int read_parts(uint64_t size) {
  constexpr uint64_t kPartsFrom = 32ull << 20, kPartMin = 16ull << 20;
  if (size < kPartsFrom) return 1;
  uint64_t n = size / kPartMin;
  const int procs = num_proc() < 8 ? num_proc() : 8;
  return n < static_cast<uint64_t>(procs) ? static_cast<int>(n) : procs;
}

// Reads the file's size bytes into block (a block of big_alloc_lazy when parts > 1); false when
// fewer could be read.
bool read_file_bytes(FILE* fp, unsigned char* block, uint64_t size, int parts) {
  if (parts <= 1) return fread(block, 1, size, fp) == size;
  std::atomic<bool> whole{true};
  split_work(parts, [&](int k) {
    const uint64_t a = size / parts * k, b = k + 1 == parts ? size : size / parts * (k + 1);
    big_prefault(block + a, b - a);
    if (read_at(fp, block + a, b - a, a) != b - a) whole = false;
  });
  return whole;
}

// The file whose bytes the buffer holds: its name, its kind flags, and whether the buffer was empty
// (an empty file) when it was read. An open that fails before new bytes are read puts these back.
char shown_name[kPathMax];
unsigned char shown_flags[kExtensionFlags];
bool shown_empty;
bool have_shown;

// The chooser's letter when the dispatch began, before any kind changed.
char old_letter;

char chooser_letter() {
  return view_letter();
}

int first_entry_of(char c) {
  const char* p = strchr(views_current, c);
  return p ? static_cast<int>(p - views_current) : -1;
}

double seconds_since(long long start) {
  return static_cast<double>(now_msec() - start) / 1000.0;
}

// The animation runs only while the open file is a GIF of two or more frames.
void settle_animation() {
  if (is_content_gif() < 2) play_gif = 0;
}

void refresh_actions(int refresh) {
  if (!refresh) return;
  upd_rgb(0);
  cursor_default();
  ui->flush();
}

// Puts back the name and kind flags of the file that is still shown. The name is empty when none
// is: after Close, New Image or a paste the buffer no longer holds it. While another operation
// runs, the name is the one of the file it works on.
void restore_shown_name(bool running) {
  bool still =
      have_shown && (running || (!is_content_empty() && (bin_content != nullptr) != shown_empty));
  if (still) {
    memcpy(openfilename, shown_name, strlen(shown_name) + 1);
    memcpy(extension, shown_flags, sizeof extension);
  } else {
    openfilename[0] = 0;
    check_file_extensions();
  }
}

void note_shown_name() {
  memcpy(shown_name, openfilename, strlen(openfilename) + 1);
  memcpy(shown_flags, extension, sizeof extension);
  shown_empty = bin_content == nullptr;
  have_shown = true;
  foreign_picture = 0;
}

// The open file's state that belongs to the file whose bytes were just read.
void reset_file_state() {
  is_rendered = 0;
  start_hex_line = start_txt_line = 0;
  for (unsigned char& c : global_show_rgba) c = 1;
  n_img = 1;
  current_subimage = 0;
  jpg_clear_metadata();
}

// Rows of the point-cloud and mesh kinds: the index or graphics view picked before carries over
// and becomes the kind's remembered entry.
void chooser_rule_a() {
  int e;
  if (old_letter == 'i')
    e = find_index_menu();
  else if (old_letter == 'I')
    e = find_graphics_menu();
  else
    return;
  if (e < 0) e = find_auto_menu();
  if (e < 0) return;
  choice_set(e);
  set_choice(e);
}

// The index view carries over; only the chooser moves.
void chooser_rule_b() {
  if (old_letter != 'i') return;
  int e = find_index_menu();
  if (e >= 0) choice_set(e);
}

// With render 0 a file opened in the hex, none or text view stays in it, undecoded.
void carry_view_over() {
  int e = -1;
  if (old_letter == 'B')
    e = 1;
  else if (old_letter == 'E')
    e = 0;
  else if (old_letter == 'T')
    e = first_entry_of('T');
  if (e < 0) return;
  choice_set(e);
  set_choice(e);
}

// Runs a row of the reader table: the chooser rule, the page count, the reader and the kind, in
// the order the row says.
int run_row(const ReaderRow& row, int reset, int render) {
  if (row.road) return row.road(reset, render);
  if (row.pages != pages_single) current_subimage = 0;
  if (row.pages == pages_counted) n_img = row.count();
  if (row.order == kind_first) row.enter();
  if (render && row.chooser == chooser_a) chooser_rule_a();
  if (render && row.chooser == chooser_b) chooser_rule_b();
  int r = load_loaded;
  if (row.read && (render || row.always)) r = row.read(reset, 0);
  if (row.order == kind_after) {
    if (r == load_loaded || row.failure == failure_kept) {
      row.enter();
    } else if (row.failure == failure_hex) {
      set_content_hex();
    } else if (row.failure == failure_bytes) {
      // The image kind when the reader put up the error screen, which then tells why.
      if (display_error)
        row.enter();
      else
        enter_hex_kind();
    } else if (row.failure == failure_error_screen) {
      bluescreen("");
      row.enter();
    } else if (row.failure == failure_error_image) {
      bluescreen("");
      set_content_other_image(1);
    }
  }
  return row.returned ? r : load_loaded;
}

// The row of the open file decides; a file without one shows as bytes.
int dispatch(int reset, int render) {
  const bool no_extension = !strchr(openfilename, '.');
  if (no_extension) say("WARNING: no extension!\n");
  const ReaderRow* row = row_of_open_file();
  if (!row) {
    enter_hex_kind();
    return load_loaded;
  }
  int r = run_row(*row, reset, render);
  if (no_extension && r) say("error!\n");
  return r;
}

// The status text of a reader result that is not 0.
void result_text(int r, char* dst, size_t size) {
  if (r == load_partial)
    snprintf(dst, size, "memory error reading %s, only loaded in part\n", openfilename);
  else if (r == load_out_of_memory)
    snprintf(dst, size, "memory error reading %s\n", openfilename);
  else
    snprintf(dst, size, "error reading %s\n", openfilename);
}

// The file cannot be opened: the message box, and the previous file stays with its name.
double refuse(const char* format, long long start, int refresh) {
  char msg[kPathMax + 80];
  snprintf(msg, sizeof msg, format, openfilename);
  restore_shown_name(false);
  ui->message(msg);
  refresh_actions(refresh);
  settle_animation();
  loading_time = seconds_since(start);
  return loading_time;
}

void show_title() {
  char title[kPathMax + 48];
  if ((extension[ext_gif] || extension[ext_tiff] || extension[ext_e57] || extension[ext_mpo]) &&
      n_img > 1)
    create_title(title, sizeof title, current_subimage + 1, n_img);
  else if (extension[ext_sdf] && max_sdf_surface > 1 && current_sdf_surface < max_sdf_surface)
    create_title(title, sizeof title, current_sdf_surface + 1, max_sdf_surface);
  else
    create_title(title, sizeof title, 0, 0);
  ui->set_title(title);
}

}  // namespace

// Nothing was decoded: the file shows as bytes. The hex kind's remembered view follows the chooser
// when it stood on hex or auto.
void enter_hex_kind() {
  set_content_hex();
  if (old_letter == 'B')
    choice_hex = 1;
  else if (old_letter == 'A')
    choice_hex = 2;
  choice_set(choice_hex);
  jpg_clear_metadata();
}

int do_interpret(int reset, int render) {
  SaySpan span;  // a decode on its own (another view of the open file) is bounded as an open is
  clr_render();
  if (is_rendered) return 0;
  display_error = 0;
  old_letter = chooser_letter();
  int r = dispatch(reset, render);
  if (render) is_rendered = 1;
  if (!render) carry_view_over();
  return r;
}

double do_open(int reset, int render, int refresh) {
  SaySpan span;
  BusyGuard guard;
  if (!guard.ok) {
    // The caller already wrote the name it wanted opened: the running operation's file keeps it.
    openfilename[kPathMax - 1] = 0;
    restore_shown_name(true);
    return 0;
  }
  long long start = now_msec();
  loading_time = 0;
  loading_time_only = 0;
  load_result = 0;
  keep_status_line = 0;
  set_status("");
  openfilename[kPathMax - 1] = 0;
  if (!openfilename[0]) return 0;
  if (render < 0) {
    char c = chooser_letter();
    render = c == 'B' || c == 'T' || c == 'E' ? 0 : 1;
  }
  bool on_index = view_is_indx_col();
  cursor_wait();

  // Regular files only: a directory, a device or a pipe cannot be opened as a file.
  struct stat st;
  if (stat(openfilename, &st) != 0 || !S_ISREG(st.st_mode))
    return refuse("error opening file: >%s<\n", start, refresh);
  FILE* fp = dax_fopen(openfilename, "rb");
  if (!fp) return refuse("error opening file: >%s<\n", start, refresh);
  uint64_t size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  if (size == 0 && fseeko(fp, 0, SEEK_END) == 0) {
    off_t end = ftello(fp);
    size = end > 0 ? static_cast<uint64_t>(end) : 0;
    rewind(fp);
  }
  if (size >= kMaxFileSize) {
    fclose(fp);
    return refuse("file too large (2 GiB or more): >%s<\n", start, refresh);
  }
  check_file_extensions();

  if (size == 0) {
    fclose(fp);
    bin_clear();
    reset_file_state();
    note_shown_name();
    char msg[kPathMax + 32];
    snprintf(msg, sizeof msg, "empty file: %s\n", openfilename);
    bluescreen(msg);
    set_content_other_image(1);
    show_title();
    refresh_actions(refresh);
    settle_animation();
    loading_time = seconds_since(start);
    return loading_time;
  }

  // The bytes go into a block of their own first, so a failed read leaves the previous file whole.
  const int parts = read_parts(size);
  unsigned char* block =
      static_cast<unsigned char*>(parts > 1 ? big_alloc_lazy(size) : big_alloc(size));
  if (!block) {
    fclose(fp);
    say("allocation failed!\n");
    say("   size: %u MBytes\n", static_cast<unsigned>(size >> 20));
    restore_shown_name(false);
    set_status_mem_err();
    keep_status_line = 1;
    ui->check();
    cursor_default();
    settle_animation();
    return 0;
  }
  const bool whole = read_file_bytes(fp, block, size, parts);
  fclose(fp);
  if (!whole) {
    big_free(block);
    return refuse("error opening file: >%s<\n", start, refresh);
  }
  bin_clear();
  bin_content = block;
  bin_size = bin_capacity = size;
  if (extension[ext_pdb] && bin_size > 10 && memcmp(bin_content, "Microsoft", 9) == 0)
    extension[ext_pdb] = 0;  // a Microsoft debugger database, not a protein
  reset_file_state();
  note_shown_name();

  int r = do_interpret(reset, render);
  load_result = r;
  if (r == 0 && on_index) {
    int e = find_index_menu();
    if (e >= 0) {
      choice_set(e);
      if (is_content_render()) {
        PaintNew(0, 0, 0, 0);
        image_post(width, height, 1);
        upd_rgb(0);
      }
    } else {
      e = find_auto_menu();
      if (e >= 0) choice_set(e);
    }
  }
  show_title();
  refresh_actions(refresh);
  // After the refresh: the hex and text views write their own status line.
  if (r) {
    char msg[kPathMax + 64];
    result_text(r, msg, sizeof msg);
    set_status(msg);
    keep_status_line = 1;
  }
  settle_animation();
  if (r) return 0;
  loading_time = seconds_since(start);
  return loading_time;
}

}  // namespace dax
