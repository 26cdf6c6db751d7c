// G-code programs and the text sniffers. Stand-in until the g-code reader is written.
#pragma once

namespace dax {

int OpenNcFile(char* path);
// Likelihood 0..1 that the open file is g-code.
double detect_gcode();

}  // namespace dax
