// The program's Lua states: every state it makes (the start-up file's, the console's) carries the
// host functions `mysin` and `getvar`, the bit library under the name `bit32`, and a `print` (also
// the io library's `write`) that writes into the console.
#pragma once

#include <stddef.h>

struct lua_State;

namespace dax {

// A new state with Lua's default allocator and panic handler and the globals `mysin` and
// `getvar`; nullptr when it cannot be made.
lua_State* dax_lua_newstate();

// Opens the standard libraries in the order base, package, coroutine, table, io, os, string,
// math, utf8, debug, then LuaBitOp as `bit32`; replaces `print` and `io.write` by the console
// writer. Raises a Lua error (out of memory) like any library call: run it protected.
void dax_lua_openlibs(lua_State* L);

// Both of the above, with the libraries opened in protected mode; nullptr on failure.
lua_State* dax_lua_open();

// Where `print` writes: the console's text once the console exists, standard output before.
// Set by the console; text is not zero-terminated.
extern void (*lua_print_sink)(const char* text, size_t len);

// `mysin(x)`: the sine of x taken as a number (a non-number is 0).
int l_sin(lua_State* L);
// `getvar(name)`: the view's width for "xres", its height for "yres", 0 for any other name and
// for an argument that is not a string.
int l_getvar(lua_State* L);

}  // namespace dax
