#include "model_io/grid/hgt.h"

#include <stdio.h>
#include <string.h>
#include <unzip.h>

#include "core/bytes.h"
#include "core/content.h"
#include "core/display.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/openfile.h"
#include "core/terminal.h"
#include "core/wait_pointer.h"
#include "model_io/grid/sdf.h"
#include "model_io/import.h"
#include "model_io/model_io.h"
#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "render3d/surface_analysis.h"

namespace dax {

int n_cols = 1201, n_rows = 1201;

namespace {

constexpr int16_t kVoid = -32768;  // the one sample value that marks a hole in the tile

bool ends_with(const char* s, const char* tail) {
  const size_t n = strlen(s), t = strlen(tail);
  return n >= t && memcmp(s + n - t, tail, t) == 0;
}

bool is_srtm30_path(const char* path) {
  return (strlen(path) > 8 && ends_with(path, ".dem.zip")) || ends_with(path, ".DEM");
}

// ---- minizip over the bytes in memory -----------------------------------------------------------

struct MemZip {
  const unsigned char* data;
  uint64_t size, pos;
};

voidpf ZCALLBACK mem_open(voidpf opaque, const void*, int) {
  static_cast<MemZip*>(opaque)->pos = 0;
  return opaque;
}
uLong ZCALLBACK mem_read(voidpf, voidpf stream, void* buf, uLong n) {
  MemZip* z = static_cast<MemZip*>(stream);
  const uint64_t left = z->pos < z->size ? z->size - z->pos : 0;
  const uint64_t k = n < left ? n : left;
  if (k) memcpy(buf, z->data + z->pos, k);
  z->pos += k;
  return static_cast<uLong>(k);
}
uLong ZCALLBACK mem_write(voidpf, voidpf, const void*, uLong) {
  return 0;
}
ZPOS64_T ZCALLBACK mem_tell(voidpf, voidpf stream) {
  return static_cast<MemZip*>(stream)->pos;
}
long ZCALLBACK mem_seek(voidpf, voidpf stream, ZPOS64_T off, int origin) {
  MemZip* z = static_cast<MemZip*>(stream);
  uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR)
    base = z->pos;
  else if (origin == ZLIB_FILEFUNC_SEEK_END)
    base = z->size;
  else if (origin != ZLIB_FILEFUNC_SEEK_SET)
    return -1;
  if (off > z->size || base > z->size - off) return -1;
  z->pos = base + off;
  return 0;
}
int ZCALLBACK mem_close(voidpf, voidpf) {
  return 0;
}
int ZCALLBACK mem_error(voidpf, voidpf) {
  return 0;
}

// An archive that is only its closing record, with no members (which minizip does not open).
bool empty_archive(const unsigned char* data, uint64_t size) {
  ByteReader rd(data, data ? size : 0);
  const unsigned char* p = rd.take(22);
  return p && size == 22 && memcmp(p, "PK\x05\x06", 4) == 0 && p[8] == 0 && p[9] == 0 &&
         p[10] == 0 && p[11] == 0;
}

// The canvas of the view size, cleared; 1 when it cannot be had (img_alloc reported it).
int view_canvas() {
  if (img_alloc(width, height)) return 1;
  img_fill(width, height);
  return 0;
}

}  // namespace

void hgt_grid_size(const char* path, uint64_t size, int* cols, int* rows) {
  if (path && is_srtm30_path(path)) {
    *cols = 4800, *rows = 6000;
  } else if (size < 8500000) {
    *cols = *rows = 1201;
  } else {
    *cols = *rows = 3601;
  }
}

