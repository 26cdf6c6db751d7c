#include "app/app_hooks.h"

#include "app/file_cmds.h"
#include "app/hexview.h"
#include "app/menus.h"
#include "core/choosers.h"
#include "core/content.h"
#include "core/hooks.h"
#include "model_io/model_io.h"
#include "render3d/camera.h"
#include "render3d/dxf_entity.h"
#include "render3d/render3d.h"

namespace dax {

namespace {

void main_menu(main_menu_id which, int redraw) {
  switch (which) {
    case menu_empty:
      return mainmenu_empty(redraw);
    case menu_img:
      return mainmenu_img(redraw);
    case menu_ttf:
      return mainmenu_ttf(redraw);
    case menu_sdf:
      return mainmenu_sdf(redraw);
    case menu_e57:
      return mainmenu_e57(redraw);
    case menu_las:
      return mainmenu_las(redraw);
    case menu_pdb:
      return mainmenu_pdb(redraw);
    case menu_3d:
      return mainmenu_3d(redraw);
    case menu_dxf:
      return mainmenu_dxf(redraw);
    case menu_nc:
      return mainmenu_nc(redraw);
    case menu_svg:
      return mainmenu_svg(redraw);
    case menu_iso:
      return mainmenu_iso(redraw);
  }
}

// Entering a drawing's kind turns to the plot view. A DXF drawing's reader has left that view,
// drawn: it is drawn again only when the switch changes something.
void plot_persp() {
  const bool in_force = persp_menu == persp_plot && !have_persp && persp_plain && have_coords &&
                        !persp_low && !persp_high && rot_x == 90 && rot_y == 0 && rot_z == 0;
  if (in_force && is_content_dxf()) return;
  hold_3d_view();  // also when the drawing is shown undecoded, as bytes or text
  set_persp(persp_plot);
}

}  // namespace

void install_app_hooks() {
  upper.main_menu = main_menu;
  upper.paint_scene = PaintNew;
  upper.set_plot_persp = plot_persp;
  upper.dxf_color7 = set_dxf_color7;
  upper.hexview = do_hexview;
  upper.textview = do_textview;
  upper.svg_view = ViewSvgFile;
  upper.ps_view = ViewPsFile;
  run_file_chooser = native_file_chooser;
}

}  // namespace dax
