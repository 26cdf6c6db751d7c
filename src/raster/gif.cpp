#include "raster/gif.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <vector>

#include "core/bytes.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/status.h"
#include "raster/size_check.h"

namespace dax {

int play_gif;
int delay_gif;
int clear_background = 1;
int gif_aspect_x = 1, gif_aspect_y = 1;

namespace {

int n_image_ = 1;  // images of the file, 1 until counted
int delay_ = 0;    // the file's frame delay in milliseconds, as the count found it
bool compose_all;  // the count reached the trailer and found a delay of 0
int x_res, y_res;  // logical screen, 0 until counted
bool canvas_ours;  // the canvas holds frames of this file (false once armed)
int canvas_w, canvas_h;

constexpr int kTableSize = 4096;  // LZW codes have at most 12 bits
constexpr int kStackSize = 8192;
constexpr int kJunkLines = 5;  // "bogus character" lines a file prints before their count

// What one pass over the file found.
enum gif_status {
  gif_done = 0,        // the trailer was reached and the image asked for exists
  gif_short = -1,      // the data ended early, or fewer images than asked
  gif_bad = 1,         // a bad version or local colour map
  gif_fatal = 2,       // no GIF header, or the data ended inside a block's head
  gif_refused = 3,     // the frame is larger than its data can fill (on the error screen)
  gif_no_memory = 999  // the frame could not be had
};

// Where each image of the open file begins and the graphic control state it is decoded with, as
// one pass from the start found them, with how that pass ended: any frame is then decoded from
// its own place, so stepping through an animation costs a frame a step, not the whole file.
struct ImageAt {
  uint64_t pos;  // the image descriptor, behind its 0x2C byte
  int transparent, do_transp;
};
struct FileIndex {
  const unsigned char* data = nullptr;  // the file buffer it describes
  uint64_t size = 0;
  bool complete = false;  // a pass reached the file's end (its trailer, or where it broke off)
  std::vector<ImageAt> images;
  gif_status end = gif_done;  // how that pass ended
  bool trailer = false;
  int delay_ms = 0;
  bool holds(const unsigned char* d, uint64_t n) const {
    return complete && data == d && size == n;
  }
};
FileIndex file_index;
// The file whose junk bytes were reported: each open prints them once.
const unsigned char* junk_told_data;
uint64_t junk_told_size;

// A side of the canvas: the counted logical screen, or before the count the frame's own side, cut
// to the screen's.
int canvas_side(int counted, int screen, int frame) {
  if (counted) return counted;
  return screen > 0 && screen < frame ? screen : frame;
}

// One parse of the file from its start: header, blocks up to the trailer, and the LZW decoding of
// the one image asked for into an RGBA byte frame.
struct GifDecoder {
  ByteReader in = bin_reader();

  // Logical screen and global colour map.
  unsigned char global_map[256][3] = {};
  int screen_w = 0, screen_h = 0;
  bool header_read = false;

  // From the last graphic control extension.
  int transparent = -1;
  int delay = -1;  // hundredths of a second
  int user_input = -1;
  int disposal = 0;  // kept, not applied
  int do_transp = 0;
  int image_count = 0;
  bool trailer = false;           // the parse reached the trailer
  FileIndex* record = nullptr;    // receives the images' places when set
  bool stopped_at_asked = false;  // the pass ended at the image asked for, before the file's end
  int junk = 0;                   // bytes between blocks that begin none

  // The image asked for: position, size, and the stored part of it (the part that can land on
  // the canvas), RGBA bytes, rows top to bottom. Never-written pixels are transparent black.
  int left = 0, top = 0, width = 0, height = 0;
  int stored_w = 0, stored_h = 0;
  std::vector<unsigned char> frame;
  int64_t opaque = 0;  // frame pixels written opaque
  bool decoded = false;

  // The code reader: the current data sub-block and the bits not yet used.
  const unsigned char* block = nullptr;
  int block_len = 0, block_pos = 0;
  uint32_t bits = 0;
  int nbits = 0;
  bool data_done = false;  // the image's terminator (or the end of the file) was met
  bool zero_block = false;

  // LZW state.
  int set_code_size = 0, code_size = 0, clear_code = 0, end_code = 0, max_code = 0,
      max_code_size = 0, firstcode = 0, oldcode = 0;
  bool fresh = false;
  uint16_t next[kTableSize] = {};
  unsigned char vals[kTableSize] = {};
  unsigned char stack[kStackSize];
  int sp = 0;

