// Glue between the JPEG readers and libjpeg: the error manager that brings library errors back to
// the reader (by longjmp) and shows them on the error screen.
#pragma once

#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>

#include <jerror.h>
#include <jpeglib.h>

namespace dax {

// The text the library gives for data of 12-bit precision: the 8-bit reader hands such data over.
extern const char kJpegPrecision12[];

struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf env;                    // where a library error jumps back to
  char message[JMSG_LENGTH_MAX];  // the library's text of the last error
};

// Installs the error manager on a decompress object (before jpeg_create_decompress). A library
// error formats its message into err->message, destroys the object and jumps back to err->env:
// with 12 when the message is kJpegPrecision12, else with 2. The reader then shows the message on
// the error screen, once its workers have stopped. Warnings are printed as "warning(%d): %s\n",
// within the bound core/terminal.h sets an open; trace messages are ignored. The function that
// calls setjmp on env must hold no objects with destructors.
void jpeg_error_setup(jpeg_decompress_struct* ci, JpegError* err);

// What a frame header tells of the coded data: enough to know the least a picture of its size
// costs.
constexpr int kJpegMaxComponents = 10;
struct JpegFrame {
  int width = 0, height = 0;
  int components = 0;  // the first kJpegMaxComponents are looked at
  int h[kJpegMaxComponents] = {}, v[kJpegMaxComponents] = {};  // sampling factors
  bool progressive = false;
  bool arithmetic = false;
  bool lossless = false;
};

// The frame libjpeg has read (after jpeg_read_header).
JpegFrame jpeg_frame_of(const jpeg_decompress_struct& ci);

// What libjpeg keeps of a picture coded in several scans (progressive ones among them) until its
// last scan is read: the coefficients of every block; 0 for a single scan. After jpeg_read_header.
uint64_t jpeg_coefficient_bytes(jpeg_decompress_struct* ci);

// True when the picture the frame claims is larger than scan_bytes (the data from the first scan
// on) could code. A Huffman-coded block costs at least two bits in a sequential scan (the codes
// of its DC difference and of its end of block, or of its last coefficient), and at least one in
// the first DC scan a progressive file has for every component (its end-of-band runs let the
// later scans pass over thousands of blocks a code); a lossless sample costs a code of at least
// one bit. Pictures up to kDataCheckFloor pixels are always taken. Arithmetic coding has no least
// cost worth the name: its adaptive coder spends a small fraction of a bit on a block it can
// foretell (cjpeg codes a flat 20000 x 20000 picture in 189 bytes, a 10000 x 10000 ramp at
// quality 50 in about 100 KB), so arithmetic-coded pictures, like the differential frames of a
// hierarchical file, are never refused here: memory alone bounds them.
bool jpeg_frame_exceeds_data(const JpegFrame& f, uint64_t scan_bytes);

}  // namespace dax
