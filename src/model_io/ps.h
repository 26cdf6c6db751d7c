// PostScript files. Stand-in until the PostScript entry is written.
#pragma once

namespace dax {

int OpenPsFile(char* path);

}  // namespace dax
