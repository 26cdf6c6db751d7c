// 12-bit JPEG data: what the markers say (read here), the frame decoded and RGB pictures encoded
// through DCMTK's 12-bit IJG codec.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace dax {

// The colour space of the coded components, by the JFIF and Adobe conventions.
enum Jpeg12Space { jpeg12_grey, jpeg12_ycc, jpeg12_rgb, jpeg12_cmyk, jpeg12_ycck, jpeg12_other };

struct Jpeg12Header {
  int width = 0, height = 0;  // from the frame header
  int components = 0;
  int precision = 0;           // bits a sample
  int marker = 0;              // the start-of-frame marker: the coding process
  int h[10] = {}, v[10] = {};  // the first ten components' sampling factors
  uint64_t scan_at = 0;        // where the data of the first scan begins
  Jpeg12Space space = jpeg12_other;
  bool adobe = false;  // an Adobe APP14 segment came before the scan
  bool fax = false;    // an APP1 "G3FAX" segment (the samples are CIELab)
  // The embedded ICC profile, its chunks joined in order; empty when there is none or its
  // chunks do not make a whole.
  std::vector<unsigned char> icc;
};

// Reads the markers of the JPEG data up to the first scan. 0 when a frame header was found;
// otherwise 1 with a message in msg (cap bytes). Reads nothing outside the data.
int jpeg12_read_header(const unsigned char* data, uint64_t size, Jpeg12Header* h, char* msg,
                       size_t cap);

// The coding processes the codec never decodes, told from the frame header alone: arithmetic
// coding (SOF9 to SOF11) and the differential frames of a hierarchical file (SOF5 to SOF7, SOF13
// to SOF15). 1 with the codec's own message in msg for those; else 0. The codec refuses a
// differential frame at its marker, before it looks at the frame, and arithmetic coding once the
// frame is read: jpeg12_differential tells the first, jpeg12_arithmetic the second.
int jpeg12_differential(const Jpeg12Header& h, char* msg, size_t cap);
int jpeg12_arithmetic(const Jpeg12Header& h, char* msg, size_t cap);

// Samples of the frame a decode delivers: width x height x components.
inline uint64_t jpeg12_frame_samples(const Jpeg12Header& h) {
  return static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height) *
         static_cast<uint64_t>(h.components);
}

// Decodes the frame into out (jpeg12_frame_samples(h) samples, 0..4095, pixel by pixel, rows from
// the top) in the coded colour space, without conversion. 0 on success; otherwise 1 with the
// codec's message in msg.
int jpeg12_decode(const unsigned char* data, uint64_t size, const Jpeg12Header& h, uint16_t* out,
                  char* msg, size_t cap);

// Encodes w x h RGB samples (0..4095, pixel by pixel, rows from the top) as a 12-bit JPEG at the
// given quality: YCbCr with the chroma halved both ways, smoothing factor 5, optimised Huffman
// tables. 0 with the file's bytes in out; otherwise 1 with a message in msg.
int jpeg12_encode(const uint16_t* rgb, int w, int h, int quality, std::vector<unsigned char>* out,
                  char* msg, size_t cap);

}  // namespace dax
