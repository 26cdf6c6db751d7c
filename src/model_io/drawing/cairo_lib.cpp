// The cairo functions the SVG rasteriser calls, each forwarding to the library opened on first
// use.
#include "model_io/drawing/cairo_lib.h"

#include <cairo.h>

namespace {

// The single list of the cairo functions in use. Expanded with DAX_LAZY_INDEX it gives the enum
// below, and with DAX_LAZY_NAME it gives the name table, so both come out in the same order and
// count from one place. A wrapper added further down belongs in this list as well. The order of
// entries here need not follow the order of the wrappers, since each wrapper names its function
// directly.
#define DAX_CAIRO_FNS(X)                                                                           \
  X(cairo_create)                                                                                  \
  X(cairo_destroy)                                                                                 \
  X(cairo_set_source)                                                                              \
  X(cairo_set_source_rgba) X(cairo_set_tolerance) X(cairo_set_antialias) X(cairo_set_fill_rule)    \
      X(cairo_set_line_width) X(cairo_set_line_cap) X(cairo_set_line_join) X(cairo_set_dash)       \
          X(cairo_set_miter_limit) X(cairo_new_path) X(cairo_move_to) X(cairo_curve_to)            \
              X(cairo_close_path) X(cairo_stroke_preserve) X(cairo_fill_preserve) X(cairo_status)  \
                  X(cairo_surface_destroy) X(cairo_surface_status) X(cairo_surface_flush)          \
                      X(cairo_format_stride_for_width) X(cairo_image_surface_create_for_data)      \
                          X(cairo_pattern_create_linear) X(cairo_pattern_create_radial)            \
                              X(cairo_pattern_destroy) X(cairo_pattern_status)                     \
                                  X(cairo_pattern_add_color_stop_rgba) X(cairo_pattern_set_matrix) \
                                      X(cairo_pattern_set_extend) X(cairo_matrix_init)             \
                                          X(cairo_matrix_multiply)                                 \
                                                                                                   \
                                              X(cairo_surface_mark_dirty)                          \
                                                  X(cairo_surface_set_device_offset)

// kCairoCount follows the enumerators the list expands to, and it sizes both arrays below, so
// names and slots always agree in length.
enum { DAX_CAIRO_FNS(DAX_LAZY_INDEX) kCairoCount };
// Passed to cairo_lib together with cairo_fns and kCairoCount, so entry k of this table and slot k
// of cairo_fns describe the same function.
const char* const kCairoNames[] = {DAX_CAIRO_FNS(DAX_LAZY_NAME)};
// Starts all null, as every namespace-scope array does, until the library is loaded. The anonymous
// namespace keeps it private to this file, and the wrappers reach it only through cairo_lib.
void* cairo_fns[kCairoCount];

}  // namespace

namespace dax {

// The one library object for cairo, with external linkage so the header's extern declaration names
// it. Its why string is what cairo_available hands back on failure.
LazyLib cairo_lib{"libcairo.so.2", kCairoNames, kCairoCount, cairo_fns};

// Loads the library on the first call through lazy_load. why may be null when the caller wants
// only yes or no, and it is left untouched when the load succeeds.
bool cairo_available(std::string* why) {
  if (lazy_load(cairo_lib)) return true;
  if (why) *why = cairo_lib.why;
  return false;
}

}  // namespace dax

using dax::cairo_lib;

