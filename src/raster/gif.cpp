#include "raster/gif.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "core/bytes.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/status.h"
#include "core/terminal.h"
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
bool counted;      // the frames were counted since the animation was armed
int x_res, y_res;  // logical screen, 0 until counted
bool canvas_ours;  // the canvas holds frames of this file (false once armed)
int canvas_w, canvas_h;
int block_w, block_h;   // the canvas the block was taken for
uint64_t canvas_block;  // the number of the block the canvas was last sized in (img_block_id)

constexpr int kTableSize = 4096;  // LZW codes have at most 12 bits
constexpr int kStackSize = 8192;
constexpr int kHop = 64;       // links between the entries a string's parts are reached from
constexpr int kJunkLines = 5;  // "bogus character" lines a file prints before their count
// Steps the index's pass, or the decoding of one shown picture, may spend walking the strings of
// codes read beyond the table, whose chains can change as the table grows (no encoder writes
// them); an image's data is read no further once they are spent. No more pixels than a screen
// within the floor holds are ever credited to such strings.
constexpr int64_t kWildSteps = kGifScreenFloor;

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
  // The pixels its LZW data spells, up to the last that lands on the screen (none when it lies
  // wholly outside); on a screen within the floor, the most its data's bytes can spell.
  uint64_t fill;
};
struct FileIndex {
  const unsigned char* data = nullptr;  // the file buffer it describes
  uint64_t size = 0;
  bool complete = false;  // a pass reached the file's end (its trailer, or where it broke off)
  std::vector<ImageAt> images;
  gif_status end = gif_done;  // how that pass ended
  bool trailer = false;
  int delay_ms = 0;
  // The pixels of the logical screen the images' data paints, summed over the images.
  uint64_t screen_fill = 0;
  // The part of the screen the images reach, from its top left corner to their far corners.
  int reach_w = 0, reach_h = 0;
  // The logical screen as it is shown (cut to the reach beyond the floor), in logical pixels; or
  // refused, on the error screen, before any canvas or frame is taken: no frame is drawn.
  int screen_w = 0, screen_h = 0;
  bool refused = false;
  bool holds(const unsigned char* d, uint64_t n) const {
    return complete && data == d && size == n;
  }
};
FileIndex file_index;

// The decoded frame's pixels. An animation's frames reuse one block, as does the first frame of an
// open before and after the count; it is given back when a counted file shows one picture, and
// when another file is opened.
std::vector<unsigned char> frame_store;

// For each canvas row, the columns dirty_lo .. dirty_hi - 1 that may hold other than transparent
// black: the rows a frame's data never reaches clear only these. They describe the canvas block
// they were kept for, canvas_block.
std::vector<int> dirty_lo, dirty_hi;
// The file whose junk bytes were reported: each open prints them once.
const unsigned char* junk_told_data;
uint64_t junk_told_size;

// A side of the canvas: the counted logical screen, or before the count the frame's own side, cut
// to the screen's.
int canvas_side(int counted, int screen, int frame) {
  if (counted) return counted;
  return screen > 0 && screen < frame ? screen : frame;
}

// The part of an image's side (from `at`, `side` long) that lands on a screen side (none: the
// image's own).
int stored_side(int screen, int at, int side) {
  int s = screen > 0 ? screen : side;
  return s > at ? (s - at < side ? s - at : side) : 0;
}

// The most pixels LZW data of `bytes` bytes can spell when its codes start at min_size + 1 bits.
// A code spells at most one pixel more than the code before it (each table entry is an entry
// before it and one pixel), so the code at place i after a clear spells at most i + 1 pixels and
// never more than the table holds. The width of that code is fixed by i, and the codes of places
// 0 .. i must all fit in the data for place i to be reached. Two bounds follow: the sum over the
// codes the bits can hold, each at most as long as the furthest place reached, and the bits times
// the most pixels a bit spells at any place reached. A table tied into a cycle by codes beyond it
// can spell more; that is no encoder's data.
uint64_t lzw_fill(uint64_t bytes, int min_size) {
  if (min_size < 0 || min_size > 11 || bytes > (UINT64_MAX >> 16)) return 0;
  const uint64_t bits = bytes * 8;
  int code_size = min_size + 1, max_code = (1 << min_size) + 2, max_code_size = 2 << min_size;
  uint64_t used = static_cast<uint64_t>(code_size);  // the bits of places 0 .. i
  if (used > bits) return 0;
  uint64_t places = 1, best_pixels = 1, best_width = static_cast<uint64_t>(code_size);
  for (uint64_t i = 1; i < kTableSize; i++) {
    // A table entry was made for each place from 1 on.
    if (i > 1 && max_code < kTableSize) {
      max_code++;
      if (max_code >= max_code_size && max_code_size < kTableSize) max_code_size *= 2, code_size++;
    }
    used += static_cast<uint64_t>(code_size);
    if (used > bits) break;
    places = i + 1;
    if ((i + 1) * best_width > best_pixels * static_cast<uint64_t>(code_size))
      best_pixels = i + 1, best_width = static_cast<uint64_t>(code_size);
  }
  // places is now the most pixels a code spells.
  const uint64_t codes = bits / static_cast<uint64_t>(min_size + 1);
  const uint64_t summed = codes <= places ? codes * (codes + 1) / 2
                                          : places * (places + 1) / 2 + (codes - places) * places;
  return std::min(summed, bits * best_pixels / best_width);
}

