/*
 * Writes the image as JPEG in two ways. 8-bit files take the composed RGB view and pass it to
 * libjpeg row by row, turning each row to grey first when asked. A library error longjmps back
 * into encode_jpeg, and its text is reported. 12-bit files convert img_content's RGB floats to
 * samples, have jpeg12_encode build the whole file in memory, then write it. Both paths open a
 * SaveFile and then either discard it on failure or commit it.
 */
#include "raster/jpeg_save.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "core/choosers.h"
#include "core/image.h"
#include "core/status.h"
#include "core/ui.h"
#include "raster/jpeg.h"
#include "raster/jpeg12_codec.h"
#include "raster/save_common.h"

namespace dax {

namespace {

// Library errors while encoding come back to encode_jpeg by longjmp with the library's text.
struct SaveJpegError {
  jpeg_error_mgr pub;
  jmp_buf env;
  char message[JMSG_LENGTH_MAX];
};

void save_error_exit(j_common_ptr c) {
  SaveJpegError* err = reinterpret_cast<SaveJpegError*>(c->err);
  c->err->format_message(c, err->message);
  longjmp(err->env, 1);
}

// Encodes the rows into out. grey_row (w bytes) is the row buffer of the grey file. 0 when done;
// 1 after a library error, its text in message. Holds no objects with destructors: a library
// error jumps back into it.
int encode_jpeg(FILE* out, const unsigned char* rgb, int w, int h, unsigned char* grey_row,
                char* message) {
  jpeg_compress_struct c;
  SaveJpegError err;
  memset(&c, 0, sizeof c);
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = save_error_exit;
  err.message[0] = 0;
  // A nonzero return means save_error_exit jumped here: the object is destroyed and its text
  // copied out, cut at JMSG_LENGTH_MAX.
  if (setjmp(err.env)) {
    jpeg_destroy_compress(&c);
    snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
    return 1;
  }
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = grey_row ? 1 : 3;
  c.in_color_space = grey_row ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, jpg_qual, TRUE);
  // Floating-point DCT, smoothing 5 and optimized Huffman tables are fixed; only the quality comes
  // from jpg_qual.
  c.smoothing_factor = 5;
  c.dct_method = JDCT_FLOAT;
  c.optimize_coding = TRUE;
  jpeg_start_compress(&c, TRUE);
  // The source is always 3 bytes a pixel, even for a grey file; only the row handed over changes.
  const size_t stride = static_cast<size_t>(w) * 3;
  while (c.next_scanline < c.image_height) {
    const unsigned char* src = rgb + stride * c.next_scanline;
    JSAMPROW row;
    if (grey_row) {
      for (int x = 0; x < w; x++)
        grey_row[x] = jpeg_grey(src[3 * x], src[3 * x + 1], src[3 * x + 2]);
      row = grey_row;
    } else {
      // jpeg_write_scanlines takes non-const rows but only reads them.
      row = const_cast<JSAMPROW>(src);
    }
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return 0;
}

void save_jpeg_chosen(int grey) {
  char path[kChosenPathMax + 1] = "";
  dlg_get_save_filename(path, "jpg");
  if (path[0]) save_jpeg(path, grey);
}

}  // namespace

int write_jpeg(const char* path, const unsigned char* rgb, int w, int h, int grey) {
  unsigned char* grey_row = nullptr;
  // The grey row buffer is taken before the file is opened, so running out of memory leaves no
  // file behind.
  if (grey) {
    grey_row = static_cast<unsigned char*>(malloc(static_cast<size_t>(w)));
    if (!grey_row) {
      printf("out of memory\n");
      save_write_failed("jpeg", "out of memory");
      return kSaveFailed;
    }
  }
  SaveFile file;
  if (save_open(&file, path)) {
    free(grey_row);
    save_create_failed("jpeg");
    return kSaveFailed;
  }
  char message[JMSG_LENGTH_MAX] = "";
  int bad = encode_jpeg(file.f, rgb, w, h, grey_row, message);
  free(grey_row);
  // After a library error the partial file is discarded, so nothing stays under the name.
  if (bad) {
    save_discard(&file);
    save_write_failed("jpeg", message);
    return kSaveFailed;
  }
  // Commit can fail on its own; the text comes from file.error.
  if (save_commit(&file)) {
    save_write_failed("jpeg", strerror(file.error));
    return kSaveFailed;
  }
  return kSaved;
}

int save_jpeg(const char* chosen, int grey) {
  if (!chosen || !chosen[0] || !have_image_to_save()) return kSaveSkipped;
  std::string path = image_save_path(chosen, "jpg");
  // A nonzero result from may_replace means the file is not overwritten, so this counts as
  // skipped, not failed.
  if (may_replace(path.c_str())) return kSaveSkipped;
  cursor_wait();
  int result = kSaveFailed;
  // If composing fails, result stays kSaveFailed; the buffer is freed with free.
  unsigned char* rgb = compose_for_save(3);
  if (rgb) {
    result = write_jpeg(path.c_str(), rgb, image_xres, image_yres, grey);
    free(rgb);
  }
  cursor_default();
  return result;
}

void cb_save_jpeg(Fl_Widget*, void*) {
  save_jpeg_chosen(0);
}

void cb_save_jpeg_bw(Fl_Widget*, void*) {
  save_jpeg_chosen(1);
}

void cb_save_jpeg12(Fl_Widget*, void*) {
  char path[kChosenPathMax + 1] = "";
  dlg_get_save_filename(path, "jpg");
  if (path[0]) save_jpeg12(path);
}

int write_jpeg12(const char* path, const float* rgba, int w, int h) {
  // Checked before the sample buffer is sized.
  if (w > 65500 || h > 65500) {  // the format's limit, before any memory is taken
    save_write_failed("jpeg", "Maximum supported image dimension is 65500 pixels");
    return kSaveFailed;
  }
  // 64-bit product: 65500 x 65500 x 3 is about 1.3e10 samples, past 32 bits.
  const uint64_t n = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 3;
  std::vector<uint16_t> samples;
  try {
    samples.resize(n);
  } catch (const std::bad_alloc&) {
    printf("mem error: temp_buffer\n");
    save_write_failed("jpeg", "out of memory");
    return kSaveFailed;
  }
  // i steps 3 through samples and j steps 4 through RGBA, so alpha is skipped. Example: pixel 1
  // fills samples[3..5] from rgba[4..6].
  for (uint64_t i = 0, j = 0; i < n; i += 3, j += 4)
    for (int k = 0; k < 3; k++) samples[i + k] = jpeg12_sample(rgba[j + k]);
  std::vector<unsigned char> bytes;
  char message[200] = "";
  if (jpeg12_encode(samples.data(), w, h, jpg_qual, &bytes, message, sizeof message)) {
    save_write_failed("jpeg", message);
    return kSaveFailed;
  }
  // The samples are released before the file is written, so only the encoded bytes stay in memory.
  samples.clear();
  samples.shrink_to_fit();
  SaveFile file;
  if (save_open(&file, path)) {
    save_create_failed("jpeg");
    return kSaveFailed;
  }
  // A failed write skips the commit; either failure reports the text of file.error.
  if (save_write(&file, bytes.data(), bytes.size()) || save_commit(&file)) {
    save_write_failed("jpeg", strerror(file.error));
    return kSaveFailed;
  }
  return kSaved;
}

int save_jpeg12(const char* chosen) {
  if (!chosen || !chosen[0] || !have_image_to_save()) return kSaveSkipped;
  std::string path = image_save_path(chosen, "jpg");
  if (may_replace(path.c_str())) return kSaveSkipped;
  cursor_wait();
  const int result = write_jpeg12(path.c_str(), img_content, image_xres, image_yres);
  cursor_default();
  return result;
}

}  // namespace dax
