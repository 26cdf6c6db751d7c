#include "app/lua_state.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <lua.hpp>

#include "core/display.h"

extern "C" {
#include <lua-bitop.h>
}

namespace dax {

namespace {

void stdout_sink(const char* text, size_t len) {
  fwrite(text, 1, len, stdout);
}

bool lua_string_is(lua_State* L, int idx, const char* name) {
  size_t n = 0;
  const char* s = lua_tolstring(L, idx, &n);
  return n == strlen(name) && memcmp(s, name, n) == 0;
}

// Lua's print with the console as its output: each argument through the global `tostring`,
// separated by tabs, a line feed at the end. No C++ object with a destructor may live here: Lua
// errors unwind with longjmp.
int l_print(lua_State* L) {
  int n = lua_gettop(L);
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; i++) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    if (s == nullptr) return luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1) lua_print_sink("\t", 1);
    lua_print_sink(s, len);
    lua_pop(L, 1);
  }
  lua_print_sink("\n", 1);
  fflush(stdout);
  return 0;
}

int register_host_functions(lua_State* L) {
  lua_register(L, "mysin", l_sin);
  lua_register(L, "getvar", l_getvar);
  return 0;
}

int open_libs_protected(lua_State* L) {
  dax_lua_openlibs(L);
  return 0;
}

}  // namespace

void (*lua_print_sink)(const char* text, size_t len) = stdout_sink;

int l_sin(lua_State* L) {
  lua_pushnumber(L, sin(lua_tonumberx(L, 1, nullptr)));
  return 1;
}

int l_getvar(lua_State* L) {
  int v = 0;
  if (lua_type(L, 1) == LUA_TSTRING) {
    if (lua_string_is(L, 1, "xres"))
      v = width;
    else if (lua_string_is(L, 1, "yres"))
      v = height;
  }
  lua_pushinteger(L, v);
  return 1;
}

lua_State* dax_lua_newstate() {
  lua_State* L = luaL_newstate();
  if (L == nullptr) return nullptr;
  lua_pushcfunction(L, register_host_functions);
  if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
    lua_close(L);
    return nullptr;
  }
  return L;
}

void dax_lua_openlibs(lua_State* L) {
  static const luaL_Reg libs[] = {
      {"_G", luaopen_base},
      {LUA_LOADLIBNAME, luaopen_package},
      {LUA_COLIBNAME, luaopen_coroutine},
      {LUA_TABLIBNAME, luaopen_table},
      {LUA_IOLIBNAME, luaopen_io},
      {LUA_OSLIBNAME, luaopen_os},
      {LUA_STRLIBNAME, luaopen_string},
      {LUA_MATHLIBNAME, luaopen_math},
      {LUA_UTF8LIBNAME, luaopen_utf8},
      {LUA_DBLIBNAME, luaopen_debug},
      {"bit32", luaopen_bit},
  };
  for (const luaL_Reg& lib : libs) {
    luaL_requiref(L, lib.name, lib.func, 1);
    lua_pop(L, 1);
  }
  // The console's writer in place of the base library's print and of io.write.
  lua_pushcfunction(L, l_print);
  lua_setglobal(L, "print");
  lua_getglobal(L, LUA_IOLIBNAME);
  lua_pushcfunction(L, l_print);
  lua_setfield(L, -2, "write");
  lua_pop(L, 1);
}

lua_State* dax_lua_open() {
  lua_State* L = dax_lua_newstate();
  if (L == nullptr) return nullptr;
  lua_pushcfunction(L, open_libs_protected);
  if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
    lua_close(L);
    return nullptr;
  }
  return L;
}

}  // namespace dax
