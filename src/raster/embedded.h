// The JPEG inside EPS, PDF and XPS files.
#pragma once

namespace dax {

int load_pdf();
int load_eps();
int load_xps();

}  // namespace dax