// Bounds a canvas of *w x *h logical pixels on which the images reach reach_w x reach_h from the
// top left corner and their data can paint `fill` pixels. Up to kGifScreenFloor pixels it keeps
// its size, whatever the images hold. A larger one is cut to the reach, as nothing beyond it is
// ever painted (the images keep their places); when even the reach is above the floor and more
// than kGifReachPerFill times what the data can paint, or nothing is reached, it is refused on the
// error screen (false).
bool bound_canvas(int* w, int* h, int reach_w, int reach_h, uint64_t fill) {
  if (static_cast<int64_t>(*w) * *h <= kGifScreenFloor) return true;
  if (reach_w <= 0 || reach_h <= 0) return !refuse_size(*w, *h);
  *w = std::min(*w, reach_w), *h = std::min(*h, reach_h);
  const uint64_t pixels = static_cast<uint64_t>(*w) * static_cast<uint64_t>(*h);
  if (pixels <= static_cast<uint64_t>(kGifScreenFloor) || pixels / kGifReachPerFill <= fill)
    return true;
  return !refuse_size(*w, *h);
}

// The passes of an interlaced image: their first rows and their steps.
constexpr int kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};

// A frame's pixels in the order of its data (rows in order, or the four passes of an interlaced
// frame: rows 0, 8, 16 ...; 4, 12 ...; 2, 6 ...; 1, 3 ...) against the part of it that lands on
// the screen: its first `cols` columns of its first `rows` rows. What a frame stores, decodes and
// credits to the screen all follow from it.
struct Landing {
  int64_t w = 0, h = 0, cols = 0;
  int passes = 1;
  // For each pass: its first row and step, where its rows begin in the data, how many it has,
  // and how many of them land (its first ones).
  int64_t start[4] = {}, step[4] = {}, off[4] = {}, count[4] = {}, shown[4] = {};

  Landing() = default;
  Landing(int w_, int h_, bool interlace, int cols_, int rows_) : w(w_), h(h_) {
    const int64_t rows = cols_ > 0 && w_ > 0 ? std::min(rows_, h_) : 0;
    cols = rows > 0 ? std::min(cols_, w_) : 0;
    passes = interlace ? 4 : 1;
    int64_t at = 0;
    for (int p = 0; p < passes; p++) {
      start[p] = interlace ? kPassStart[p] : 0, step[p] = interlace ? kPassStep[p] : 1;
      off[p] = at;
      count[p] = start[p] < h ? (h - start[p] + step[p] - 1) / step[p] : 0;
      shown[p] = start[p] < rows ? (rows - start[p] + step[p] - 1) / step[p] : 0;
      at += count[p];
    }
  }

  // The first data row from r on whose pixels land, or h when none does.
  int64_t landing_row_from(int64_t r) const {
    for (int p = 0; p < passes; p++) {
      const int64_t first = std::max(r, off[p]);
      if (first < off[p] + shown[p]) return first;
    }
    return h;
  }

  // The pixels that land among the first `fill` of the data, and one past the lowest row they
  // land on (0 when none does).
  uint64_t landed(uint64_t fill, int* height) const {
    *height = 0;
    if (cols == 0) return 0;
    fill = std::min(fill, static_cast<uint64_t>(w) * static_cast<uint64_t>(h));
    const int64_t full = static_cast<int64_t>(fill / static_cast<uint64_t>(w));
    const int64_t part = static_cast<int64_t>(fill % static_cast<uint64_t>(w));
    uint64_t sum = 0;
    int64_t lowest = -1;
    for (int p = 0; p < passes; p++) {
      const int64_t rows = std::min(std::max<int64_t>(full - off[p], 0), shown[p]);
      if (rows > 0) {
        sum += static_cast<uint64_t>(rows * cols);
        lowest = std::max(lowest, start[p] + (rows - 1) * step[p]);
      }
      if (part > 0 && full >= off[p] && full - off[p] < shown[p]) {
        sum += static_cast<uint64_t>(std::min(part, cols));
        lowest = std::max(lowest, start[p] + (full - off[p]) * step[p]);
      }
    }
    *height = static_cast<int>(lowest + 1);
    return sum;
  }

  // The rows that land among those the first `fill` pixels of the data reach, whole or in part.
  int64_t rows_reached(uint64_t fill) const {
    if (cols == 0) return 0;
    const uint64_t rows = fill / static_cast<uint64_t>(w) + (fill % static_cast<uint64_t>(w) != 0);
    const int64_t reached = static_cast<int64_t>(std::min(rows, static_cast<uint64_t>(h)));
    int64_t sum = 0;
    for (int p = 0; p < passes; p++)
      sum += std::min(std::max<int64_t>(reached - off[p], 0), shown[p]);
    return sum;
  }

  // Lets only the first `rows` rows that land, in data order, land.
  void keep_rows(int64_t rows) {
    for (int p = 0; p < passes; p++) {
      shown[p] = std::min(shown[p], std::max<int64_t>(rows, 0));
      rows -= shown[p];
    }
  }

  // The place of data row r among the rows that land, in data order; -1 when it does not land.
  // *run_end is one past the last of the rows that land in turn from r on (those of its pass).
  int64_t store_row(int64_t r, int64_t* run_end = nullptr) const {
    if (passes == 1) {
      if (run_end) *run_end = shown[0];
      return r < shown[0] ? r : -1;
    }
    int64_t before = 0;
    for (int p = 0; p < passes; p++) {
      if (r < off[p] + count[p]) {
        if (run_end) *run_end = off[p] + shown[p];
        return r - off[p] < shown[p] ? before + r - off[p] : -1;
      }
      before += shown[p];
    }
    return -1;
  }

  // The data row of picture row y.
  int64_t data_row(int64_t y) const {
    if (passes == 1) return y;
    const int p = y % 8 == 0 ? 0 : y % 8 == 4 ? 1 : y % 4 == 2 ? 2 : 3;
    return off[p] + (y - start[p]) / step[p];
  }

