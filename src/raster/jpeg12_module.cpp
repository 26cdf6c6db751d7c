// The 12-bit JPEG codec as a module opened on first use: DCMTK's 12-bit IJG codec (and ICU,
// which DCMTK brings) load only when a 12-bit JPEG file is read or written.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmjpeg/djcparam.h>
#include <dcmtk/dcmjpeg/djdijg12.h>
#include <dcmtk/dcmjpeg/djeijg12.h>
#include <dcmtk/oflog/oflog.h>
#include <stdio.h>
#include <string.h>

#include "raster/jpeg12_module.h"

namespace dax {

namespace {

// The codec's own text when the data ends before the picture does.
const char kCodecSuspended[] = "IJG codec suspension return";

// The codec logs through DCMTK's logger: only its errors are wanted on the console.
void quiet_codec_log() {
  static bool done = false;
  if (done) return;
  done = true;
  OFLog::configure(OFLogger::ERROR_LOG_LEVEL);
}

int decode(const unsigned char* data, uint64_t size, const Jpeg12Header& h, uint16_t* out,
           char* msg, size_t cap) {
  quiet_codec_log();
  const uint64_t bytes = jpeg12_frame_samples(h) * 2;
  if (size > 0xFFFFFFFFull || bytes > 0xFFFFFFFFull || bytes == 0) {
    snprintf(msg, cap, "image too large: %d x %d", h.width, h.height);
    return 1;
  }
  DJCodecParameter param(ECC_lossyYCbCr, EDC_never, EUC_never, EPC_colorByPixel);
  DJDecompressIJG12Bit dec(param, h.space == jpeg12_ycc);
  OFCondition cond = dec.init();
  if (cond.good())
    // The codec only reads the data it is given.
    cond = dec.decode(const_cast<Uint8*>(data), static_cast<Uint32>(size),
                      reinterpret_cast<Uint8*>(out), static_cast<Uint32>(bytes), OFFalse);
  if (cond.good()) return 0;
  const char* text = cond.text();
  // A codec that waits for more data than there is: the data ended early.
  if (!text || !text[0] || strcmp(text, kCodecSuspended) == 0) text = "Premature end of input file";
  snprintf(msg, cap, "%s", text);
  return 1;
}

int encode(const uint16_t* rgb, int w, int h, int quality, std::vector<unsigned char>* out,
           char* msg, size_t cap) {
  quiet_codec_log();
  out->clear();
  if (w < 1 || h < 1 || w > 65500 || h > 65500) {
    snprintf(msg, cap, "Maximum supported image dimension is 65500 pixels");
    return 1;
  }
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  DJCodecParameter param(ECC_lossyYCbCr, EDC_never, EUC_never, EPC_colorByPixel,
                         /*predictor6WorkaroundEnable*/ OFFalse,
                         /*cornellWorkaroundEnable*/ OFFalse,
                         /*pForceSingleFragmentPerFrame*/ OFFalse, /*pOptimizeHuffman*/ OFTrue,
                         /*pSmoothingFactor*/ 5, /*pForcedBitDepth*/ 0, /*pFragmentSize*/ 0,
                         /*pCreateOffsetTable*/ OFTrue, ESS_411);
  DJCompressIJG12Bit enc(param, EJM_sequential, static_cast<Uint8>(quality));
  Uint8* bytes = nullptr;
  Uint32 length = 0;
  // The encoder only reads the samples.
  OFCondition cond = enc.encode(static_cast<Uint16>(w), static_cast<Uint16>(h), EPI_RGB, 3,
                                const_cast<Uint16*>(rgb), bytes, length);
  if (cond.good() && bytes) out->assign(bytes, bytes + length);
  delete[] bytes;
  if (cond.good() && !out->empty()) return 0;
  snprintf(msg, cap, "%s", cond.bad() && cond.text() ? cond.text() : "encoder gave no data");
  return 1;
}

const Jpeg12Module kModule = {decode, encode};

}  // namespace

}  // namespace dax

extern "C" __attribute__((visibility("default"))) const dax::Jpeg12Module* dax_jpeg12_module() {
  return &dax::kModule;
}
