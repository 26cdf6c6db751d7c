// The Lua start-up file beside the executable.
#pragma once

namespace dax {

extern int
    glob_lang;  // interface language code (1 deu, 2 fra, 3 ita, 4 chi, 5 ara); set by load_lua

// Runs the start-up file at path; each output is left as preset when the file does not give it.
void load_lua(const char* path, int* width, int* height, int* sidebar, int* statusbar);

}  // namespace dax
