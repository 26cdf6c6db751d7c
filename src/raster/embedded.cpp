// The JPEG picture inside EPS (a hexadecimal preview), PDF (a JFIF stream near the start) and XPS
// (the first ".jpg" part of the ZIP package) files, handed to the JPEG reader.
#include "raster/embedded.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unzip.h>

#include <memory>

#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/openfile.h"
#include "core/terminal.h"
#include "platform/memory.h"
#include "raster/jpeg.h"

namespace dax {
namespace {

// The largest picture part taken out of an XPS package.
constexpr uint64_t kMaxPart = uint64_t(1) << 30;
constexpr size_t kNameBytes = 256;  // bytes kept of a ZIP entry's name

// The value of an upper-case hexadecimal digit, or -1.
int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct BlockGuard {
  unsigned char* p = nullptr;
  ~BlockGuard() { big_free(p); }
};

// The hex digits from position i of the file buffer as bytes into out (at most cap of them),
// each digit after at most two CR or LF characters; ends at the first other character.
uint64_t decode_hex(uint64_t i, unsigned char* out, uint64_t cap) {
  uint64_t n = 0;
  auto next = [&i]() {
    for (int k = 0; k < 2 && i < bin_size && (bin_content[i] == '\r' || bin_content[i] == '\n');
         k++)
      i++;
    return i < bin_size ? hex_digit(bin_content[i++]) : -1;
  };
  while (n < cap) {
    const int hi = next();
    if (hi < 0) break;
    const int lo = next();
    if (lo < 0) break;
    out[n++] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return n;
}

// The XPS package's picture part: the first entry whose name ends in ".jpg".
struct Part {
  int64_t index = -1;
  int64_t size = -1;
  char name[kNameBytes + 1] = {0};
};

unz_global_info64 global_info;

// The current entry's information, and its name (the first kNameBytes bytes at the most, cut on a
// whole character) into name. 0 or a minizip error.
int entry_info(unzFile zip, unz_file_info64* info, char (&name)[kNameBytes + 1]) {
  char whole[kNameBytes + 3];  // and the bytes that tell where a character lies across the cut
  name[0] = 0;
  const int err = unzGetCurrentFileInfo64(zip, info, whole, sizeof whole, nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) return err;
  const size_t n = utf8_prefix(
      whole, info->size_filename < sizeof whole ? info->size_filename : sizeof whole, kNameBytes);
  memcpy(name, whole, n);
  name[n] = 0;
  return UNZ_OK;
}

int do_list(unzFile zip, Part* part) {
  part->index = part->size = -1;
  int err = unzGetGlobalInfo64(zip, &global_info);
  if (err != UNZ_OK) say("error %d with zipfile in unzGetGlobalInfo \n", err);
  for (uint64_t i = 0; i < global_info.number_entry; i++) {
    unz_file_info64 info;
    char name[kNameBytes + 1];
    err = entry_info(zip, &info, name);
    if (err != UNZ_OK) {
      say("error %d with zipfile in unzGetCurrentFileInfo\n", err);
      break;
    }
    const size_t len = strlen(name);
    if (len >= 5 && strcmp(name + len - 4, ".jpg") == 0) {
      part->index = static_cast<int64_t>(i);
      part->size = info.uncompressed_size > INT64_MAX
                       ? INT64_MAX
                       : static_cast<int64_t>(info.uncompressed_size);
      memcpy(part->name, name, sizeof part->name);
      break;
    }
    if (i + 1 < global_info.number_entry) {
      err = unzGoToNextFile(zip);
      if (err != UNZ_OK) {
        say("error %d with zipfile in unzGoToNextFile\n", err);
        break;
      }
    }
  }
  return err;
}

// The current entry into out (at most cap bytes); *used is the count taken. 0 or a minizip error.
int do_extract_currentfile(unzFile zip, const int* no_folder_names, const char* password,
                           unsigned char* out, uint64_t cap, uint64_t* used) {
  unz_file_info64 info;
  char name[kNameBytes + 1];
  int err = entry_info(zip, &info, name);
  if (err != UNZ_OK) {
    say("error %d with zipfile in unzGetCurrentFileInfo\n", err);
    return err;
  }
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[8192]);
  if (!buf) {
    say("Error allocating memory\n");
    return -104;
  }
  const size_t len = strlen(name);
  if (len > 0 && (name[len - 1] == '/' || name[len - 1] == '\\')) {
    if (!*no_folder_names) say("(x) directory: %s\n", name);
    return UNZ_OK;
  }
  err = unzOpenCurrentFilePassword(zip, password);
  if (err != UNZ_OK) {
    say("error %d with zipfile in unzOpenCurrentFilePassword\n", err);
    return err;
  }
  while (*used < cap) {
    const unsigned chunk = static_cast<unsigned>(cap - *used < 8192 ? cap - *used : 8192);
    const int got = unzReadCurrentFile(zip, buf.get(), chunk);
    if (got < 0) {
      say("error %d with zipfile in unzReadCurrentFile\n", got);
      unzCloseCurrentFile(zip);
      return got;
    }
    if (got == 0) break;
    memcpy(out + *used, buf.get(), static_cast<size_t>(got));
    *used += static_cast<uint64_t>(got);
  }
  err = unzCloseCurrentFile(zip);
  if (err != UNZ_OK) say("error %d with zipfile in unzCloseCurrentFile\n", err);
  // A part longer than it claimed is cut at its claim; its check value then fails, which is
  // not an error here.
  return err == UNZ_CRCERROR ? UNZ_OK : err;
}

struct Zip {
  unzFile f;
  ~Zip() {
    if (f) unzClose(f);
  }
};

}  // namespace

int load_eps() {
  if (bin_size < 1000) {
    bluescreen("eps: unsupported.");
    return load_loaded;
  }
  // One area for every decoded preview: two digits make a byte.
  BlockGuard area;
  const uint64_t cap = bin_size / 2;
  for (uint64_t i = 0; i <= 899 && i + 4 <= bin_size; i++) {
    if (memcmp(bin_content + i, "FFD8", 4) != 0) continue;
    if (!area.p) area.p = static_cast<unsigned char*>(big_alloc(cap));
    if (!area.p) {
      bluescreen("eps: error extracting jpeg");
      return load_loaded;
    }
    const uint64_t n = decode_hex(i, area.p, cap);
    // The smoothing reckons with the whole file's size, as for a picture behind the file.
    if (load_jpg(1, 0, area.p, n, 0) == load_loaded) return load_loaded;
    bluescreen("eps: error extracting jpeg");
  }
  bluescreen("eps: unsupported.");
  return load_loaded;
}

int load_pdf() {
  if (bin_size < 100) {
    bluescreen("pdf error.");
    display_error = 1;
    return load_loaded;
  }
  static const unsigned char kStart[4] = {0xFF, 0xD8, 0xFF, 0xE0};
  bool shown = false;
  for (uint64_t i = 0; i <= 199 && i + 4 <= bin_size && !shown; i++) {
    if (memcmp(bin_content + i, kStart, 4) != 0) continue;
    say("Orientation: %d\n", i + 18 < bin_size ? bin_content[i + 18] : 0);
    shown = load_jpg(1, i, nullptr, 0, 0) == load_loaded;
  }
  if (!shown) bluescreen("pdf: unsupported.");
  display_error = 1;
  return load_loaded;
}

int load_xps() {
  if (bin_size < 2 || bin_content[0] != 'P' || bin_content[1] != 'K') {
    bluescreen("xps: no key value PK found.");
    return load_loaded;
  }
  Part part;
  {
    Zip zip{unzOpen64(openfilename)};
    if (!zip.f) {
      bluescreen("xps: can't open zip-archive.");
      return load_loaded;
    }
    do_list(zip.f, &part);
  }
  // A part larger than any picture the viewer takes, or than memory gives, is not extracted.
  if (part.index < 0 || part.size < 0 || static_cast<uint64_t>(part.size) > kMaxPart ||
      !memory_fits(static_cast<uint64_t>(part.size) + 100)) {
    bluescreen("xps: supported variant.");
    return load_loaded;
  }
  const uint64_t cap = static_cast<uint64_t>(part.size) + 100;
  BlockGuard uncompr{static_cast<unsigned char*>(big_alloc(cap))};
  if (!uncompr.p) {
    bluescreen("xps: supported variant.");
    return load_loaded;
  }
  uint64_t used = 0;
  {
    Zip zip{unzOpen64(openfilename)};
    if (!zip.f) {
      bluescreen("");
      return load_loaded;
    }
    if (unzLocateFile(zip.f, part.name, 0) != UNZ_OK) {
      say("file \"%s\" not found in the zipfile\n", part.name);
      bluescreen("xps: supported variant.");
      return load_loaded;
    }
    const int no_folder_names = 0;
    if (do_extract_currentfile(zip.f, &no_folder_names, nullptr, uncompr.p, cap, &used) != UNZ_OK) {
      bluescreen("xps: supported variant.");
      return load_loaded;
    }
  }
  // The picture goes behind the file's own bytes; the buffer holds only what was extracted.
  const uint64_t s = bin_size;
  if (used == 0 || bin_grow(s + used)) {
    bluescreen("xps: supported variant.");
    return load_loaded;
  }
  memcpy(bin_content + s, uncompr.p, used);
  if (load_jpg(1, s, nullptr, 0, 0) == load_loaded) return load_loaded;
  bluescreen("xps: supported variant.");
  return load_loaded;
}

}  // namespace dax
