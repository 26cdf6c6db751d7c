// Frame assembly: PaintNew, the frame buffers, the stereo eyes and the final pass that turns the
// 16-bit frame into the float image.
#pragma once

#include <stdint.h>

namespace dax {

extern int ClientX, ClientY;    // client size; old_render and old_resize
extern int screen_x, screen_y;  // size of the rendered view; the final pass stops at it
extern int use_x, use_y;        // working raster of the current stage; the frame
extern int full_x;              // row pitch of the id and depth buffers; the frame
extern int global_ctrlz_state;  // 3 while the frame shows its drawing rate; the Ctrl+Z key
extern int Ayres;               // rows of the id buffers (Axres in render3d.h); ReallocGraMem
extern int use_x24, use_x24_3;  // row pitch of gimage in pixels and in values; the frame
extern int allocated;           // pixels of the id and depth blocks, -1 when none
extern int allocated24;         // 2h x use_x24 at the last allocation
extern float* Dbuffer;          // depth per double-size pixel; ReallocGraMem, cleared per eye
extern float* tbuffer;          // position along a bond per double-size pixel; ReallocGraMem
extern uint16_t* gimage;        // the 16-bit frame, rows bottom-up with two margin rows
extern int64_t gimage_values;   // values in gimage's block; ReallocGraMem
extern float eye_dist;          // eye shift of the stereo views; the frame
extern int mv_eye;              // side of the eye being drawn (-1, 0, +1); the frame
extern int frame_w, frame_h;    // view size of the last frame built; the frame

extern int frames_held;       // > 0 while a load entry runs; hold_frames, release_frames
extern int64_t frames_drawn;  // frames rendered since the start, for tests; the frame

// While an importer sets up its scene, the frames its steps ask for (the camera, the fit, the
// importer's own) would each be drawn and replaced by the next: between hold_frames and
// release_frames a frame is only noted (with the view geometry a frame leaves), and
// release_frames draws one for the last. No frame is drawn when the error screen came up
// during the hold. Holds nest; the outermost release draws.
void hold_frames();
void release_frames();

void UpdatePaint(int w, int h, int reuse, int skip_rotation);
int UpdatePaint_offscreen();
int ReallocGraMem(int w2, int h2, int* axres, int* ayres, int* rows, int* reuse);
void smooth_g(const uint16_t* p, int* r, int* g, int* b);
void nonsmooth_g(const uint16_t* p, int* r, int* g, int* b);
// The final pass alone: gimage to img_content, for a view of w x h pixels.
void final_pass(int w, int h);

// Timing of the passes, for tuning: built only with -DDAX_RENDER_TIMING. Each pass adds its
// wall time in milliseconds to its slot.
#ifdef DAX_RENDER_TIMING
enum RenderPass {
  pass_clear,
  pass_rotate,
  pass_project,
  pass_raster,
  pass_light,
  pass_overlay,
  pass_final,
  pass_count
};
extern double render_pass_ms[pass_count];
double render_clock_ms();
struct PassTimer {
  int slot;
  double t0;
  explicit PassTimer(int k) : slot(k), t0(render_clock_ms()) {}
  ~PassTimer() { render_pass_ms[slot] += render_clock_ms() - t0; }
};
#define DAX_PASS_TIMER(k) PassTimer pass_timer_(k)
#else
#define DAX_PASS_TIMER(k)
#endif

}  // namespace dax
