#include "app/open.h"

#include "app/content.h"
#include "app/image.h"

namespace dax {

char openfilename[kPathMax];
int n_img;
int current_subimage;
int is_rendered;
int busy;
double loading_time;

// Until the reader dispatch is written every file ends on the error screen.
double do_open(int reset, int render, int refresh) {
  set_content_other_image(1);
  err_unsupported_fileformat();
  return 0;
}

int do_interpret(int reset, int render) {
  err_unsupported_fileformat();
  return 1;
}

}  // namespace dax
