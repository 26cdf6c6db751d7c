// Lens-surface files: surfaces given as grids of sag values in "SURFMT=1;" blocks, one chosen
// block read as a height grid and refined by bicubic splines.
#pragma once

#include <string>

namespace dax {

extern double sdf_width, sdf_height;  // physical size from the block's header; the reader
extern int txt_lines;                 // lines seen in the current reading; the readers

// Consumes one line of the file with the line state (-1 looking for the chosen block's header,
// r >= 0 the next row, -9 lines no longer used) and returns the new state.
int handle_sdf_line(const std::string& line, int state);

// Replaces the grid in the point store by its bicubic refinement: factor - 1 new nodes between
// neighbouring nodes in each direction (2..4 is the supported range).
void cb_bicubic_sdf(int factor);

}  // namespace dax
