#include "core/openfile.h"

namespace dax {

char openfilename[kPathMax];
int n_img;
int current_subimage;
int is_rendered;
int foreign_picture;
int busy;
double loading_time;
int load_result;

}  // namespace dax
