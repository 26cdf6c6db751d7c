// File kinds by name.
#pragma once

namespace dax {

// The extension of path, upper-cased, into dst (at least 10 bytes), or "".
void get_extension(const char* path, char* dst);
// 1 when the upper-cased extension of path equals name exactly.
int is_file_extension(const char* path, const char* name);
// Sets the file-kind flags from openfilename.
void check_file_extensions();

}  // namespace dax
