#include "raster/jpeg_color.h"

#include <lcms2.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/filebuf.h"
#include "core/image.h"
#include "core/settings.h"
#include "core/terminal.h"
#include "platform/platform.h"
#include "raster/jpeg_lib.h"

namespace dax {

namespace {

const char* util_name = "jpgicc";  // the name in colour-management messages
bool have_init_utils;              // the log handler is installed

void log_handler(cmsContext, cmsUInt32Number, const char* text) {
  say_to(stderr, "[%s]: %s\n", util_name, text);
}

// A profile or colour space the program cannot use: one line on standard error; the caller
// leaves the picture unconverted.
void fatal_line(const char* fmt, ...) {
  say_to(stderr, "[%s fatal error]: ", util_name);
  va_list ap;
  va_start(ap, fmt);
  vsay_to(stderr, fmt, ap);
  va_end(ap);
  say_text(stderr, "\n", 1);
  fflush(stderr);
}

// What the second reading of the file's markers found.
struct IccSource {
  int space;        // lcms2 pixel type of the input (PT_RGB, PT_GRAY, PT_CMYK, PT_Lab)
  int inverted;     // CMYK with an Adobe marker: stored inverted
  int usable;       // 0 when the colour space is one the program does not convert
  JOCTET* profile;  // the joined profile (malloc), or null
  unsigned int length;
};

// The second decompress object and the profile it joined, owned by the call of
// jpeg_icc_convert: the function that calls setjmp fills it, release (run by the destructor)
// frees what a library error left behind.
struct IccRead {
  jpeg_decompress_struct ci;
  JpegError err;
  JOCTET* bytes = nullptr;  // the profile while it is being joined (malloc)

  IccRead() {
    // A zeroed library object is one the library's destroy call passes over.
    memset(&ci, 0, sizeof ci);
    memset(&err, 0, sizeof err);
  }
  ~IccRead() { release(); }
  IccRead(const IccRead&) = delete;
  IccRead& operator=(const IccRead&) = delete;

