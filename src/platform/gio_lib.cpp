// The GIO functions the Trash calls, each forwarding to the library opened on first use (it
// brings GObject and GLib with it).
#include "platform/gio_lib.h"

#include <gio/gio.h>

namespace {

#define DAX_GIO_FNS(X) X(g_file_new_for_path) X(g_file_trash) X(g_object_unref) X(g_error_free)

enum { DAX_GIO_FNS(DAX_LAZY_INDEX) kGioCount };
const char* const kGioNames[] = {DAX_GIO_FNS(DAX_LAZY_NAME)};
void* gio_fns[kGioCount];

}  // namespace

namespace dax {

LazyLib gio_lib{"libgio-2.0.so.0", kGioNames, kGioCount, gio_fns};

bool gio_available(std::string* why) {
  if (lazy_load(gio_lib)) return true;
  if (why) *why = gio_lib.why;
  return false;
}

}  // namespace dax

using dax::gio_lib;

GFile* g_file_new_for_path(const char* path) {
  return DAX_LAZY_CALL(gio_lib, g_file_new_for_path)(path);
}
gboolean g_file_trash(GFile* file, GCancellable* cancellable, GError** error) {
  return DAX_LAZY_CALL(gio_lib, g_file_trash)(file, cancellable, error);
}
void(g_object_unref)(gpointer object) {
  DAX_LAZY_CALL(gio_lib, g_object_unref)(object);
}
void g_error_free(GError* error) {
  DAX_LAZY_CALL(gio_lib, g_error_free)(error);
}
