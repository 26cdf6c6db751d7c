// Molecules (PDB, MDL mol, SD files) and XYZ files. Stand-in until the molecule reader is
// written.
#pragma once

namespace dax {

int OpenMolFile(int mode, char* path, int keep);
int OpenXYZFile(char* path);

}  // namespace dax
