#include "raster/jpeg_reduced.h"

#include <math.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jerror.h>
#include <jpeglib.h>

#include "core/bytes.h"
#include "core/zoom.h"
#include "platform/memory.h"
#include "raster/exif.h"
#include "raster/jpeg.h"
#include "raster/jpeg_lib.h"

namespace dax {

namespace {

// The largest copy decoded (pixels): well above any screen.
const int64_t kMaxCopyPixels = int64_t(1) << 26;

// Library errors come back here by longjmp; warnings and traces are dropped, since the full
// decode that follows reports what it finds itself.
struct QuietError {
  jpeg_error_mgr pub;  // first: the library's pointer to it is a pointer to the whole
  jmp_buf env;
};

void quiet_exit(j_common_ptr ci) {
  longjmp(reinterpret_cast<QuietError*>(ci->err)->env, 1);
}

void quiet_message(j_common_ptr, int) {}

// The state of one decode. The function that calls setjmp touches only its plain data; the
// destructor frees the library object and the rows at every exit.
struct Decoder {
  jpeg_decompress_struct ci;
  QuietError err;
  unsigned char* rows = nullptr;  // the decoded copy as stored in the file (malloc)
  int w = 0, h = 0, samples = 0;  // its size and samples a pixel
  int orientation = 1;

