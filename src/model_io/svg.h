// SVG drawings and their view. Stand-in until the SVG parser and view are written.
#pragma once

namespace dax {

int OpenSvgFile(char* path);

}  // namespace dax
