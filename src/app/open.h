// Opening a file: the open file's name, its pictures, and the reader dispatch.
#pragma once

namespace dax {

constexpr int kPathMax = 4096;  // the longest path the program holds, terminator included

extern char
    openfilename[kPathMax];   // path of the open file; set by the entry points, emptied by Close
extern int n_img;             // pictures of the open file; set by the dispatch
extern int current_subimage;  // picture shown, from 0; set by the dispatch, page keys, animation

// Opens openfilename; returns the seconds taken (0 on failure).
double do_open(int reset, int render, int refresh);

}  // namespace dax