  // The place in the data just past the last pixel that lands; 0 when none does.
  uint64_t end() const {
    int64_t last = -1;
    for (int p = 0; p < passes; p++)
      if (shown[p] > 0) last = std::max(last, off[p] + shown[p] - 1);
    return last < 0 ? 0 : static_cast<uint64_t>(last * w + cols);
  }
};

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
  bool trailer = false;         // the parse reached the trailer
  FileIndex* record = nullptr;  // receives the images' places when set
  // An index of the same file made before: the pixels its images spell are taken from it, not
  // walked again.
  const FileIndex* known = nullptr;
  int junk = 0;  // bytes between blocks that begin none

  // The image asked for: position, size, and the part of it that lands on the canvas: its first
  // on_w columns of its first on_h rows. Of those rows, the ones its data can reach are stored in
  // the order of the data (`stored` lands just those), RGBA bytes; never-written pixels are
  // transparent black. The first `written` pixels of the data were decoded.
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int on_w = 0, on_h = 0;
  Landing stored;
  int64_t stored_rows = 0;
  uint64_t written = 0;
  std::vector<unsigned char>& frame = frame_store;
  // Image 1's opaque pixels decide whether transparency clears the canvas: its data is read to
  // its end for them, the pixels that do not land counted from the table, not spelled.
  bool count_opaque = false;
  int64_t opaque = 0;  // frame pixels written opaque, when counted
  bool decoded = false;
  uint64_t image_fill = 0;       // the pixels the image's data spells
  uint64_t canvas_fill = 0;      // the pixels of the screen the file's images paint
  int reach_w = 0, reach_h = 0;  // the part of the screen the file's images reach
  // The canvas of the image asked for, as its block bounded it (before the count, the image's own
  // size), in logical pixels.
  bool canvas_set = false;
  int canvas_w = 0, canvas_h = 0;
  // The canvas an image before it took, which the image asked for is composed onto, in logical
  // pixels; 0 when it takes its own.
  int onto_w = 0, onto_h = 0;

  // The code reader: the current data sub-block and the bits not yet used.
  const unsigned char* block = nullptr;
  int block_len = 0, block_pos = 0;
  uint64_t bits = 0;
  int nbits = 0;
  bool data_done = false;   // the image's terminator (or the end of the file) was met
  bool data_short = false;  // the file ended before the terminator
  bool quiet = false;       // the data is walked, not decoded: nothing is told

  // LZW state. An entry of the table links to the entry its string extends (next) and adds a
  // pixel (vals); a code below clear_code is the pixel itself. Entries not made since the last
  // reset link to 0 and add 0, as the decoder has always read them. firstcode is the first pixel
  // of the last string.
  int set_code_size = 0, code_size = 0, clear_code = 0, end_code = 0, max_code = 0,
      max_code_size = 0, firstcode = 0, oldcode = 0;
  bool fresh = false;
  uint16_t next[kTableSize] = {};
  unsigned char vals[kTableSize] = {};
  // Each entry's string as it is made, while every entry links to an earlier one: its length,
  // its first pixel, and (when counted) how many of its pixels are the transparent index. A
  // string is then measured without being spelled.
  uint16_t length[kTableSize];
  unsigned char first[kTableSize];
  uint16_t clear_pixels[kTableSize];
  bool count_transparent = false;
  // The nearest entry a string extends whose length is a multiple of kHop (or its literal): a
  // part of a string is reached in at most 2 * kHop links, however long the string.
  uint16_t hop[kTableSize];
  // A code beyond the table was read since the last reset: entries may link to later ones, whose
  // strings change as they are made, so strings are measured by walking them.
  bool wild = false;
  // What is left of the walking of such strings: the index's pass, or one shown picture.
  int64_t own_steps = kWildSteps;
  int64_t* wild_steps = &own_steps;
  unsigned char stack[kStackSize];
  // The last string read: the string of string_code followed by the pixel string_extra (when not
  // negative); its pixels are on the stack (the first on top) when the table is wild. The
  // transparent pixels among them, when counted.
  int string_code = 0, string_extra = -1;
  bool spelled = false;
  int string_clear = 0;

  // One data sub-block: its length (0 for the terminator), -1 past the end of the file.
  int GetDataBlock(const unsigned char** data) {
    if (in.left() < 1) return -1;
    int n = in.u8();
    const unsigned char* p = in.take(n);
    if (!p) return -1;
    *data = p;
    return n;
  }

  // Skips data sub-blocks up to their terminator, adding their bytes to *bytes when given; false
  // at the end of the file.
  bool skip_blocks(uint64_t* bytes = nullptr) {
    const unsigned char* p;
    for (;;) {
      int n = GetDataBlock(&p);
      if (n < 0) return false;
      if (n == 0) return true;
      if (bytes) *bytes += static_cast<uint64_t>(n);
    }
  }

  // count RGB triples; false with the message when the file holds fewer bytes.
  bool ReadColorMap(int count, unsigned char (*map)[3]) {
    const unsigned char* p = in.take(static_cast<uint64_t>(count) * 3);
    if (!p) {
      say("bad colormap\n");
      return false;
    }
    memcpy(map, p, static_cast<size_t>(count) * 3);
    return true;
  }

  void code_reader_reset() {
    block = nullptr, block_len = block_pos = 0, bits = 0, nbits = 0, data_done = false;
    data_short = false;
  }

  // The next code of size bits, least significant bit first across sub-blocks; -1 at the end of
  // the data.
  int GetCode(int size) {
    if (nbits < size) refill();
    if (nbits < size) return GetCode_more(size);
    int code = static_cast<int>(bits & ((1u << size) - 1));
    bits >>= size;
    nbits -= size;
    return code;
  }

  // GetCode when the block's bytes are used up: the next sub-block, or the end of the data.
  __attribute__((noinline)) int GetCode_more(int size) {
    while (nbits < size) {
      if (block_pos >= block_len) {
        if (data_done) {
          if (nbits > 0 && !quiet) say("ran off the end of my bits\n");
          return -1;
        }
        int n = GetDataBlock(&block);
        if (n <= 0) {
          data_done = true, data_short = n < 0;
          continue;
        }
        block_len = n, block_pos = 0;
        refill();
        continue;
      }
      bits |= static_cast<uint64_t>(block[block_pos++]) << nbits;
      nbits += 8;
    }
    int code = static_cast<int>(bits & ((1u << size) - 1));
    bits >>= size;
    nbits -= size;
    return code;
  }

  // Moves whole bytes of the current sub-block into the bits, as many as they hold, when the block
  // has 8 bytes left; GetCode takes the rest a byte at a time.
  void refill() {
    if (block_len - block_pos < 8) return;
    uint64_t v;
    memcpy(&v, block + block_pos, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    const int take = (63 - nbits) >> 3;
    bits |= (v & ((uint64_t(1) << (take * 8)) - 1)) << nbits;
    block_pos += take, nbits += take * 8;
  }

  // Clears the entries made since the last reset, clear_code + 2 .. max_code - 1 (entries are
  // made in turn from there), so a clear code costs what was made, not the whole table.
  void forget_entries() {
    for (int i = clear_code + 2; i < max_code; i++) next[i] = 0, vals[i] = 0;
    max_code = 0;
  }

  // Back to the table of literals.
  void table_reset() {
    forget_entries();
    code_size = set_code_size + 1;
    max_code_size = 2 * clear_code;
    max_code = clear_code + 2;
    wild = false;
  }

  void LZWReadByte_init(int input_code_size) {
    forget_entries();  // those of the last image, whose literals may have been fewer
    set_code_size = input_code_size;
    clear_code = 1 << set_code_size;
    end_code = clear_code + 1;
    // The literals' strings: themselves.
    for (int c = 0; c < clear_code; c++) {
      length[c] = 1, first[c] = static_cast<unsigned char>(c), hop[c] = static_cast<uint16_t>(c);
      clear_pixels[c] = static_cast<unsigned char>(c) == transparent;
    }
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
    oldcode = string_code = code, string_extra = -1;
    firstcode = static_cast<unsigned char>(code);
    stack[0] = static_cast<unsigned char>(firstcode);
    string_clear = firstcode == transparent;
    return 1;
  }

  // Puts the string of `code`, followed by the pixel `extra` when it is not negative, on the
  // stack, the first pixel on top; sets firstcode. Its length, or -2 for a chain that never ends.
  int spell(int code, int extra) {
    int n = 0;
    if (extra >= 0) stack[n++] = static_cast<unsigned char>(extra);
    while (code >= clear_code) {
      if (n >= kStackSize - 1) return -2;  // a chain longer than any table holds: a cycle
      stack[n++] = vals[code];
      if (code == next[code]) {
        if (!quiet) say("error: circular table entry\n");
        return -2;
      }
      code = next[code];
    }
    firstcode = static_cast<unsigned char>(code);
    stack[n++] = static_cast<unsigned char>(firstcode);
    return n;
  }

  // The entry (or literal) whose string is the first k pixels of the string of `code`.
  int prefix_of(int code, int k) const {
    while (length[code] > k) {
      const int h = hop[code];
      code = length[h] >= k ? h : next[code];
    }
    return code;
  }

  // Pixel v of the map as stored: RGB, and alpha 0 for the transparent index.
  void put(unsigned char* q, int v, const unsigned char (*map)[3]) const {
    q[0] = map[v][0], q[1] = map[v][1], q[2] = map[v][2];
    q[3] = do_transp && v == transparent ? 0 : 255;
  }

  // Pixels a .. b - 1 of the last string (of n pixels) stored from q on.
  void put_part(int n, int a, int b, unsigned char* q, const unsigned char (*map)[3]) const {
    if (spelled) {
      for (int i = a; i < b; i++, q += 4) put(q, stack[n - 1 - i], map);
      return;
    }
    if (string_extra >= 0 && b == n) --b, put(q + (b - a) * 4, string_extra, map);
    int code = prefix_of(string_code, b);
    for (unsigned char* at = q + (b - 1 - a) * 4; at >= q; at -= 4) {
      if (code < clear_code) {
        put(at, static_cast<unsigned char>(code), map);
        break;
      }
      put(at, vals[code], map);
      code = next[code];
    }
  }

  // The transparent pixels among the first k of the last string (of n pixels).
  int clear_in_first(int n, int k) const {
    if (k >= n) return string_clear;
    int c = 0;
    if (spelled) {
      for (int i = 0; i < k; i++) c += stack[n - 1 - i] == transparent;
      return c;
    }
    return clear_pixels[prefix_of(string_code, k)];  // the extra pixel is the last, beyond k
  }

  // How next_string reads a string: spelled on the stack; measured in the table, which keeps
  // each entry's length, first pixel and hop, and only its parts in the store spelled later; or
  // only counted (the table keeps lengths alone, for the walk).
  enum string_mode { spell_strings, measure_strings, count_strings };

  // Reads the next code and grows the table with it, its string read as `mode` says; while the
  // table is wild the string is always spelled (its length is known only by walking it, which
  // spends the walking budget). Returns the string's length, -1 at the end of the data, -2 at the
  // end code or a code that ends the image, -3 when the walking budget is spent: the image's data
  // is read no further.
  template <string_mode mode>
  __attribute__((always_inline)) int next_string() {
    spelled = false;
    if (fresh) {
      fresh = false;
      return first_literal();
    }
    const int incode = GetCode(code_size);
    if (incode < 0) return -1;
    if (incode == clear_code) {
      table_reset();
      return first_literal();
    }
    if (incode == end_code) return -2;
    int code = incode, extra = -1;
    if (code >= max_code) {
      // The entry this code is about to make (or one beyond it, read the same way): the last
      // string and its own first pixel.
      extra = firstcode;
      if (code > max_code) wild = true;
      code = oldcode;
    }
    constexpr bool measure = mode != spell_strings, pixels = mode != count_strings;
    if (mode == measure_strings) string_code = code, string_extra = extra;
    int n;
    if (measure && !wild) {
      n = length[code] + (extra >= 0);
      if (mode == measure_strings) {
        if (count_transparent)
          string_clear = clear_pixels[code] + (extra >= 0 && extra == transparent);
        firstcode = first[code];
      }
    } else {
      if (wild && *wild_steps < kStackSize) return -3;
      n = spell(code, extra);
      if (n < 0) return n;
      if (wild) *wild_steps -= n;
      spelled = true;
      if (mode == measure_strings && count_transparent) {  // read_whole counts them itself
        string_clear = 0;
        for (int i = 0; i < n; i++) string_clear += stack[i] == transparent;
      }
    }
    if (max_code < kTableSize) {
      next[max_code] = static_cast<uint16_t>(oldcode);
      if (pixels) vals[max_code] = static_cast<unsigned char>(firstcode);
      if (measure && !wild) {
        const int old_length = length[oldcode];
        length[max_code] = static_cast<uint16_t>(old_length + 1);
        if (pixels) {
          first[max_code] = static_cast<unsigned char>(first[oldcode]);
          hop[max_code] =
              static_cast<uint16_t>((old_length & (kHop - 1)) == 0 ? oldcode : hop[oldcode]);
          if (count_transparent)
            clear_pixels[max_code] =
                static_cast<uint16_t>(clear_pixels[oldcode] + (firstcode == transparent));
        }
      }
      max_code++;
      if (max_code >= max_code_size && max_code_size < kTableSize) {
        max_code_size *= 2;
        code_size++;
      }
    }
    oldcode = incode;
    return n;
  }

  // The pixels the image's data spells, up to `limit`, found by reading its codes as the decoder
  // reads them, up to where it would stop, and measuring their strings in the table: no pixel is
  // written. The read position ends behind the data; false when the file ends in it.
  bool walk_data(int min_size, uint64_t limit, uint64_t* spelled_pixels) {
    *spelled_pixels = 0;
    if (min_size > 11 || limit == 0) return skip_blocks();
    LZWReadByte_init(min_size);
    quiet = true;
    uint64_t sum = 0;
    for (int n; sum < limit && (n = next_string<count_strings>()) >= 0;)
      sum += static_cast<uint64_t>(n);
    quiet = false;
    *spelled_pixels = std::min(sum, limit);
    return data_done ? !data_short : skip_blocks();
  }

  // Calls part(at, k, dst) for each run of the last string's n pixels that lands in the store,
  // in turn: k pixels from place `at` in the string, stored from dst on. The string starts at
  // column x of data row r; the rows and columns outside the store are passed. Ends when part
  // returns false.
  template <class Part>
  void for_parts(int n, int64_t x, int64_t r, Part part) {
    const int64_t w = width, cols = stored.cols;
    int64_t at = -x;  // the place in the string of row r's first pixel
    while (at < n) {
      // The stored rows in turn from the first from r on: rows of the store one after the other.
      const int64_t first = stored.landing_row_from(r);
      if (first >= height) return;
      at += (first - r) * w, r = first;
      int64_t end = 0;
      unsigned char* dst = &frame[static_cast<size_t>(stored.store_row(r, &end) * cols * 4)];
      for (; r < end && at < n; r++, at += w, dst += cols * 4) {
        const int64_t a = std::max<int64_t>(at, 0), b = std::min<int64_t>(at + cols, n);
        if (a < b && !part(static_cast<int>(a), static_cast<int>(b - a), dst + (a - at) * 4))
          return;
      }
    }
  }

  // Data row r's pixels in the store, when it is stored.
  unsigned char* stored_row(int64_t r) {
    const int64_t s = r < height ? stored.store_row(r) : -1;
    return s >= 0 ? &frame[static_cast<size_t>(s * stored.cols * 4)] : nullptr;
  }

  // The links prefix_of and put_part walk to store the pixels a .. b - 1 of the last string, of n
  // pixels, through the hops: down to the entry of the next multiple of kHop from b a hop at a
  // time, from there to b a link at a time, then the part itself.
  int64_t part_links(int n, int a, int b) const {
    const int64_t len = n - (string_extra >= 0);
    const int64_t c = std::min<int64_t>(len, (b + kHop - 1) / kHop * kHop);
    return (len > c ? (len - c) / kHop + 1 : 0) + std::max<int64_t>(c - b, 0) + (b - a);
  }

  // Reads the strings of an image that does not land whole on the canvas into the store up to
  // `stop` or the end of the data: each string measured, and only its parts in the store spelled,
  // each reached through the hops, or all of them from the string spelled once when that costs
  // less. The transparent pixels among the image's pixels are counted into *clear_count when
  // asked. Returns the place in the data reached.
  uint64_t read_landing(const unsigned char (*map)[3], uint64_t stop, uint64_t* clear_count) {
    const uint64_t total = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const int64_t w = width, cols = stored.cols;
    uint64_t p = 0, clear = 0;  // the place in the data; transparent pixels counted before it
    int64_t x = 0, r = 0;       // its column and data row
    unsigned char* row = stored_row(0);
    const bool counting = count_transparent;
    int n = 0;
    while (p < stop && (n = next_string<measure_strings>()) >= 0) {
      if (counting)
        clear += static_cast<uint64_t>(p + static_cast<uint64_t>(n) <= total
                                           ? string_clear
                                           : clear_in_first(n, static_cast<int>(total - p)));
      if (x + n <= cols && row) {
        put_part(n, 0, n, row + x * 4, map);  // the usual string: whole, in a stored row
      } else if (x + n <= w) {
        // Within its row: its first pixels land, or none.
        if (row && x < cols) put_part(n, 0, static_cast<int>(cols - x), row + x * 4, map);
      } else {
        if (!spelled) {
          // When reaching its parts through the hops would walk as many links as the string
          // has, it is spelled once instead.
          int64_t links = 0;
          for_parts(n, x, r, [&](int at, int k, unsigned char*) {
            links += part_links(n, at, at + k);
            return links < n;
          });
          if (links >= n) spelled = spell(string_code, string_extra) == n;
        }
        for_parts(n, x, r, [&](int at, int k, unsigned char* dst) {
          put_part(n, at, at + k, dst, map);
          return true;
        });
      }
      p += static_cast<uint64_t>(n);
      x += n;
      if (x >= w) r += x / w, x %= w, row = stored_row(r);
    }
    *clear_count = clear;
    return p;
  }

  // As read_landing, for an image whose every row is stored whole: each string is spelled and
  // stored in turn, the rows in the order of the data.
  uint64_t read_whole(const unsigned char (*map)[3], uint64_t stop, uint64_t* clear_count) {
    const bool counting = count_transparent;
    uint64_t p = 0, clear = 0;
    unsigned char *q = frame.data(), *const end = q + frame.size();
    for (int n; p < stop && (n = next_string<spell_strings>()) >= 0;
         p += static_cast<uint64_t>(n)) {
      for (int i = n; i > 0 && q < end; i--) {
        const int v = stack[i - 1];
        if (counting) clear += v == transparent;
        put(q, v, map);
        q += 4;
      }
    }
    *clear_count = clear;
    return p;
  }

  // Decodes the image data into the frame: of each string, only the pixels that land in the
  // store are spelled, and the data is read up to the last pixel that lands on the canvas (image
  // 1's to its end, for its opaque pixels). The read position ends behind the image's data.
  gif_status ReadImage(const unsigned char (*map)[3]) {
    int c = in.peek();
    if (c < 0) {
      say("EOF/read error on image data\n");
      return gif_fatal;
    }
    in.skip(1);
    decoded = true;
    if (c > 11) return skip_blocks() ? gif_done : gif_short;
    count_transparent = count_opaque && do_transp;
    LZWReadByte_init(c);
    const uint64_t total = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t stop =
        count_opaque ? total : Landing(width, height, interlaced, on_w, on_h).end();
    uint64_t clear;
    const bool whole = on_w == width && stored_rows == height;
    const uint64_t p = whole ? read_whole(map, stop, &clear) : read_landing(map, stop, &clear);
    written = std::min(p, total);
    if (count_opaque) opaque = static_cast<int64_t>(written - std::min(clear, p));
    if (p >= total &&
        (p > total || (whole ? next_string<spell_strings>() : next_string<measure_strings>()) >= 0))
      say("too much input data, ignoring extra...\n");
    if (data_done ? in.fail : !skip_blocks()) return gif_short;
    return gif_done;
  }

  // The 0x2C block.
  gif_status image_block(int image, bool count) {
    const unsigned char* d = in.take(9);
    if (!d) {
      say("couldn't read left/top/width/height\n");
      return gif_fatal;
    }
    image_count++;
    int l = d[0] | d[1] << 8, t = d[2] | d[3] << 8, w = d[4] | d[5] << 8, h = d[6] | d[7] << 8;
    int packed = d[8];
    unsigned char local_map[256][3] = {};
    bool local = packed & 0x80;
    if (local && !ReadColorMap(2 << (packed & 7), local_map)) {
      say("error reading local colormap\n");
      return gif_bad;
    }
    if (count || image_count != image || w == 0 || h == 0) {
      if (image_count == image) left = l, top = t, width = w, height = h, decoded = true;
      if (in.left() < 1) {
        say("EOF/read error on image data\n");
        return gif_fatal;
      }
      const int min_size = in.u8();
      if (!record) return skip_blocks() ? gif_done : gif_short;
      // What the image's own data paints of the screen, and how far on the screen it reaches: its
      // columns on the screen, down to the lowest row on it that its data paints. An image wholly
      // outside the screen paints nothing and is not read. A screen within the floor keeps its
      // size whatever its images hold, so there what the data can spell only bounds each frame's
      // store, and the bound from its bytes serves: the codes are walked only where the reach
      // decides the canvas.
      const size_t at = record->images.size() - 1;
      const bool reach_decides = screen_w == 0 || screen_h == 0 ||
                                 static_cast<int64_t>(screen_w) * screen_h > kGifScreenFloor;
      const int sw = stored_side(screen_w, l, w), sh = stored_side(screen_h, t, h);
      const Landing on(w, h, packed & 0x40, sw, sh);
      uint64_t fill = 0;
      bool ended;
      if (known && at < known->images.size() && known->images[at].pos == record->images[at].pos) {
        fill = known->images[at].fill;
        ended = skip_blocks();
      } else if (on.end() == 0) {
        ended = skip_blocks();
      } else if (!reach_decides) {
        uint64_t bytes = 0;
        ended = skip_blocks(&bytes);
        fill = lzw_fill(bytes, min_size);
      } else {
        ended = walk_data(min_size, on.end(), &fill);
      }
      record->images.back().fill = fill;
      int painted = 0;
      record->screen_fill += on.landed(fill, &painted);
      if (painted > 0) {
        record->reach_w = std::max(record->reach_w, l + sw);
        record->reach_h = std::max(record->reach_h, t + painted);
      }
      return ended ? gif_done : gif_short;
    }
    left = l, top = t, width = w, height = h, interlaced = packed & 0x40;
    // The canvas holds at most the screen, which the count bounded by the images' data; before
    // the count it has the frame's size, bounded here as the count bounds the screen (so never
    // refused where the count takes the screen).
    int cw = canvas_side(x_res, screen_w, w), ch = canvas_side(y_res, screen_h, h);
    if ((x_res == 0 || y_res == 0) && !bound_canvas(&cw, &ch, reach_w, reach_h, canvas_fill))
      return gif_refused;
    // An image composed onto the canvas of an image before it lands only where it lands on both
    // that canvas and its own.
    if (onto_w > 0) cw = std::min(cw, onto_w), ch = std::min(ch, onto_h);
    canvas_set = true, canvas_w = cw, canvas_h = ch;
    // Only the part of the image on the canvas is kept, and of that only the rows its data can
    // reach.
    on_w = stored_side(cw, l, w), on_h = stored_side(ch, t, h);
    stored = Landing(w, h, interlaced, on_w, on_h);
    stored_rows = stored.rows_reached(image_fill);
    stored.keep_rows(stored_rows);
    uint64_t bytes = static_cast<uint64_t>(on_w) * static_cast<uint64_t>(stored_rows) * 4;
    if (img_check_memory(cw * gif_aspect_x, ch * gif_aspect_y, bytes)) return gif_no_memory;
    try {
      frame.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
      bluescreen("out of memory");
      return gif_no_memory;
    }
    count_opaque = image == 1;
    return ReadImage(local ? local_map : global_map);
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
      say("gif: error reading magic number\n");
      say("gif: source too small.\n");
      return gif_fatal;
    }
    if (memcmp(magic, "GIF", 3) != 0) {
      say("not a gif file.\n");
      return gif_fatal;
    }
    if (memcmp(magic + 3, "87a", 3) != 0 && memcmp(magic + 3, "89a", 3) != 0) {
      say("gif: bad version number, not 87a or 89a\n");
      return gif_bad;
    }
    const unsigned char* s = in.take(7);
    if (!s) {
      say("failed to read screen descriptor\n");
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
      say("error reading global coloramp\n");
      return gif_short;
    }
    return gif_done;
  }

  // The blocks up to the trailer.
  gif_status blocks(int image, bool count, int* delay_ms) {
    for (;;) {
      int c = in.peek();
      if (c < 0) {
        say("EOF  / read error on image data\n");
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
        if (record) record->images.push_back({in.pos, transparent, do_transp, 0});
        r = image_block(image, count);
      } else if (++junk <= kJunkLines && !junk_told()) {
        say("bogus character, ignoring (%c)\n", c);
      }
      if (r != gif_done) return r;
    }
  }

  // Junk bytes are told once for each open of a file: the first few, then their count.
  static bool junk_told() {
    return junk_told_data == bin_content && junk_told_size == bin_size;
  }
  void report_junk() {
    if (junk == 0 || junk_told()) return;
    if (junk > kJunkLines) say("bogus characters ignored: %d in all\n", junk);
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
    image_fill = at.fill, canvas_fill = ix.screen_fill;
    reach_w = ix.reach_w, reach_h = ix.reach_h;
    image_count = image - 1;
    r = image_block(image, false);
    return r != gif_done ? r : ix.end;
  }

  // The 0x21 block: a graphic control extension is read, every other one skipped.
  gif_status extension() {
    int label = in.peek();
    if (label < 0) {
      say("OF / read error on extension function code\n");
      return gif_fatal;
    }
    in.skip(1);
    if (label == 0xF9) {
      const unsigned char* p;
      int n = GetDataBlock(&p);
      if (n < 0) {
        say("ERR\n");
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
      say("EOF  / read error on image data\n");
      return gif_short;
    }
    return gif_done;
  }
};