  void release() {
    free(bytes);
    bytes = nullptr;
    jpeg_destroy_decompress(&ci);
  }
};

// Reads the markers of the whole file buffer a second time: the input colour space and the
// embedded profile. Returns 0, or 2 after a library error (the message in r->err.message). Holds
// no objects with destructors (library errors arrive by longjmp).
int read_icc_source(IccRead* r, IccSource* out) {
  memset(out, 0, sizeof *out);
  if (setjmp(r->err.env)) return 2;
  jpeg_decompress_struct& icc_ci = r->ci;
  jpeg_error_setup(&icc_ci, &r->err);
  jpeg_create_decompress(&icc_ci);
  jpeg_mem_src(&icc_ci, bin_content, static_cast<unsigned long>(bin_size));
  for (int m = 0; m < 16; m++) jpeg_save_markers(&icc_ci, JPEG_APP0 + m, 0xFFFF);
  jpeg_read_header(&icc_ci, FALSE);

  int fax = 0;
  for (jpeg_saved_marker_ptr p = icc_ci.marker_list; p; p = p->next)
    if (p->marker == JPEG_APP0 + 1 && p->data_length >= 6 && memcmp(p->data, "G3FAX", 5) == 0)
      fax = 1;
  out->usable = 1;
  if (fax) {
    out->space = PT_Lab;
  } else {
    switch (icc_ci.jpeg_color_space) {
      case JCS_GRAYSCALE:
        out->space = PT_GRAY;
        break;
      case JCS_RGB:
      case JCS_YCbCr:
        out->space = PT_RGB;
        break;
      case JCS_CMYK:
      case JCS_YCCK:
        out->space = PT_CMYK;
        out->inverted = icc_ci.saw_Adobe_marker ? 1 : 0;
        break;
      default:
        fatal_line("Unsupported color space (0x%x)",
                   static_cast<unsigned>(icc_ci.jpeg_color_space));
        out->usable = 0;
        break;
    }
  }
  if (out->usable) {
    unsigned int len = 0;
    if (jpeg_read_icc_profile(&icc_ci, &r->bytes, &len)) {
      out->profile = r->bytes;
      out->length = len;
      r->bytes = nullptr;
    }
  }
  jpeg_destroy_decompress(&icc_ci);
  return 0;
}

// Channels of an lcms2 pixel type among those the transform may produce; 0 for others.
int output_channels(int pt) {
  switch (pt) {
    case PT_GRAY:
      return 1;
    case PT_RGB:
      return 3;
    case PT_CMYK:
      return 4;
    default:
      return 0;
  }
}

// Converts the picture's rows through xf: every sample is handed over rounded down and rounded
// up, and the two results are interpolated by the fraction. Rows are split into bands; bands
// write disjoint rows.
void convert_rows(cmsHTRANSFORM xf, int xres, int yres, double scale) {
  const int n = num_proc();
  const float fscale = static_cast<float>(scale);
  split_work(n, [&](int part) {
    const int y0 = static_cast<int>(static_cast<uint64_t>(part) * yres / n);
    const int y1 = static_cast<int>(static_cast<uint64_t>(part + 1) * yres / n);
    const size_t m = static_cast<size_t>(xres) * 3;
    std::vector<unsigned char> down(m), up(m), down_out(m), up_out(m);
    std::vector<float> frac(m);
    for (int y = y0; y < y1; y++) {
      float* px = img_content + array4(xres, y, 0);
      for (int x = 0; x < xres; x++) {
        for (int k = 0; k < 3; k++) {
          const size_t j = 3 * static_cast<size_t>(x) + k;
          float t = px[4 * x + k] * fscale;
          int a = t > 0 ? (t < 255 ? static_cast<int>(t) : 255) : 0;
          float f = t - a;
          if (!(f > 0)) f = 0;  // also NaN
          if (f > 1) f = 1;
          down[j] = static_cast<unsigned char>(a);
          up[j] = static_cast<unsigned char>(f > 0 && a < 255 ? a + 1 : a);
          frac[j] = f;
        }
      }
      cmsDoTransform(xf, down.data(), down_out.data(), xres);
      cmsDoTransform(xf, up.data(), up_out.data(), xres);
      for (int x = 0; x < xres; x++) {
        for (int k = 0; k < 3; k++) {
          const size_t j = 3 * static_cast<size_t>(x) + k;
          const double f = frac[j];
          px[4 * x + k] = static_cast<float>((down_out[j] * (1.0 - f) + up_out[j] * f) / 255.0);
        }
      }
    }
  });
}

// The conversion by a profile read from the file (src.profile stays the caller's).
int convert_from(int xres, int yres, int components, double scale, const IccSource& src);

}  // namespace

void jpeg_color_init() {
  if (have_init_utils) return;
  have_init_utils = true;
  cmsSetLogErrorHandler(log_handler);
}

int jpeg_icc_convert(int xres, int yres, int components, double scale) {
  if (!bin_content || bin_size == 0 || xres < 1 || yres < 1) return 0;
  IccSource src;
  {
    IccRead r;
    if (read_icc_source(&r, &src) != 0) {
      r.release();
      bluescreen(r.err.message);
      return 2;
    }
  }
  const int r = convert_from(xres, yres, components, scale, src);
  free(src.profile);
  return r;
}

int jpeg_icc_convert_profile(int xres, int yres, int components, double scale, bool lab,
                             const unsigned char* profile, unsigned int length) {
  if (xres < 1 || yres < 1) return 0;
  IccSource src;
  memset(&src, 0, sizeof src);
  src.space = lab ? PT_Lab : PT_RGB;
  src.usable = 1;
  src.profile = const_cast<JOCTET*>(profile);
  src.length = length;
  return convert_from(xres, yres, components, scale, src);
}

namespace {

// The conversion by a profile read from the file (src.profile stays the caller's).
int convert_from(int xres, int yres, int components, double scale, const IccSource& src) {
  cmsSetAdaptationState(0);
  if (!src.usable || !src.profile) return 0;

  cmsHPROFILE in = cmsOpenProfileFromMem(src.profile, src.length);
  cmsHPROFILE out = cmsCreate_sRGBProfile();
  cmsHTRANSFORM xf = nullptr;
  if (!in) {
    fatal_line("Input profile couldn't be read.");
  } else if (!out) {
    fatal_line("Output profile couldn't be read.");
  } else if (cmsGetColorSpace(in) != _cmsICCcolorSpace(src.space)) {
    fatal_line("Input profile is not operating in proper color space");
  } else {
    const int out_space = _cmsLCMScolorSpace(cmsGetColorSpace(out));
    const int out_channels = output_channels(out_space);
    if (out_channels == 0) {
      fatal_line("Unsupported output color space");
    } else if (components != 3 || out_channels != 3) {
      // Samples are handed over channel by channel: only three in and three out correspond.
      fatal_line("Unsupported color space (%d components)", components);
    } else {
      const cmsUInt32Number in_fmt = COLORSPACE_SH(src.space) | CHANNELS_SH(components) |
                                     BYTES_SH(1) | (src.inverted ? FLAVOR_SH(1) : 0);
      const cmsUInt32Number out_fmt =
          COLORSPACE_SH(out_space) | CHANNELS_SH(out_channels) | BYTES_SH(1);
      xf = cmsCreateProofingTransform(in, in_fmt, out, out_fmt, nullptr, 0, 0, 0);
      if (!xf) fatal_line("Cannot transform by using the profiles");
    }
  }
  if (xf) {
    convert_rows(xf, xres, yres, scale);
    cmsDeleteTransform(xf);
  }
  if (in) cmsCloseProfile(in);
  if (out) cmsCloseProfile(out);
  return 0;
}

}  // namespace

}  // namespace dax
