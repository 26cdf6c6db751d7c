#include "platform/dirlist.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dax {

int set_working_dir(const char* path, std::string* reason) {
  if (chdir(path) == 0) return 0;
  if (reason) *reason = strerror(errno);
  return 1;
}

std::string working_dir() {
  std::vector<char> buf(4096);
  for (;;) {
    if (getcwd(buf.data(), buf.size())) break;
    if (errno != ERANGE || buf.size() > (1u << 20)) return "";
    buf.resize(buf.size() * 2);
  }
  std::string dir = buf.data();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

int list_files(const char* dir, std::vector<std::string>* names) {
  DIR* d = opendir(dir);
  if (!d) return 1;
  int fd = dirfd(d);
  while (dirent* e = readdir(d)) {
    bool folder;
    if (e->d_type == DT_DIR) {
      folder = true;
    } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      // The type is not known, or the entry is a link: ask for what it leads to. An entry that
      // cannot be looked at (a dangling link) is not a folder.
      struct stat st;
      folder = fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    } else {
      folder = false;
    }
    if (!folder) names->push_back(e->d_name);
  }
  closedir(d);
  return 0;
}

}  // namespace dax
