// Text point clouds (PTS, PTX, PCD, STEP points). Stand-in until their readers are written.
#pragma once

namespace dax {

int OpenStpFile(char* path);
int OpenPcdFile(char* path);
int OpenPtsFile(char* path);
int OpenPtxFile(char* path);

}  // namespace dax
