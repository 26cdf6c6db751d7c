// Bonds and molecular structure. Stand-in until the molecule display is written: no bonds exist.
#pragma once

namespace dax {

extern int n_bonds;  // bonds stored; the bond builders, InitMolData

void rm_bonds();
void free_shapely();
void free_backbone();

}  // namespace dax