// Clears canvas row Y (of row width cw) from column x0 to x1, where it holds other than
// transparent black.
void clear_span(int cw, int Y, int x0, int x1) {
  int& lo = dirty_lo[static_cast<size_t>(Y)];
  int& hi = dirty_hi[static_cast<size_t>(Y)];
  const int a = std::max(x0, lo), b = std::min(x1, hi);
  if (a >= b) return;
  memset(img_content + array4(cw, Y, a), 0, static_cast<size_t>(b - a) * 4 * sizeof(float));
  if (x0 <= lo && x1 >= hi)
    lo = INT_MAX, hi = 0;
  else if (x0 <= lo)
    lo = x1;
  else if (x1 >= hi)
    hi = x0;
}

// Composes the decoded frame onto the canvas of cw x ch canvas pixels. The frame's rows its data
// never wrote are transparent: they clear the canvas as transparent pixels do.
void compose(const GifDecoder& g, int cw, int ch) {
  const int ax = gif_aspect_x, ay = gif_aspect_y;
  const int64_t x0 = static_cast<int64_t>(g.left) * ax;
  if (x0 >= cw) return;
  const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(g.left + g.on_w) * ax, cw);
  // The data rows the data wrote, whole or in part.
  const int64_t wrote = static_cast<int64_t>((g.written + static_cast<uint64_t>(g.width) - 1) /
                                             static_cast<uint64_t>(g.width));
  for (int y = 0; y < g.on_h; y++) {
    const int64_t cy = static_cast<int64_t>(g.top + y) * ay;
    if (cy >= ch) break;
    const int rows = static_cast<int>(std::min<int64_t>(ay, ch - cy));
    // Rows the data never wrote are not stored as such: they hold transparent black.
    const int64_t data_row = g.stored.data_row(y);
    const int64_t s = data_row < wrote ? g.stored.store_row(data_row) : -1;
    if (s < 0) {
      if (clear_background)
        for (int j = 0; j < rows; j++)
          clear_span(cw, static_cast<int>(cy) + j, static_cast<int>(x0), static_cast<int>(x1));
      continue;
    }
    const unsigned char* p = &g.frame[static_cast<size_t>(s) * g.on_w * 4];
    int64_t lo = x1, hi = x0;  // the columns written opaque
    for (int x = 0; x < g.on_w; x++, p += 4) {
      int64_t cx = static_cast<int64_t>(g.left + x) * ax;
      if (cx >= cw) break;
      if (!p[3] && !clear_background) continue;
      float r = 0, gr = 0, b = 0, a = 0;
      if (p[3]) {
        r = p[0] / 255.0f, gr = p[1] / 255.0f, b = p[2] / 255.0f, a = 1;
        lo = std::min(lo, cx), hi = std::max(hi, std::min<int64_t>(cx + ax, cw));
      }
      for (int j = 0; j < rows; j++)
        for (int i = 0; i < ax && cx + i < cw; i++)
          set_pixel_4f(array4(cw, static_cast<int>(cy) + j, static_cast<int>(cx + i)), r, gr, b, a);
    }
    if (lo >= hi) continue;
    for (int j = 0; j < rows; j++) {
      const size_t Y = static_cast<size_t>(cy + j);
      dirty_lo[Y] = std::min(dirty_lo[Y], static_cast<int>(lo));
      dirty_hi[Y] = std::max(dirty_hi[Y], static_cast<int>(hi));
    }
  }
}

