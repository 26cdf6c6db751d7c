// Text point clouds: PTS, PTX, the ASCII form of PCD, and the CARTESIAN_POINT entities of STEP
// files. Each reads the open file (bin_content) line by line; 0 after a load, 1 when refused.
#pragma once

namespace dax {

int OpenStpFile(char* path);
int OpenPcdFile(char* path);
int OpenPtsFile(char* path);
int OpenPtxFile(char* path);

// The factor of PTS colours: the diffuse and ambient defaults of the lighting,
// (Kd 0.66 + ambient) / (ambient + Kd).
extern const float phong_factor;

}  // namespace dax
