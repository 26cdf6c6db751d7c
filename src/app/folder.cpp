#include "app/folder.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "app/open.h"
#include "app/view_change.h"
#include "core/brightness.h"
#include "core/content.h"
#include "core/natural_order.h"
#include "core/status.h"
#include "core/terminal.h"
#include "core/ui.h"
#include "core/zoom.h"
#include "model_io/model_io.h"
#include "platform/dirlist.h"
#include "platform/platform.h"

namespace dax {

int dia_show;
long long dia_time;
int do_navigate;

FolderCalls folder_calls = {do_open, CloseCurrentFile};

void get_dir_name(const char* path, char* folder, int size) {
  if (size < 1) return;
  const char* slash = strrchr(path, '/');
  size_t n = slash ? static_cast<size_t>(slash - path) + 1 : 0;
  if (n >= static_cast<size_t>(size)) n = 0;  // never cut: a folder that does not fit is none
  memcpy(folder, path, n);
  folder[n] = 0;
}

// ---- The listing ------------------------------------------------------------------------------
//
// Rebuilt at every step and dropped at its end. Names are held whole, whatever their length.

namespace {

std::vector<std::string> dir_s;    // the names in the order the folder gave them
std::vector<std::string> dir_key;  // their sort keys, made once
std::vector<int> dir_sort;         // for each sorted position, the index of its name

void add_dir_entry(const std::string& name) {
  dir_sort.push_back(static_cast<int>(dir_s.size()));
  dir_s.push_back(name);
  dir_key.push_back(finder_key(name.c_str()));
}

const std::string& get_dir_entry(int i) {
  if (i < 0 || i >= static_cast<int>(dir_sort.size())) i = 0;
  return dir_s[static_cast<size_t>(dir_sort[static_cast<size_t>(i)])];
}

bool file_compare(int a, int b) {
  return compare_finder_keys(dir_key[static_cast<size_t>(a)], dir_key[static_cast<size_t>(b)]) < 0;
}

void free_listing() {
  dir_s.clear();
  dir_s.shrink_to_fit();
  dir_key.clear();
  dir_key.shrink_to_fit();
  dir_sort.clear();
  dir_sort.shrink_to_fit();
}

bool apple_double(const std::string& name) {
  return name.size() >= 2 && name[0] == '.' && name[1] == '_';
}

constexpr int kNone = -1;  // the folder could not be listed or holds no file
constexpr int kStay = -2;  // a step that finds no other name

// The sorted position a step goes to from the current name, or kStay.
int step_target(const std::string& current, bool forward, bool round, bool first, bool last) {
  int n = static_cast<int>(dir_sort.size());
  if (last) return n - 1;
  if (first) return 0;
  auto move = [&](int& p) {
    if (forward) {
      if (p < n - 1)
        p++;
      else if (round)
        p = 0;
    } else if (p > 0) {
      p--;
    }
  };
  int p = -1;
  for (int i = 0; i < n && p < 0; i++)
    if (get_dir_entry(i) == current) p = i;
  if (p >= 0) {
    move(p);
  } else {
    // The open file has left its folder (moved to the Trash, renamed): the step goes from the
    // place its name had in the order, forward to the first name at or after it, backward to the
    // last name at or before it.
    const std::string key = finder_key(current.c_str());
    auto order = [&](int i) {
      return compare_finder_keys(dir_key[static_cast<size_t>(dir_sort[static_cast<size_t>(i)])],
                                 key);
    };
    if (forward) {
      for (int i = 0; i < n && p < 0; i++)
        if (order(i) >= 0) p = i;
      if (p < 0 && round) p = 0;
    } else {
      for (int i = n - 1; i >= 0 && p < 0; i--)
        if (order(i) <= 0) p = i;
    }
    if (p < 0) return kStay;
  }
  if (round) {
    for (int k = 0; k < n - 1 && apple_double(get_dir_entry(p)); k++) move(p);
    if (apple_double(get_dir_entry(p)) && get_dir_entry(p) != current) return kStay;
  }
  return p;
}

}  // namespace

void navigate_file(bool forward, bool round, bool open, bool first, bool last, void (*prepare)()) {
  start_loading();
  ui->check();
  std::string old_path = openfilename;
  size_t slash = old_path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : old_path.substr(0, slash + 1);
  std::string name = old_path.substr(folder.size());
  // A name given relative to the working directory (on the command line) is taken from there,
  // as the step makes the file's folder the working directory.
  const std::string here = working_dir();
  if (folder[0] != '/' && !here.empty() && here.size() + old_path.size() < kPathMax) {
    folder = here + folder;
    old_path = folder + name;
  }
  if (set_working_dir(folder.c_str())) {
    SaySpan span;  // the names come from a folder listing: shown escaped
    say("error chdir (%s: %s)\n", folder.c_str(), openfilename);
    fflush(stdout);
    leave_loading();
    return;
  }
  std::vector<std::string> names;
  int target = kNone;
  try {
    if (list_files(folder.c_str(), &names) == 0) {
      // A name whose path would not fit openfilename cannot be opened: it is left out, never cut.
      for (const std::string& s : names)
        if (folder.size() + s.size() < static_cast<size_t>(kPathMax)) add_dir_entry(s);
      names.clear();
      // The order is not a strict weak ordering (a01 and a1 are equal): a stable merge sort stays
      // within the array whatever the comparison says.
      if (dir_s.size() > 1) std::stable_sort(dir_sort.begin(), dir_sort.end(), file_compare);
      if (!dir_s.empty()) target = step_target(name, forward, round, first, last);
    }
  } catch (const std::bad_alloc&) {
    printf("mem err\n");
    fflush(stdout);
  }
  if (target == kNone) {
    free_listing();
    leave_loading();
    return;
  }
  std::string path = target == kStay ? old_path : folder + get_dir_entry(target);
  free_listing();
  memcpy(openfilename, path.c_str(), path.size() + 1);
  shiftx = shifty = 0;
  if (path != old_path) {
    if (open) {
      if (prepare) prepare();
      folder_calls.do_open(0, 1, 1);
    }
  } else {
    set_status(forward ? "last file in directory" : "first file in directory");
  }
  leave_loading();
}

// ---- The step callbacks -----------------------------------------------------------------------

namespace {

// What First, Last, Previous and Next do before they open another file. They used to do it before
// the step; when the step stays on the open file it is left as it was, kind and document included.
void before_open() {
  current_sdf_surface = 0;
  reset_brightness();
  content = kind_hex;
}

void close_then_before_open() {
  folder_calls.close_current();
  before_open();
}

// A step runs alone: not inside another step, nor inside an open or command that lets events in.
void run_step(bool forward, bool round, bool first, bool last, void (*prepare)(),
              bool check_first) {
  if (do_navigate || busy) return;
  do_navigate = 1;
  if (check_first) ui->check();
  navigate_file(forward, round, true, first, last, prepare);
  do_navigate = 0;
}

}  // namespace

void cb_first(Fl_Widget*, void*) {
  run_step(false, false, true, false, before_open, true);
}

void cb_last(Fl_Widget*, void*) {
  run_step(true, false, false, true, before_open, true);
}

void cb_prev(Fl_Widget*, void*) {
  run_step(false, false, false, false, close_then_before_open, true);
}

void cb_next(Fl_Widget*, void*) {
  run_step(true, false, false, false, close_then_before_open, true);
}

void cb_next_round(Fl_Widget*, void*) {
  run_step(true, true, false, false, nullptr, false);
}

void cb_dia(Fl_Widget*, void*) {
  dia_show = !dia_show;
  if (dia_show) {
    dia_time = now_msec();
    set_status("slideshow on");
  } else {
    set_status("slideshow off");
  }
}

}  // namespace dax
