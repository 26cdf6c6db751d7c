#include "app/open.h"

#include "app/image.h"

namespace dax {

char openfilename[kPathMax];
int n_img;
int current_subimage;

// Until the reader dispatch is written every file ends on the error screen.
double do_open(int reset, int render, int refresh) {
  err_unsupported_fileformat();
  return 0;
}

}  // namespace dax
