// Folders: the working directory and the files a folder holds.
#pragma once

#include <string>
#include <vector>

namespace dax {

// Makes path the working directory. 0 on success; otherwise 1, with the system's reason in
// *reason when given.
int set_working_dir(const char* path, std::string* reason = nullptr);

// The working directory as an absolute path, with a '/' at its end; "" when it cannot be had.
std::string working_dir();

// Appends to names every entry of the folder dir that is not a folder (a link to a folder counts
// as a folder; hidden entries are included; "." and ".." never are), in the order the file system
// gives them. 0 on success, 1 when the folder cannot be read.
int list_files(const char* dir, std::vector<std::string>* names);

}  // namespace dax