// Sizes the canvas to w x h; a canvas of a new size, the first one since the file was opened, a
// fresh one, or one in a block just taken, starts transparent black. The block is this reader's
// own only while img_content holds the very block it took (by the block's number: an edit or
// another picture may have been given the same address since). No more than one canvas of this
// file is held: one of another size takes the block of the last when it fits in the canvas the
// block was taken for and needs at least half its pixels, else the last is given back before the
// new one is taken. Any other picture is kept until the canvas's block is had. 0 on success; on
// failure the picture shown stays.
int canvas_alloc(int w, int h, bool fresh = false) {
  const int64_t n = static_cast<int64_t>(w) * h;
  const bool ours = img_content && canvas_ours && canvas_block == img_block_id;
  const bool reuse =
      ours && n <= img_allocated &&
      (n == img_allocated || (w <= block_w && h <= block_h && 2 * n >= img_allocated));
  if (!reuse) {
    const uint64_t before = img_block_id;
    if (ours ? img_alloc_instead(w, h) : img_alloc(w, h)) return 1;
    block_w = w, block_h = h;
    // A block just taken holds anything.
    if (img_block_id != before) fresh = true;
  }
  if (fresh || !canvas_ours || w != canvas_w || h != canvas_h) {
    memset(img_content, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 16);
    canvas_ours = true, canvas_w = w, canvas_h = h;
    dirty_lo.assign(static_cast<size_t>(h), INT_MAX);
    dirty_hi.assign(static_cast<size_t>(h), 0);
  } else if (!ours || dirty_lo.size() != static_cast<size_t>(h)) {
    // A picture this reader did not keep: any of it may hold anything.
    dirty_lo.assign(static_cast<size_t>(h), 0);
    dirty_hi.assign(static_cast<size_t>(h), w);
  }
  canvas_block = img_block_id;
  return 0;
}