  // One data sub-block: its length (0 for the terminator), -1 past the end of the file.
  int GetDataBlock(const unsigned char** data) {
    if (in.left() < 1) return -1;
    int n = in.u8();
    zero_block = n == 0;
    const unsigned char* p = in.take(n);
    if (!p) return -1;
    *data = p;
    return n;
  }

  // Skips data sub-blocks up to their terminator; false at the end of the file.
  bool skip_blocks() {
    const unsigned char* p;
    for (;;) {
      int n = GetDataBlock(&p);
      if (n < 0) return false;
      if (n == 0) return true;
    }
  }

  // count RGB triples; false with the message when the file holds fewer bytes.
  bool ReadColorMap(int count, unsigned char (*map)[3]) {
    const unsigned char* p = in.take(static_cast<uint64_t>(count) * 3);
    if (!p) {
      printf("bad colormap\n");
      return false;
    }
    memcpy(map, p, static_cast<size_t>(count) * 3);
    return true;
  }

  void code_reader_reset() {
    block = nullptr, block_len = block_pos = 0, bits = 0, nbits = 0, data_done = false;
  }

  // The next code of size bits, least significant bit first across sub-blocks; -1 at the end of
  // the data.
  int GetCode(int size) {
    while (nbits < size) {
      if (block_pos >= block_len) {
        if (data_done) {
          if (nbits > 0) printf("ran off the end of my bits\n");
          return -1;
        }
        int n = GetDataBlock(&block);
        if (n <= 0) {
          data_done = true;
          continue;
        }
        block_len = n, block_pos = 0;
      }
      bits |= static_cast<uint32_t>(block[block_pos++]) << nbits;
      nbits += 8;
    }
    int code = static_cast<int>(bits & ((1u << size) - 1));
    bits >>= size;
    nbits -= size;
    return code;
  }

  void table_reset() {
    for (int i = 0; i < kTableSize; i++) {
      next[i] = 0;
      vals[i] = i < clear_code ? static_cast<unsigned char>(i) : 0;
    }
    code_size = set_code_size + 1;
    max_code_size = 2 * clear_code;
    max_code = clear_code + 2;
    sp = 0;
  }

  void LZWReadByte_init(int input_code_size) {
    set_code_size = input_code_size;
    clear_code = 1 << set_code_size;
    end_code = clear_code + 1;
    table_reset();
    fresh = true;
    code_reader_reset();
  }

  // The first code of a stream or after a clear code: a literal, else the image ends.
  int first_literal() {
    int code;
    do code = GetCode(code_size);
    while (code == clear_code);
    if (code < 0) return -1;
    if (code >= clear_code) return -2;  // the end code, or a code the table cannot hold yet
    firstcode = oldcode = code;
    return vals[code];
  }

  // The next colour index; negative at the end of the image's data.
  int LZWReadByte() {
    if (fresh) {
      fresh = false;
      return first_literal();
    }
    if (sp > 0) return stack[--sp];
    int code;
    while ((code = GetCode(code_size)) >= 0) {
      if (code == clear_code) {
        table_reset();
        return first_literal();
      }
      if (code == end_code) return -2;
      int incode = code;
      if (code >= max_code) {
        stack[sp++] = static_cast<unsigned char>(firstcode);
        code = oldcode;
      }
      while (code >= clear_code) {
        if (sp >= kStackSize - 1) return -2;  // a chain longer than any table holds: a cycle
        stack[sp++] = vals[code];
        if (code == next[code]) {
          printf("error: circular table entry\n");
          return -2;
        }
        code = next[code];
      }
      firstcode = vals[code];
      stack[sp++] = static_cast<unsigned char>(firstcode);
      if (max_code < kTableSize) {
        next[max_code] = static_cast<uint16_t>(oldcode);
        vals[max_code] = static_cast<unsigned char>(firstcode);
        max_code++;
        if (max_code >= max_code_size && max_code_size < kTableSize) {
          max_code_size *= 2;
          code_size++;
        }
      }
      oldcode = incode;
      if (sp > 0) return stack[--sp];
    }
    return code;
  }

