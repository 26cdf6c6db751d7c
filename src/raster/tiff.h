// TIFF and BigTIFF files, page by page.
#pragma once

namespace dax {

int load_tif(int page);

}  // namespace dax
