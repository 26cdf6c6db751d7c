#include "app/filekind.h"

#include <string.h>

namespace dax {

void get_extension(const char* path, char* dst) {
  dst[0] = 0;
  size_t n = strlen(path);
  if (n < 3) return;
  size_t lowest = n > 10 ? n - 10 : 0;
  size_t i = n;
  while (i > lowest && path[i - 1] != '.') i--;
  if (i == lowest) return;  // no dot among the last ten characters
  if (i == n) return;       // the path ends with a dot
  size_t k = 0;
  for (; path[i] && k < 9; i++, k++) {
    char c = path[i];
    dst[k] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  dst[k] = 0;
}

int is_file_extension(const char* path, const char* name) {
  char e[10];
  get_extension(path, e);
  return strcmp(e, name) == 0;
}

// The kind flags are not written yet.
void check_file_extensions() {}

}  // namespace dax
