#include "render3d/palette.h"

#include "render3d/scene.h"

namespace dax {

float CMap_f[kCMapSize][3];
int startElem = 15;
int startSpec = 119;
float RadMagn = 1.0f;
int mol_disp;
int UseBall = 1;
int UseStick;

void InitColorMap() {
  startElem = 15;
  startSpec = 119;
  CMap_f[startSpec][0] = 240 * 0.004f;
  CMap_f[startSpec][1] = 255 * 0.004f;
  CMap_f[startSpec][2] = 0;
}

void ClearColor() {}

float GetRad(int) {
  return 1.0f;
}

void RadiusElement() {
  for (int i = 0; i < n_atoms; i++) at[i].rad = GetRad(at_col[i]) * RadMagn;
}

void RadiusBallStick() {
  for (int i = 0; i < n_atoms; i++) at[i].rad = GetRad(at_col[i]) * RadMagn;
}

}  // namespace dax