  // Decodes the image data into the frame. The read position ends behind the image's data.
  gif_status ReadImage(const unsigned char (*map)[3], bool interlace) {
    int c = in.peek();
    if (c < 0) {
      printf("EOF/read error on image data\n");
      return gif_fatal;
    }
    in.skip(1);
    decoded = true;
    if (c > 11) return skip_blocks() ? gif_done : gif_short;
    LZWReadByte_init(c);
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    int pass = 0, x = 0, y = 0;
    const int64_t total = static_cast<int64_t>(width) * height;
    int64_t n = 0;
    int v;
    while (n < total && (v = LZWReadByte()) >= 0) {
      if (x < stored_w && y < stored_h) {
        unsigned char* p = &frame[(static_cast<size_t>(y) * stored_w + x) * 4];
        p[0] = map[v][0], p[1] = map[v][1], p[2] = map[v][2];
        bool clear = do_transp && v == transparent;
        p[3] = clear ? 0 : 255;
        if (!clear) opaque++;
      } else if (!(do_transp && v == transparent)) {
        opaque++;
      }
      n++;
      if (++x == width) {
        x = 0;
        if (!interlace) {
          y++;
        } else {
          y += step[pass];
          while (y >= height && pass < 3) y = start[++pass];
        }
      }
    }
    if (n >= total && LZWReadByte() >= 0) printf("too much input data, ignoring extra...\n");
    if (data_done ? in.fail : !skip_blocks()) return gif_short;
    return gif_done;
  }

  // The 0x2C block.
  gif_status image_block(int image, bool count) {
    const unsigned char* d = in.take(9);
    if (!d) {
      printf("couldn't read left/top/width/height\n");
      return gif_fatal;
    }
    image_count++;
    int l = d[0] | d[1] << 8, t = d[2] | d[3] << 8, w = d[4] | d[5] << 8, h = d[6] | d[7] << 8;
    int packed = d[8];
    unsigned char local_map[256][3] = {};
    bool local = packed & 0x80;
    if (local && !ReadColorMap(2 << (packed & 7), local_map)) {
      printf("error reading local colormap\n");
      return gif_bad;
    }
    if (count || image_count != image || w == 0 || h == 0) {
      if (image_count == image) left = l, top = t, width = w, height = h, decoded = true;
      if (in.left() < 1) {
        printf("EOF/read error on image data\n");
        return gif_fatal;
      }
      in.skip(1);
      return skip_blocks() ? gif_done : gif_short;
    }
    left = l, top = t, width = w, height = h;
    // Only the part of the image that can land on the logical screen is kept (an image of its
    // own size when the screen has none). Its canvas holds at most the screen.
    int sw = screen_w > 0 ? screen_w : w, sh = screen_h > 0 ? screen_h : h;
    stored_w = sw > l ? (sw - l < w ? sw - l : w) : 0;
    stored_h = sh > t ? (sh - t < h ? sh - t : h) : 0;
    const int cw = canvas_side(x_res, screen_w, w), ch = canvas_side(y_res, screen_h, h);
    // Neither the frame nor a canvas of its size may be more than its data can fill.
    const uint64_t fill = bytes_from(in.pos) * kLzwPixelsPerByte;
    if (exceeds_data(stored_w, stored_h, fill) ||
        ((x_res == 0 || y_res == 0) && exceeds_data(cw, ch, fill)))
      return gif_refused;
    uint64_t bytes = static_cast<uint64_t>(stored_w) * static_cast<uint64_t>(stored_h) * 4;
    if (img_check_memory(cw * gif_aspect_x, ch * gif_aspect_y, bytes)) return gif_no_memory;
    try {
      frame.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
      bluescreen("out of memory");
      return gif_no_memory;
    }
    return ReadImage(local ? local_map : global_map, packed & 0x40);
  }

  // One pass: image number image (from 1) decoded into the frame, or with count set only the
  // images counted. *delay_ms is the file's frame delay, known only at the trailer.
  gif_status ReadGIF(int image, bool count, int* delay_ms) {
    *delay_ms = 0;
    gif_status r = read_header();
    if (r != gif_done) return r;
    if (record) record->images.clear();
    r = blocks(image, count, delay_ms);
    report_junk();
    return r;
  }

  // The signature, the logical screen and the global colour map.
  gif_status read_header() {
    const unsigned char* magic = in.take(6);
    if (!magic) {
      printf("gif: error reading magic number\n");
      printf("gif: source too small.\n");
      return gif_fatal;
    }
    if (memcmp(magic, "GIF", 3) != 0) {
      printf("not a gif file.\n");
      return gif_fatal;
    }
    if (memcmp(magic + 3, "87a", 3) != 0 && memcmp(magic + 3, "89a", 3) != 0) {
      printf("gif: bad version number, not 87a or 89a\n");
      return gif_bad;
    }
    const unsigned char* s = in.take(7);
    if (!s) {
      printf("failed to read screen descriptor\n");
      return gif_fatal;
    }
    header_read = true;
    screen_w = s[0] | s[1] << 8;
    screen_h = s[2] | s[3] << 8;
    int packed = s[4], aspect = s[6];
    gif_aspect_x = gif_aspect_y = 1;
    if (aspect == 113) gif_aspect_x = 2;
    if (aspect == 17) gif_aspect_y = 2;
    if (aspect != 0 && aspect != 49 && aspect != 113 && aspect != 17)
      set_status("warning: unhandled non-square pixels in gif");
    delay = 0;
    if ((packed & 0x80) && !ReadColorMap(2 << (packed & 7), global_map)) {
      printf("error reading global coloramp\n");
      return gif_short;
    }
    return gif_done;
  }

