// The renderer test helpers, built into this test program as well.
#include "../render3d/render_support.cpp"
