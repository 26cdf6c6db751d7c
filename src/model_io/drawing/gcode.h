// NC programs (g-code and water-jet dialects) shown as tool paths: straight moves become line
// entities and circular moves arc entities of the drawing, each with its scene point and the
// number of the program line it came from. Also the plain-text and g-code sniffers.
#pragma once

namespace dax {

// Reads bin_content; the open file's name only chooses the dialect. Always 0.
int OpenNcFile(char* path);
// A hook called for every interpreted program line; it does nothing.
void scan_gcode(char* line, char* flag, int* value);
// 1 when bin_content looks like plain text, else 0.
float detect_ascii();
// 1 when bin_content looks like a g-code program, else 0.
float detect_gcode();

}  // namespace dax
