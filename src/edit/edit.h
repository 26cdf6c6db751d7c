// The image commands and dialogs of the raster-image menu.
#pragma once

class Fl_Widget;

namespace dax {

// Set by dax-probe, which has no display: a dialog applies its default settings as its OK button
// would and a window command shows nothing.
extern bool edit_no_window;

void cb_double_img(Fl_Widget*, void*);
void cb_bilin_img(Fl_Widget*, void*);
void cb_bicubic_img(Fl_Widget*, void* n);
void cb_half(Fl_Widget*, void* n);
void cb_crop(Fl_Widget*, void* n);
void cb_crop_image(Fl_Widget*, void*);
void add_border(Fl_Widget*, void*);
void cb_extend(Fl_Widget*, void*);
void cb_bw(Fl_Widget*, void* n);
void cb_invert(Fl_Widget*, void*);
void cb_smooth(Fl_Widget*, void*);
void cb_edge(Fl_Widget*, void* n);
void cb_redeye_dlg(Fl_Widget*, void*);
void cb_gamma_dlg(Fl_Widget*, void*);
void cb_sharpen_dlg(Fl_Widget*, void*);
void cb_overlay_dlg(Fl_Widget*, void*);
void cb_flatten_dlg(Fl_Widget*, void*);
void cb_doc_enh(Fl_Widget*, void*);
void cb_mild_equalize(Fl_Widget*, void*);
void cb_min_max(Fl_Widget*, void*);
void cb_histogram(Fl_Widget*, void*);

}  // namespace dax