// One pass over the whole file from its start: where its images are and what their data paints.
// The logical screen keeps its size up to the floor; a larger one is cut to the part the images
// reach, or refused: then the file is one picture, its error screen, and no frame is drawn or
// stepped to. An index of the same file made before (by the first look at a frame) lends the
// pixels its images spell. False when the file has no GIF header.
bool index_file(FileIndex* ix, GifDecoder* g) {
  FileIndex known;
  if (ix->holds(bin_content, bin_size)) known.images.swap(ix->images);
  *ix = FileIndex();
  g->record = ix;
  g->known = &known;
  int delay = 0;
  gif_status end = g->ReadGIF(0, true, &delay);
  if (!g->header_read) return false;
  ix->data = bin_content, ix->size = bin_size, ix->complete = true;
  ix->end = end, ix->trailer = g->trailer, ix->delay_ms = delay;
  ix->screen_w = g->screen_w, ix->screen_h = g->screen_h;
  const bool fits =
      bound_canvas(&ix->screen_w, &ix->screen_h, ix->reach_w, ix->reach_h, ix->screen_fill);
  const int w = ix->screen_w * gif_aspect_x, h = ix->screen_h * gif_aspect_y;
  ix->refused = !fits || (w > 0 && h > 0 && img_check_memory(w, h, 0));
  return true;
}