// Each wrapper is defined at global scope with the name and signature that cairo.h declares, so
// drawing code written against cairo calls these without change, and the compiler checks every
// signature against the header. Any return value is the library function's own, passed straight
// back.
cairo_t* cairo_create(cairo_surface_t* target) {
  return DAX_LAZY_CALL(cairo_lib, cairo_create)(target);
}
void cairo_destroy(cairo_t* cr) {
  DAX_LAZY_CALL(cairo_lib, cairo_destroy)(cr);
}
void cairo_set_source(cairo_t* cr, cairo_pattern_t* source) {
  DAX_LAZY_CALL(cairo_lib, cairo_set_source)(cr, source);
}
void cairo_set_source_rgba(cairo_t* cr, double red, double green, double blue, double alpha) {
  DAX_LAZY_CALL(cairo_lib, cairo_set_source_rgba)(cr, red, green, blue, alpha);
}
void cairo_set_tolerance(cairo_t* cr, double tolerance) {
  DAX_LAZY_CALL(cairo_lib, cairo_set_tolerance)(cr, tolerance);
}
void cairo_set_antialias(cairo_t* cr, cairo_antialias_t antialias) {
  DAX_LAZY_CALL(cairo_lib, cairo_set_antialias)(cr, antialias);
}
void cairo_set_fill_rule(cairo_t* cr, cairo_fill_rule_t fill_rule) {
  DAX_LAZY_CALL(cairo_lib, cairo_set_fill_rule)(cr, fill_rule);
}
void cairo_set_line_width(cairo_t* cr, double width) {
  DAX_LAZY_CALL(cairo_lib, cairo_set_line_width)(cr, width);
}
void cairo_set_line_cap(cairo_t* cr, cairo_line_cap_t line_cap) {
  DAX_LAZY_CALL(cairo_lib, cairo_set_line_cap)(cr, line_cap);
}
void cairo_set_line_join(cairo_t* cr, cairo_line_join_t line_join) {
  DAX_LAZY_CALL(cairo_lib, cairo_set_line_join)(cr, line_join);
}
// The dash array is only passed on; its num_dashes entries stay the caller's.
void cairo_set_dash(cairo_t* cr, const double* dashes, int num_dashes, double offset) {
  DAX_LAZY_CALL(cairo_lib, cairo_set_dash)(cr, dashes, num_dashes, offset);
}
void cairo_set_miter_limit(cairo_t* cr, double limit) {
  DAX_LAZY_CALL(cairo_lib, cairo_set_miter_limit)(cr, limit);
}
void cairo_new_path(cairo_t* cr) {
  DAX_LAZY_CALL(cairo_lib, cairo_new_path)(cr);
}
void cairo_move_to(cairo_t* cr, double x, double y) {
  DAX_LAZY_CALL(cairo_lib, cairo_move_to)(cr, x, y);
}
void cairo_curve_to(cairo_t* cr, double x1, double y1, double x2, double y2, double x3, double y3) {
  DAX_LAZY_CALL(cairo_lib, cairo_curve_to)(cr, x1, y1, x2, y2, x3, y3);
}
// The surface wrappers sit among the path ones here. Their order in the file has no effect, since
// each one picks its library function by its own name.
void cairo_surface_set_device_offset(cairo_surface_t* surface, double x_offset, double y_offset) {
  DAX_LAZY_CALL(cairo_lib, cairo_surface_set_device_offset)(surface, x_offset, y_offset);
}
void cairo_surface_mark_dirty(cairo_surface_t* surface) {
  DAX_LAZY_CALL(cairo_lib, cairo_surface_mark_dirty)(surface);
}
void cairo_close_path(cairo_t* cr) {
  DAX_LAZY_CALL(cairo_lib, cairo_close_path)(cr);
}
void cairo_stroke_preserve(cairo_t* cr) {
  DAX_LAZY_CALL(cairo_lib, cairo_stroke_preserve)(cr);
}
void cairo_fill_preserve(cairo_t* cr) {
  DAX_LAZY_CALL(cairo_lib, cairo_fill_preserve)(cr);
}
cairo_status_t cairo_status(cairo_t* cr) {
  return DAX_LAZY_CALL(cairo_lib, cairo_status)(cr);
}
void cairo_surface_destroy(cairo_surface_t* surface) {
  DAX_LAZY_CALL(cairo_lib, cairo_surface_destroy)(surface);
}
cairo_status_t cairo_surface_status(cairo_surface_t* surface) {
  return DAX_LAZY_CALL(cairo_lib, cairo_surface_status)(surface);
}
void cairo_surface_flush(cairo_surface_t* surface) {
  DAX_LAZY_CALL(cairo_lib, cairo_surface_flush)(surface);
}
int cairo_format_stride_for_width(cairo_format_t format, int width) {
  return DAX_LAZY_CALL(cairo_lib, cairo_format_stride_for_width)(format, width);
}
// data is the caller's pixel buffer, which cairo draws into directly rather than copying, so the
// buffer must outlive the returned surface. A stride from cairo_format_stride_for_width for the
// same format and width is one cairo accepts.
cairo_surface_t* cairo_image_surface_create_for_data(unsigned char* data, cairo_format_t format,
                                                     int width, int height, int stride) {
  return DAX_LAZY_CALL(cairo_lib, cairo_image_surface_create_for_data)(data, format, width, height,
                                                                       stride);
}
cairo_pattern_t* cairo_pattern_create_linear(double x0, double y0, double x1, double y1) {
  return DAX_LAZY_CALL(cairo_lib, cairo_pattern_create_linear)(x0, y0, x1, y1);
}
cairo_pattern_t* cairo_pattern_create_radial(double cx0, double cy0, double radius0, double cx1,
                                             double cy1, double radius1) {
  return DAX_LAZY_CALL(cairo_lib, cairo_pattern_create_radial)(cx0, cy0, radius0, cx1, cy1,
                                                               radius1);
}
void cairo_pattern_destroy(cairo_pattern_t* pattern) {
  DAX_LAZY_CALL(cairo_lib, cairo_pattern_destroy)(pattern);
}
cairo_status_t cairo_pattern_status(cairo_pattern_t* pattern) {
  return DAX_LAZY_CALL(cairo_lib, cairo_pattern_status)(pattern);
}
void cairo_pattern_add_color_stop_rgba(cairo_pattern_t* pattern, double offset, double red,
                                       double green, double blue, double alpha) {
  DAX_LAZY_CALL(cairo_lib, cairo_pattern_add_color_stop_rgba)
  (pattern, offset, red, green, blue, alpha);
}
void cairo_pattern_set_matrix(cairo_pattern_t* pattern, const cairo_matrix_t* matrix) {
  DAX_LAZY_CALL(cairo_lib, cairo_pattern_set_matrix)(pattern, matrix);
}
void cairo_pattern_set_extend(cairo_pattern_t* pattern, cairo_extend_t extend) {
  DAX_LAZY_CALL(cairo_lib, cairo_pattern_set_extend)(pattern, extend);
}
void cairo_matrix_init(cairo_matrix_t* matrix, double xx, double yx, double xy, double yy,
                       double x0, double y0) {
  DAX_LAZY_CALL(cairo_lib, cairo_matrix_init)(matrix, xx, yx, xy, yy, x0, y0);
}
void cairo_matrix_multiply(cairo_matrix_t* result, const cairo_matrix_t* a,
                           const cairo_matrix_t* b) {
  DAX_LAZY_CALL(cairo_lib, cairo_matrix_multiply)(result, a, b);
}
