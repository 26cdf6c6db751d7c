// PCX, CUT, GEM IMG, MacPaint and BinHex files.
#pragma once

namespace dax {

int load_pcx();
int load_cut();
int load_gem();
int load_mac();
int load_hqx();

}  // namespace dax
