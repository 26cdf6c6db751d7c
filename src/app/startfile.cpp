#include "app/startfile.h"

#include <stdio.h>

#include <lua.hpp>

#include "app/lua_state.h"

namespace dax {

int glob_lang;

namespace {

char lower_az(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

int language_code(const char* name, size_t n) {
  static const char* const codes[] = {"deu", "fra", "ita", "chi", "ara"};
  if (n != 3) return 0;
  for (int k = 0; k < 5; k++) {
    const char* c = codes[k];
    if (lower_az(name[0]) == c[0] && lower_az(name[1]) == c[1] && lower_az(name[2]) == c[2])
      return k + 1;
  }
  return 0;
}

bool lua_value_to_int(lua_State* L, int idx, int* out) {
  if (!lua_isnumber(L, idx)) return false;
  double d = lua_tonumberx(L, idx, nullptr);
  // Truncation toward zero is defined only for values that fit once truncated.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return false;
  *out = static_cast<int>(d);
  return true;
}

namespace {

struct StartValues {
  int *width, *height, *sidebar, *statusbar;
};

// Reads the globals back; run protected, since a metatable on the globals can raise errors.
int read_globals(lua_State* L) {
  StartValues* v = static_cast<StartValues*>(lua_touserdata(L, 1));
  lua_getglobal(L, "language");
  lua_getglobal(L, "statusbar");
  lua_getglobal(L, "sidebar");
  lua_getglobal(L, "width");
  lua_getglobal(L, "height");
  if (lua_isstring(L, -5)) {
    size_t n = 0;
    const char* s = lua_tolstring(L, -5, &n);
    int code = language_code(s, n);
    if (code) glob_lang = code;
  }
  lua_value_to_int(L, -4, v->statusbar);
  lua_value_to_int(L, -3, v->sidebar);
  lua_value_to_int(L, -2, v->width);
  lua_value_to_int(L, -1, v->height);
  return 0;
}

}  // namespace

void load_lua(const char* path, int* width, int* height, int* sidebar, int* statusbar) {
  lua_State* L = dax_lua_open();
  if (L == nullptr || luaL_loadfilex(L, path, nullptr) != LUA_OK ||
      lua_pcall(L, 0, 0, 0) != LUA_OK) {
    printf("file not found\n");
    if (L != nullptr) lua_close(L);
    return;
  }
  // Every value is read into a copy first, so an error half-way sets nothing.
  int w = *width, h = *height, side = *sidebar, status = *statusbar, lang = glob_lang;
  StartValues v = {&w, &h, &side, &status};
  lua_pushcfunction(L, read_globals);
  lua_pushlightuserdata(L, &v);
  if (lua_pcall(L, 1, 0, 0) == LUA_OK) {
    *width = w, *height = h, *sidebar = side, *statusbar = status;
  } else {
    glob_lang = lang;
    printf("file not found\n");
  }
  lua_close(L);
}

}  // namespace dax
