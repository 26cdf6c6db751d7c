#include "render3d/bonds.h"

namespace dax {

int n_bonds;

void rm_bonds() {
  n_bonds = 0;
}
void free_shapely() {}
void free_backbone() {}

void bonds_delete_point(int) {}  // no bonds are kept yet

}  // namespace dax