  // The blocks up to the trailer.
  gif_status blocks(int image, bool count, int* delay_ms) {
    for (;;) {
      int c = in.peek();
      if (c < 0) {
        printf("EOF  / read error on image data\n");
        return gif_short;
      }
      in.skip(1);
      if (c == 0x3B) {
        trailer = true;
        if (delay > 0) *delay_ms = delay * 10;
        return image_count < image ? gif_short : gif_done;
      }
      gif_status r = gif_done;
      if (c == 0x21) {
        r = extension();
      } else if (c == 0x2C) {
        if (record) record->images.push_back({in.pos, transparent, do_transp});
        r = image_block(image, count);
        if (r != gif_done && image_count == image) stopped_at_asked = true;
      } else if (++junk <= kJunkLines && !junk_told()) {
        printf("bogus character, ignoring (%c)\n", c);
      }
      if (r != gif_done) return r;
    }
  }

  // Junk bytes are told once for each open of a file: the first few, then their count.
  static bool junk_told() { return junk_told_data == bin_content && junk_told_size == bin_size; }
  void report_junk() {
    if (junk == 0 || junk_told()) return;
    if (junk > kJunkLines) printf("bogus characters ignored: %d in all\n", junk);
    junk_told_data = bin_content, junk_told_size = bin_size;
  }

  // Image number image (from 1) decoded from its place in the index, as a pass from the start
  // decodes it; *delay_ms and the status are those of that pass.
  gif_status ReadIndexed(const FileIndex& ix, int image, int* delay_ms) {
    *delay_ms = ix.delay_ms;
    gif_status r = read_header();
    if (r != gif_done) return r;
    if (image < 1 || static_cast<size_t>(image) > ix.images.size())
      return ix.trailer ? gif_short : ix.end;
    const ImageAt& at = ix.images[static_cast<size_t>(image) - 1];
    in.seek(at.pos);
    transparent = at.transparent, do_transp = at.do_transp;
    image_count = image - 1;
    r = image_block(image, false);
    return r != gif_done ? r : ix.end;
  }

