// Molecules: PDB files (also gzip-compressed), MDL molfiles and SD files, and the related text
// formats chosen by the path's ending; XYZ coordinate files.
#pragma once

#include <stdint.h>

#include <string>

namespace dax {

// Reads a molecule file into the scene. mode 0 load, 2 append (the new molecule selected, in a
// new group), 3 point list whatever the ending, 100000 + k only model k, 1 path is the text
// itself. 0 when read (also with no atoms), 1 for an unknown ending, a path over 500 characters
// or a file that cannot be opened.
int OpenMolFile(int mode, char* path, int);
// Reads an XYZ file into the scene: 0 when read, 1 when it cannot be opened or its atom count is
// outside 1..10,000,000.
int OpenXYZFile(char* path);

// The element symbols of hydrogen to lawrencium, one-letter symbols padded with a blank.
extern const char ElemNames[103][3];

// The atomic number 1..103 of an element symbol (one or two leading letters, the first upper
// case; "D" is hydrogen), or 0.
int GetOrd(const char* symbol);
// 0 when a bond between the atoms at 1-based positions a and b is 0.1 to 3 units long, else 1.
int test_bond(int a, int b);

// Why the last read shows nothing or only the start of the file, "" when all was read; OpenMolFile
// writes it (and the status line), the load entry shows it again once the view is published.
extern char mol_note[160];

// Decompressed gzip data stops at this size: a small file cannot ask for unbounded memory.
extern uint64_t mol_gzip_cap;

// The bytes of a molecule file: the open file's buffer when path names it, else the file read
// whole. false when it cannot be read.
bool mol_file_bytes(const char* path, std::string* out, const unsigned char** data, uint64_t* size);

}  // namespace dax
