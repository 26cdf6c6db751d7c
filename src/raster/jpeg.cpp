#include "raster/jpeg.h"

#include "app/image.h"

namespace dax {

char jpg_title[64];
char jpg_manufacturer[32];
char jpg_model[32];
char jpg_soft[64];
char jpg_date_file[32];
char jpg_date_orig[32];
char jpg_latitude[32];
char jpg_longitude[32];
int jpg_orientation = 1;
int jpg_have_orientation;
int64_t jpg_orientation_pos = -1;
int jpg_qual = 80;

void jpg_clear_metadata() {
  jpg_title[0] = jpg_manufacturer[0] = jpg_model[0] = jpg_soft[0] = 0;
  jpg_date_file[0] = jpg_date_orig[0] = jpg_latitude[0] = jpg_longitude[0] = 0;
  jpg_orientation = 1;
  jpg_have_orientation = 0;
  jpg_orientation_pos = -1;
}

// Not written yet: the file shows "unsupported file format.".
int load_jpg(char, uint64_t, unsigned char*, uint64_t, int) {
  err_unsupported_fileformat();
  return 1;
}

int load_jpg12(int) {
  err_unsupported_fileformat();
  return 1;
}

}  // namespace dax
