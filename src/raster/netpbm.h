// Netpbm, XBM and XPM files.
#pragma once

namespace dax {

int load_pbm();
int load_pfm();
int load_pam();
int load_ppm();
int load_xbm();
int load_xpm();

}  // namespace dax
