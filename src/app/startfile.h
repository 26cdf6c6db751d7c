// The Lua start-up file beside the executable.
#pragma once

#include <stddef.h>

struct lua_State;

namespace dax {

extern int
    glob_lang;  // interface language code (1 deu, 2 fra, 3 ita, 4 chi, 5 ara); set by load_lua

// Runs the start-up file at path in a state of its own, then reads the globals `language`,
// `statusbar`, `sidebar`, `width` and `height`; each int output is left as preset when its global
// is absent or not a number. A missing file, a load error or a run error prints "file not found"
// and sets nothing.
void load_lua(const char* path, int* width, int* height, int* sidebar, int* statusbar);

// The language code of a name of n bytes, compared without regard to the case of A..Z; 0 for a
// name that is not one of the five.
int language_code(const char* name, size_t n);

// The Lua value at idx as an int truncated toward zero, when Lua takes it as a number (a number,
// or a string convertible to one) and the number fits an int; else *out stays and false.
bool lua_value_to_int(lua_State* L, int idx, int* out);

}  // namespace dax