  // The 0x21 block: a graphic control extension is read, every other one skipped.
  gif_status extension() {
    int label = in.peek();
    if (label < 0) {
      printf("OF / read error on extension function code\n");
      return gif_fatal;
    }
    in.skip(1);
    if (label == 0xF9) {
      const unsigned char* p;
      int n = GetDataBlock(&p);
      if (n < 0) {
        printf("ERR\n");
      } else if (n > 0) {
        unsigned char b[4] = {};
        memcpy(b, p, n < 4 ? n : 4);
        do_transp = b[0] & 1;
        disposal = (b[0] >> 2) & 7;
        user_input = (b[0] >> 1) & 1;
        delay = b[1] | b[2] << 8;
        if (b[0] & 1) transparent = b[3];
      }
      if (n == 0) return gif_done;
    }
    if (!skip_blocks()) {
      printf("EOF  / read error on image data\n");
      return gif_short;
    }
    return gif_done;
  }
};

// Composes the decoded frame onto the canvas of row width cw (canvas pixels).
void compose(const GifDecoder& g, int cw, int ch) {
  const int ax = gif_aspect_x, ay = gif_aspect_y;
  for (int y = 0; y < g.stored_h; y++) {
    const unsigned char* p = &g.frame[static_cast<size_t>(y) * g.stored_w * 4];
    int64_t cy = static_cast<int64_t>(g.top + y) * ay;
    for (int x = 0; x < g.stored_w; x++, p += 4) {
      int64_t cx = static_cast<int64_t>(g.left + x) * ax;
      if (!p[3] && !clear_background) continue;
      float r = 0, gr = 0, b = 0, a = 0;
      if (p[3]) r = p[0] / 255.0f, gr = p[1] / 255.0f, b = p[2] / 255.0f, a = 1;
      for (int j = 0; j < ay; j++)
        for (int i = 0; i < ax; i++) {
          int64_t X = cx + i, Y = cy + j;
          if (X < cw && Y < ch)
            set_pixel_4f(array4(cw, static_cast<int>(Y), static_cast<int>(X)), r, gr, b, a);
        }
    }
  }
}

// Sizes the canvas to w x h; a canvas of a new size, or the first one since the file was opened,
// starts transparent black. 0 on success.
int canvas_alloc(int w, int h) {
  if (img_alloc(w, h)) return 1;
  if (!canvas_ours || w != canvas_w || h != canvas_h) {
    memset(img_content, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 16);
    canvas_ours = true, canvas_w = w, canvas_h = h;
  }
  return 0;
}

int count_frames(int reset) {
  delay_ = 0;
  int found = 0;
  GifDecoder g;
  file_index = FileIndex();
  g.record = &file_index;
  gif_status end = g.ReadGIF(0, true, &found);
  if (!g.header_read) return load_failed;
  file_index.data = bin_content, file_index.size = bin_size;
  file_index.complete = true;
  file_index.end = end, file_index.trailer = g.trailer, file_index.delay_ms = found;
  // A file that ends early counts the images met before its end. Its delay is not known (it
  // stands at the trailer): its frames are shown one by one, not composed into one picture.
  delay_ += found;
  x_res = g.screen_w, y_res = g.screen_h;
  n_image_ = g.image_count;
  compose_all = g.trailer && n_image_ > 1 && delay_ == 0;
  int w = x_res * gif_aspect_x, h = y_res * gif_aspect_y;
  // A screen that all the file's frames could not fill is refused: then the file is one picture,
  // its error screen, and no frame is stepped to.
  if (exceeds_data(x_res, y_res, bin_size * kLzwPixelsPerByte) ||
      (w > 0 && h > 0 && img_check_memory(w, h, 0)))
    return load_failed;
  canvas_ours = false;  // the canvas of the logical screen starts transparent black
  if (canvas_alloc(w, h)) return 2;
  image_post(w, h, static_cast<char>(reset));
  if (n_image_ <= 0) return 0;
  return compose_all ? 1 : n_image_;
}

int show_frame(int k, int reset) {
  bool first = true;
  int cw = 0, ch = 0;
  for (int i = k;; i++) {
    GifDecoder g;
    int delay = 0;
    gif_status r;
    if (file_index.holds(bin_content, bin_size)) {
      r = g.ReadIndexed(file_index, i, &delay);
    } else {
      // The first pass over the file: it notes where the images are.
      FileIndex ix;
      g.record = &ix;
      r = g.ReadGIF(i, false, &delay);
      if (g.header_read && !g.stopped_at_asked) {
        ix.data = bin_content, ix.size = bin_size, ix.complete = true;
        ix.end = g.trailer ? gif_done : r, ix.trailer = g.trailer, ix.delay_ms = delay;
        file_index = std::move(ix);
      }
    }
    delay_gif = delay;
    // A frame refused for its size or for memory leaves its message on the error screen.
    if (r == gif_no_memory || r == gif_refused) return load_loaded;
    // A fatal error before the image asked for leaves the canvas as it was (or, composing later
    // images, ends the composition); one after it is the data ending early, and the image is
    // shown.
    if (r == gif_fatal && !g.decoded) {
      if (first) return load_failed;
      break;
    }
    if (first) {
      cw = canvas_side(x_res, g.screen_w, g.width) * gif_aspect_x;
      ch = canvas_side(y_res, g.screen_h, g.height) * gif_aspect_y;
      if (canvas_alloc(cw, ch)) return 2;
    }
    if (g.decoded && !g.frame.empty()) {
      if (i == 1) {
        int64_t total = static_cast<int64_t>(g.width) * g.height;
        clear_background = (total - g.opaque) * 100 >= total ? 1 : 0;
      }
      compose(g, cw, ch);
    } else if (g.decoded && i == 1) {
      clear_background = 1;
    }
    first = false;
    if (!compose_all || i >= n_image_) break;
  }
  image_post(cw, ch, static_cast<char>(reset));
  return load_loaded;
}

}  // namespace

int load_gif(int k, int reset, int arm) {
  if (bin_size == 0 || !bin_content) return load_failed;
  if (arm) {
    play_gif = 1;
    delay_gif = 0;
    delay_ = 0;
    x_res = y_res = 0;
    n_image_ = 1;
    compose_all = false;
    canvas_ours = false;
    file_index = FileIndex();
    junk_told_data = nullptr;
    return load_loaded;
  }
  if (k < 0) return count_frames(reset);
  if (k == 0) return load_failed;
  return show_frame(k, reset);
}

}  // namespace dax