hgt_zip_result hgt_unzip_first(const unsigned char* data, uint64_t size,
                               std::vector<unsigned char>* out) {
  MemZip mz{data, data ? size : 0, 0};
  zlib_filefunc64_def io;
  io.zopen64_file = mem_open;
  io.zread_file = mem_read;
  io.zwrite_file = mem_write;
  io.ztell64_file = mem_tell;
  io.zseek64_file = mem_seek;
  io.zclose_file = mem_close;
  io.zerror_file = mem_error;
  io.opaque = &mz;
  unzFile zf = unzOpen2_64("memory", &io);
  if (!zf) return empty_archive(data, size) ? hgt_zip_no_members : hgt_zip_not_zip;
  struct Closer {
    unzFile f;
    ~Closer() { unzClose(f); }
  } closer{zf};
  unz_global_info64 gi;
  if (unzGetGlobalInfo64(zf, &gi) != UNZ_OK) return hgt_zip_not_zip;
  if (gi.number_entry == 0) return hgt_zip_no_members;
  unz_file_info64 info;
  char name[512];
  if (unzGoToFirstFile(zf) != UNZ_OK ||
      unzGetCurrentFileInfo64(zf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
    say("mz_zip_reader_file_stat() failed!\n");
    return hgt_zip_stat_failed;
  }
  auto failed = [] {
    say("mz_zip_reader_extract_file_to_heap() failed!\n");
    return hgt_zip_extract_failed;
  };
  // The announced size is only a promise: the reading below stops at the cap whatever it says.
  if (info.uncompressed_size > kHgtMemberCap) return failed();
  if (unzOpenCurrentFile(zf) != UNZ_OK) return failed();
  out->clear();
  try {
    out->reserve(static_cast<size_t>(info.uncompressed_size));
    unsigned char buf[1 << 16];
    for (;;) {
      const int n = unzReadCurrentFile(zf, buf, sizeof buf);
      if (n < 0) {
        unzCloseCurrentFile(zf);
        return failed();
      }
      if (n == 0) break;
      if (out->size() + static_cast<uint64_t>(n) > kHgtMemberCap) {
        unzCloseCurrentFile(zf);
        out->clear();
        return failed();
      }
      out->insert(out->end(), buf, buf + n);
    }
  } catch (...) {
    unzCloseCurrentFile(zf);
    out->clear();
    return failed();
  }
  // A member whose data does not check out (CRC) is not used.
  if (unzCloseCurrentFile(zf) != UNZ_OK) {
    out->clear();
    return failed();
  }
  return hgt_zip_ok;
}

int OpenHgtFile() {
  const bool had_points = GetContent() == content_points;
  const bool new_terrain = isHgt == 0;
  show_surface = 1, show_triangles = 0, show_dxf = 0;
  forget_surface_analysis();
  InitMolData();
  FreeAtoms();
  ClearColor();
  SetContent(content_points);
  set_content_srtm3();
  if (!had_points || new_terrain) {
    rot_x = 70, rot_y = 0, rot_z = 0;
    UpdateAngles();
  }
  const double spacing = bin_size > 20000000 && bin_size <= 35000000 ? 30 : 90;
  zmat_nx = n_cols, zmat_delta = spacing, zmat_ny = n_rows, zmat_row_major_order = 1;
  txt_lines = 0;
  const int64_t n = static_cast<int64_t>(n_cols) * n_rows;
  if (n_cols < 1 || n_rows < 1 || n > 0x7fffffff || !AllocMoreAtoms(static_cast<int>(n))) {
    SetContent(content_none);
    return 1;
  }
  WaitPointer wait;
  // The whole grid must be in the file: two bytes a sample.
  ByteReader rd = bin_reader();
  const unsigned char* s = rd.take(static_cast<uint64_t>(2 * n));
  if (!s) return 1;
  // The stored rows run from the southern edge up: stored row k is file row n_rows - 1 - k.
  n_atoms = 0;
  for (int k = 0; k < n_rows; k++) {
    const int r = n_rows - 1 - k;
    const unsigned char* row = s + 2 * static_cast<int64_t>(r) * n_cols;
    const double y = -(r - n_rows / 2) * spacing;
    for (int c = 0; c < n_cols; c++) {
      const int16_t v = static_cast<int16_t>((row[2 * c] << 8) | row[2 * c + 1]);
      if (AddBall(100, (c - n_cols / 2) * spacing, y, v)) return 1;
      n_atoms++;
    }
  }
  // Holes take the height before them in the row, else the one below them, else 0.
  for (int k = 0; k < n_rows; k++) {
    float* z = at_r + 3 * static_cast<int64_t>(k) * n_cols + 2;
    const float* below = k > 0 ? z - 3 * static_cast<int64_t>(n_cols) : nullptr;
    for (int c = 0; c < n_cols; c++) {
      if (z[3 * c] != kVoid) continue;
      if (c > 0 && z[3 * (c - 1)] != kVoid)
        z[3 * c] = z[3 * (c - 1)];
      else if (below && below[3 * c] != kVoid)
        z[3 * c] = below[3 * c];
      else
        z[3 * c] = 0;
    }
  }
  isHgt = 1;
  if (new_terrain) colSelection = 415;
  // Under the terrain scheme the recolouring below gives the same colours: one analysis will do.
  if (colSelection != 415) Color_CURVMAX();
  isXYZ2d_mat = 0;
  isXYZ2d = check_z_matrix();
  if (isXYZ2d > 1) isXYZ2d_mat = 1;
  if (n_atoms < 2)
    SetRad(2, 1.0f);
  else
    find_radius();
  RadiusElement();
  ColorUpdate();
  SetRad(100, 70.0f);
  RadMagn = 1.0f;
  ambientterm = 0.4f;
  AutoZoom(AUTO_PERSP);
  PaintNew(0, 0, 0, 0);
  return 0;
}

void load_hgt() {
  hgt_grid_size(openfilename, bin_size, &n_cols, &n_rows);
  // The canvas has the view size: the frame is drawn at the view size whatever the grid.
  if (view_canvas()) return;
  if (bin_size > 0 && bin_content[0] == 0x1F) {
    say("0x1f\n");  // gzip-compressed tiles are not read
    bluescreen("");
    return;
  }
  if (bin_size >= 2 && bin_content[0] == 'P' && bin_content[1] == 'K') {
    std::vector<unsigned char> member;
    const hgt_zip_result z = hgt_unzip_first(bin_content, bin_size, &member);
    if (z == hgt_zip_no_members) {
      n_cols = n_rows = 1201;
    } else if (z != hgt_zip_ok) {
      bluescreen("");
      return;
    } else {
      if (member.size() != bin_size && bin_resize(member.size())) {
        say("memory error (bin)\n");
        bluescreen("");
        return;
      }
      if (!member.empty()) memcpy(bin_content, member.data(), member.size());
      if (!is_srtm30_path(openfilename)) {
        n_cols = n_rows = member.size() <= 5000000 ? 1201 : 3601;
      }
    }
  }
  if (old_render(openfilename, render_hgt)) {
    bluescreen("");
    set_content_other_image(1);
    return;
  }
  image_post(width, height, 1);
}

}  // namespace dax