  Decoder() {
    memset(&ci, 0, sizeof ci);
    memset(&err, 0, sizeof err);
  }
  ~Decoder() {
    free(rows);
    jpeg_destroy_decompress(&ci);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
};

// The smallest scale n / 8 at which a picture of fw x fh stored pixels covers cw x ch.
int cover_scale(int fw, int fh, int cw, int ch) {
  for (int n = 1; n < 8; n++) {
    int64_t sw = (int64_t(fw) * n + 7) / 8, sh = (int64_t(fh) * n + 7) / 8;
    if (sw >= cw && sh >= ch) return n;
  }
  return 8;
}

bool decode(Decoder* d, const unsigned char* data, uint64_t size,
            const std::function<bool(int*, int*)>& view_size, int* full_w, int* full_h) {
  jpeg_decompress_struct& ci = d->ci;
  if (setjmp(d->err.env)) return false;
  ci.err = jpeg_std_error(&d->err.pub);
  d->err.pub.error_exit = quiet_exit;
  d->err.pub.emit_message = quiet_message;
  jpeg_create_decompress(&ci);
  jpeg_mem_src(&ci, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&ci, TRUE) != JPEG_HEADER_OK) return false;
  if (ci.data_precision != 8) return false;
  if (ci.num_components == 3) {
    ci.out_color_space = JCS_RGB;
  } else if (ci.num_components == 1) {
    ci.out_color_space = JCS_GRAYSCALE;
  } else {
    return false;
  }
  const int fw = static_cast<int>(ci.image_width), fh = static_cast<int>(ci.image_height);
  // The same rules as the full reader: a header that claims far more pixels than its data could
  // code gets no copy, nor does a picture whose image and coefficients (data of several scans)
  // the memory cannot hold, which the full reader refuses; arithmetic-coded pictures are bounded
  // by that alone.
  if (jpeg_frame_exceeds_data(jpeg_frame_of(ci), ci.src->bytes_in_buffer)) return false;
  if (!memory_fits(static_cast<uint64_t>(fw) * static_cast<uint64_t>(fh) * 16 +
                   jpeg_coefficient_bytes(&ci)))
    return false;
  const bool turned = d->orientation >= 5;
  const int sw = turned ? fh : fw, sh = turned ? fw : fh;
  int vw = 0, vh = 0;
  if (!view_size(&vw, &vh)) return false;
  int cw, ch;
  reduced_fit_size(sw, sh, vw, vh, &cw, &ch);
  if (cw < 1 || ch < 1 || int64_t(cw) * 2 > sw || int64_t(ch) * 2 > sh) return false;
  ci.scale_num =
      static_cast<unsigned>(turned ? cover_scale(fw, fh, ch, cw) : cover_scale(fw, fh, cw, ch));
  ci.scale_denom = 8;
  ci.do_fancy_upsampling = FALSE;
  jpeg_calc_output_dimensions(&ci);
  d->w = static_cast<int>(ci.output_width), d->h = static_cast<int>(ci.output_height);
  d->samples = ci.output_components;
  if (d->w < 1 || d->h < 1 || int64_t(d->w) * d->h > kMaxCopyPixels) return false;
  if (d->samples != (ci.num_components == 1 ? 1 : 3)) return false;
  const size_t stride = static_cast<size_t>(d->w) * d->samples;
  d->rows = static_cast<unsigned char*>(malloc(stride * static_cast<size_t>(d->h)));
  if (!d->rows) return false;
  if (!jpeg_start_decompress(&ci)) return false;
  if (static_cast<int>(ci.output_width) != d->w || static_cast<int>(ci.output_height) != d->h)
    return false;
  while (ci.output_scanline < ci.output_height) {
    JSAMPROW row = d->rows + static_cast<size_t>(ci.output_scanline) * stride;
    if (jpeg_read_scanlines(&ci, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(&ci);
  *full_w = sw, *full_h = sh;
  return true;
}

}  // namespace

void reduced_fit_size(int w, int h, int vw, int vh, int* fw, int* fh) {
  *fw = *fh = 0;
  if (w < 1 || h < 1 || vw < 1 || vh < 1) return;
  int m, r, s;
  if (zoom2magn(find_best_zoom(w, h, vw, vh), &m, &r, &s) || s > 0 || r <= m) return;
  *fw = static_cast<int>(int64_t(w) * m / r);
  *fh = static_cast<int>(int64_t(h) * m / r);
}

bool jpeg_decode_reduced(const unsigned char* data, uint64_t size,
                         const std::function<bool(int*, int*)>& view_size, ReducedPicture* out) {
  *out = ReducedPicture();
  ByteReader in(data, size);
  if (size < 4 || size > 0xffffffffu || in.u16be() != 0xFFD8) return false;
  JpegWalk walk;
  jpeg_marker_walk(data, size, &walk, false);
  if (walk.double_rows || walk.double_columns) return false;
  Decoder d;
  d.orientation = walk.orientation >= 1 && walk.orientation <= 8 ? walk.orientation : 1;
  int full_w = 0, full_h = 0;
  if (!decode(&d, data, size, view_size, &full_w, &full_h)) return false;

  const bool turned = d.orientation >= 5;
  const int w = turned ? d.h : d.w, h = turned ? d.w : d.h;
  out->rgb.resize(static_cast<size_t>(w) * h * 3);
  // Each decoded row goes where the full reader stores it, turned by the orientation.
  const int n = d.samples;
  for (int v = 0; v < d.h; v++) {
    int64_t base, step;
    jpeg_row_destination(d.orientation, d.w, d.h, w, h, v, &base, &step);
    const unsigned char* p = d.rows + static_cast<size_t>(v) * d.w * n;
    for (int u = 0; u < d.w; u++, p += n) {
      unsigned char* q = out->rgb.data() + (base + u * step) / 4 * 3;
      q[0] = p[0], q[1] = p[n == 1 ? 0 : 1], q[2] = p[n == 1 ? 0 : 2];
    }
  }
  out->full_w = full_w, out->full_h = full_h;
  out->w = w, out->h = h;
  return true;
}

void reduced_resample(const ReducedPicture& p, int fw, int fh, unsigned char* dst, int64_t stride) {
  if (fw < 1 || fh < 1 || p.w < 1 || p.h < 1) return;
  // Each target pixel averages the copy's pixels of its cell (at least one), in squared values
  // as the view's own reduction does.
  float sq[256];
  for (int i = 0; i < 256; i++) sq[i] = static_cast<float>(i * i);
  std::vector<int> x0(fw + 1), y0(fh + 1);
  for (int x = 0; x <= fw; x++) x0[x] = static_cast<int>(int64_t(x) * p.w / fw);
  for (int y = 0; y <= fh; y++) y0[y] = static_cast<int>(int64_t(y) * p.h / fh);
  for (int y = 0; y < fh; y++) {
    int ya = y0[y], yb = y0[y + 1] > ya ? y0[y + 1] : ya + 1;
    unsigned char* out = dst + y * stride;
    for (int x = 0; x < fw; x++, out += 3) {
      int xa = x0[x], xb = x0[x + 1] > xa ? x0[x + 1] : xa + 1;
      float s[3] = {0, 0, 0};
      for (int v = ya; v < yb; v++) {
        const unsigned char* c = p.rgb.data() + (static_cast<size_t>(v) * p.w + xa) * 3;
        for (int u = xa; u < xb; u++, c += 3) s[0] += sq[c[0]], s[1] += sq[c[1]], s[2] += sq[c[2]];
      }
      const float k = 1.0f / static_cast<float>((yb - ya) * (xb - xa));
      for (int i = 0; i < 3; i++) out[i] = static_cast<unsigned char>(sqrtf(s[i] * k) + 0.5f);
    }
  }
}

}  // namespace dax