int count_frames(int reset) {
  delay_ = 0;
  counted = true;
  GifDecoder g;
  if (!index_file(&file_index, &g)) return load_failed;
  // A file that ends early counts the images met before its end. Its delay is not known (it
  // stands at the trailer): its frames are shown one by one, not composed into one picture.
  delay_ += file_index.delay_ms;
  x_res = file_index.screen_w, y_res = file_index.screen_h;
  n_image_ = g.image_count;
  compose_all = g.trailer && n_image_ > 1 && delay_ == 0;
  if (file_index.refused) return load_failed;
  const int w = x_res * gif_aspect_x, h = y_res * gif_aspect_y;
  // A screen without a size has no canvas of its own: each frame is shown on one of its size.
  if (w > 0 && h > 0) {
    // The canvas of the logical screen starts transparent black.
    if (canvas_alloc(w, h, true)) return 2;
    image_post(w, h, static_cast<char>(reset));
  }
  if (n_image_ <= 0) return 0;
  return compose_all ? 1 : n_image_;
}

int show_frame(int k, int reset) {
  if (!file_index.holds(bin_content, bin_size)) {
    // The first look at the file: where its images are.
    GifDecoder g;
    if (!index_file(&file_index, &g)) {
      file_index = FileIndex();
      delay_gif = 0;
      return load_failed;
    }
  }
  // A refused screen stays on the error screen; the first look put it there.
  if (file_index.refused) return load_loaded;
  bool first = true;
  int cw = 0, ch = 0;
  int64_t wild_steps = kWildSteps;  // shared by the images composed into one picture
  for (int i = k;; i++) {
    GifDecoder g;
    g.wild_steps = &wild_steps;
    if (!first) g.onto_w = cw / gif_aspect_x, g.onto_h = ch / gif_aspect_y;
    int delay = 0;
    gif_status r = g.ReadIndexed(file_index, i, &delay);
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
      cw = (g.canvas_set ? g.canvas_w : canvas_side(x_res, g.screen_w, g.width)) * gif_aspect_x;
      ch = (g.canvas_set ? g.canvas_h : canvas_side(y_res, g.screen_h, g.height)) * gif_aspect_y;
      if (canvas_alloc(cw, ch)) return 2;
    }
    if (g.decoded && g.on_w > 0 && g.on_h > 0) {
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
  if (counted && (n_image_ <= 1 || compose_all)) std::vector<unsigned char>().swap(frame_store);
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
    counted = false;
    canvas_ours = false;
    file_index = FileIndex();
    junk_told_data = nullptr;
    std::vector<unsigned char>().swap(frame_store);
    return load_loaded;
  }
  if (k < 0) return count_frames(reset);
  if (k == 0) return load_failed;
  return show_frame(k, reset);
}

}  // namespace dax
