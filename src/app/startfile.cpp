#include "app/startfile.h"

#include <stdio.h>

namespace dax {

int glob_lang;

// Lua is not wired in yet: the start-up file counts as missing.
void load_lua(const char* path, int* width, int* height, int* sidebar, int* statusbar) {
  printf("file not found\n");
}

}  // namespace dax
