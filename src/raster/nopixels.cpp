// Kinds the viewer recognises but draws nothing of: DICOM and DirectX x files are checked and
// reported on the error screen; lgo files only take their content kind.
#include "raster/nopixels.h"

#include <stdio.h>
#include <string.h>

#include "core/bytes.h"
#include "core/filebuf.h"
#include "core/image.h"
#include "core/load_result.h"
#include "core/terminal.h"

namespace dax {

int load_dcm() {
  if (bin_size < 132) {
    bluescreen("dicom: no preamble");
    return load_loaded;
  }
  for (int i = 0; i < 128; i++)
    if (bin_content[i]) {
      bluescreen("dicon: no prefix");
      return load_loaded;
    }
  if (memcmp(bin_content + 128, "DICM", 4) == 0) {
    ByteReader r = bin_reader(132);
    const int group = r.u16le();
    const int element = r.u16le();
    say("group: %d\n", group);
    say("element: %d\n", element);
    bluescreen("dcm err");
    return load_loaded;
  }
  bluescreen("dicom: no prefix");
  return load_loaded;
}

int load_x(int) {
  if (bin_size >= 50) {
    if (memcmp(bin_content, "xof ", 4) != 0) {
      bluescreen("improper magic code (xof ).");
      return load_loaded;
    }
    auto two = [](int at) { return (bin_content[at] - '0') * 10 + (bin_content[at + 1] - '0'); };
    say("version %02d.%02d\n", two(4), two(6));
    if (memcmp(bin_content + 8, "bin ", 4) == 0) {
      say("binary\n");
      if (memcmp(bin_content + 12, "0032", 4) == 0) say("32bit\n");
    }
  }
  err_unsupported_fileformat();
  return load_loaded;
}

int load_lgo(char) {
  return load_loaded;
}

}  // namespace dax
