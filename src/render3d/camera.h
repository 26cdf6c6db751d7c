// The camera of the 3-D and vector views, the perspective and stereo modes, the lights, the
// display gamma and specular tables, the background grey, and the first-time defaults.
#pragma once

#include <stdint.h>

#include "render3d/render3d.h"

namespace dax {

// Camera (camera_pos, magn_user, ClipDist, dispX, dispY, rot_*, RotMat are in render3d.h).
extern float Quaternion[4];      // the view rotation (x, y, z, w); navigation, presets
extern float moveQuaternion[4];  // the last step combined into it; navigation
extern float ViewRange;          // depth range of the particle and bond rasterisers; ResetView

// Perspective.
extern int persp_menu;    // the last mode set; set_persp
extern float AUTO_PERSP;  // distance factor for AutoZoom; set_persp, old_render
extern const float auto_persp_default;

// Stereo.
extern float stereo_angle;  // degrees between the eyes
extern int toe_in;          // turn the eyes instead of shifting them; old_render

// Lights.
extern int light_theta[8], light_phi[8];  // degrees; DoInit
extern int more_lights;                   // lights 0..more_lights are used
extern float scale_lights;                // factor of the sums with two lights or more
extern float light_dr[8][3];              // unit direction of each light; setup_light
// Half vectors x 1024, zero for lights off; setup_light
extern float h1024[8][3];
extern float hx, hy, hz;  // the last light's half vector; setup_light
extern int local_light, light_dist;
extern float light_rx, light_ry, light_rz;  // the light's position when local; setup_light
extern int light_is_setup;                  // the vectors above are valid; setup_light
extern float Kd;                            // diffuse coefficient
extern float ambientterm;                   // ambient term; the importers

// Tone.
constexpr int kGammaSize = 5008;
constexpr int kSpecSize = 1540;
extern uint16_t gammaTable[kGammaSize];  // level 0..4080 to 0..1023; setgamma
extern float fog_float;                  // background grey for the fog; SetBackCol
extern float specTable[kSpecSize];       // specular term by cosine x 1024; setspec
extern float specMaxTable;               // the term beyond the table; setspec
extern float Ks;                         // specular coefficient
extern int SpecIndex;                    // specular exponent
// Background grey on the 0..1020 scale; SetBackCol, frames
extern int16_t BackG;
extern int curr_el_back_3d, curr_el_back;  // the lighting's backdrop entries; DoInit
extern int FirstTimeInit;                  // DoInit has not run yet

void set_persp_coord();
// A drawing's flat view is its own. hold_3d_view notes the turn, the perspective, the ambient
// light and the background grey of the 3-D view before a drawing sets up its flat view (once: a
// drawing after a drawing keeps the first note); resume_3d_view puts them back when a 3-D file
// follows, so that it opens as it would have without the drawing (a background preset picked
// in between stays). Between two 3-D files nothing is held and nothing changes.
void hold_3d_view();
void resume_3d_view();
void setup_light();
void setgamma(float g);
void setspec(float ks, int n);
void ResetView();
void DoInit();

}  // namespace dax
