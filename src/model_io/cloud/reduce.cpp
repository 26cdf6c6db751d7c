/*
 * Halves a loaded cloud in place on request, and resizes blocks for the growable lists.
 */
#include "model_io/cloud/reduce.h"

#include <stdlib.h>

#include "core/display.h"
#include "core/image.h"
#include "core/openfile.h"
#include "model_io/model_io.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"

namespace dax {

void* reallocate(void* ptr, size_t, size_t new_size) {
  if (new_size == 0) {
    free(ptr);
    return nullptr;
  }
  return realloc(ptr, new_size);
}

void reduce_points() {
  const int n = n_atoms;
  if (n > 2) {
    const bool groups = have_groups && group;
    // Point i moves to i/2, which is below every source still to be read, so no copy overwrites
    // one; point 0 stays where it is. With 5 points, 2 and 4 move to 1 and 2, and the new count of
    // 2 keeps points 0 and 2.
    for (int i = 2; i < n; i += 2) {
      const int d = i / 2;
      at[d] = at[i];
      at_x[d] = at_x[i];
      at_yr[d] = at_yr[i];
      at_r[3 * d] = at_r[3 * i];
      at_r[3 * d + 1] = at_r[3 * i + 1];
      at_r[3 * d + 2] = at_r[3 * i + 2];
      at_col[d] = at_col[i];
      at_rad[d] = at_rad[i];
      if (groups) set_group(d, get_group(i));
    }
  }
  n_atoms = n / 2;
  AllocMoreAtoms(n / 2);
}

void cb_reduce_pts(Fl_Widget*, void*) {
  // Not while a reader fills the cloud (it lets events run to draw its progress).
  BusyGuard guard;
  if (!guard.ok) return;
  reduce_points();
  PaintNew(0, 0, 0, 0);
  image_post(width, height, 1);
  upd_rgb(1);
}

}  // namespace dax
