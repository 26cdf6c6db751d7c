// What the image savers share: the name rules, the overwrite question, files written under a
// temporary name and renamed into place only when every write succeeded, the failure report, the
// float to 16-bit sample conversion and PNG writing.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <functional>
#include <string>

namespace dax {

// What a saver's command came to.
enum SaveResult {
  kSaved = 0,        // the file is written
  kSaveSkipped = 1,  // nothing written by the user's choice or the name rule
  kSaveFailed = 2,   // nothing written: memory, a size the format cannot hold, or a write error
};

// Name rule of the savers of the composed view: a name of 4 characters or less, or one whose
// fourth character from the end is not '.', gets "." and ext appended; otherwise its last three
// characters must be ext exactly. Returns 0 with the name to write in path, 1 when the name ends
// in another extension (nothing is to be written).
int view_save_path(const char* chosen, const char* ext, std::string* path);
// Name rule of the JPEG savers and the savers of the stored image: "." and ext appended unless
// the name already ends in it (case ignored).
std::string image_save_path(const char* chosen, const char* ext);
// 0 when path may be written: it does not exist, or the overwrite question was answered "Yes".
int may_replace(const char* path);

// A file being written. Regular files are written under a temporary name in the target's folder
// and renamed into place by save_commit, so a failed save leaves any earlier file untouched and
// no partial file under the name; a device or pipe is written directly.
struct SaveFile {
  FILE* f = nullptr;
  std::string target;  // the path the file ends up under
  std::string temp;    // the temporary name; empty when the target itself is written
  int error = 0;       // errno of the first failure
  SaveFile() = default;
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;
  ~SaveFile();  // a file neither committed nor discarded is discarded
};
// Creates the file for path. 0 on success; 1 when it cannot be created (errno in s->error).
int save_open(SaveFile* s, const char* path);
// Checked write of n bytes; 0 on success, 1 on a short write (the first errno is kept).
int save_write(SaveFile* s, const void* data, size_t n);
// Flushes and closes the file and renames it into place. 0 on success; otherwise the temporary
// file is removed and 1 returned.
int save_commit(SaveFile* s);
// Closes the file and removes the temporary file, if any.
void save_discard(SaveFile* s);

// A file could not be created: "error saving <format>" on the status line.
void save_create_failed(const char* format);
// A write or library error: "error saving <format>" on the status line and a message box
// "error saving <format>: <reason>".
void save_write_failed(const char* format, const char* reason);

// Writes header (header_size bytes) and then h rows of row_bytes bytes to path: fill(y, row) fills
// the row of image row y into a zeroed buffer; bottom_up writes the bottom row first. Failures are
// reported for format (save_create_failed, save_write_failed); nothing is left under the name
// then. Returns a SaveResult.
int write_rows(const char* path, const char* format, const void* header, size_t header_size, int h,
               size_t row_bytes, bool bottom_up,
               const std::function<void(int y, unsigned char* row)>& fill);

// A float sample as a 16-bit code: trunc(v * 65535) in single precision, clamped to 0..65535
// first (not a number gives 0).
inline unsigned short sample16(float v) {
  float s = v * 65535.0f;
  if (!(s > 0.0f)) return 0;
  if (s >= 65535.0f) return 65535;
  return static_cast<unsigned short>(s);
}
// The same clamp for any product already scaled to 0..65535.
inline unsigned short clamp16(float s) {
  if (!(s > 0.0f)) return 0;
  if (s >= 65535.0f) return 65535;
  return static_cast<unsigned short>(s);
}

// 1 when there is a stored image to save (img_content holds image_xres x image_yres pixels).
int have_image_to_save();
// The whole image composed at 1:1 as the view shows it (brightness and contrast, colour-space
// mode, background, protractor), quantised at 256 levels into a new buffer of image_xres x
// image_yres pixels of 3 bytes (RGB) or 4 (RGBA, alpha 255), rows from the top; free() it. The
// view size, pan, frame and error lines are restored whatever happens. On failure a console line
// ("mem error: temp_buffer", "mem error: fimage", "mem error: err_lines") and null.
unsigned char* compose_for_save(int bytes_per_pixel);

// Encodes w x h pixels (colour type 6 RGBA or 0 grey, depth 8 or 16, 16-bit samples big-endian)
// as a PNG of exactly that colour type and depth and writes it to path. Encoder failures print
// "ret=  %d" and "error in lodepng_encode_memory" on the console; every failure is reported as
// save_create_failed or save_write_failed ("png"). Returns a SaveResult.
int write_png(const char* path, const unsigned char* pixels, int w, int h, int colour_type,
              int depth);

}  // namespace dax
