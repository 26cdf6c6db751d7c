// DXF drawings and the DXF view zoom. Stand-in until the DXF reader is written.
#pragma once

namespace dax {

int OpenDxfFile(char* path);

}  // namespace dax
