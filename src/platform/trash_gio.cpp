// The freedesktop.org Trash through GIO (apart from the X11 code: their headers do not mix).
#include <gio/gio.h>

#include "platform/desktop.h"
#include "platform/gio_lib.h"

namespace dax {

int trash_file(const char* path, std::string* why) {
  if (!path || !*path) {
    if (why) *why = "no file";
    return -1;
  }
  std::string missing;
  if (!gio_available(&missing)) {
    if (why) *why = missing;
    return -1;
  }
  GFile* file = g_file_new_for_path(path);
  GError* err = nullptr;
  gboolean ok = g_file_trash(file, nullptr, &err);
  g_object_unref(file);
  if (ok) return 0;
  int code = err && err->code ? err->code : -1;
  if (why) *why = err && err->message ? err->message : "cannot move the file to the Trash";
  if (err) g_error_free(err);
  return code;
}

}  // namespace dax
