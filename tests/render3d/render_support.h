// Helpers of the renderer tests: meshes written as STL bytes, the open-file buffer, a fresh
// renderer state, and a frame drawn into the image.
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

namespace dax {

using Facet = std::array<float, 9>;  // three corners

// A binary STL with the given header start, facets and attribute word.
std::vector<uint8_t> binary_stl(const std::vector<Facet>& facets, const std::string& header = "",
                                uint16_t attr = 0);
// An ASCII STL of the facets.
std::string ascii_stl(const std::vector<Facet>& facets);
// The twelve facets of an axis-aligned cube of side 2a centred on c, outward counter-clockwise.
std::vector<Facet> cube(float a, float cx = 0, float cy = 0, float cz = 0);
// A triangulated sphere of radius r (rings x segments quads).
std::vector<Facet> sphere_mesh(float r, int rings, int segments);

// Puts the bytes into the open-file buffer under the given name.
void open_bytes(const void* data, size_t size, const char* name = "test.stl");

// A view of w x h with its buffers, the renderer's first-time defaults, an empty scene.
void fresh_renderer(int w, int h);
// Draws the current scene into img_content as PaintNew does for renderer content.
void draw_frame();

// Pixel (x, y) of img_content (rows from the top) as 0..255 values.
std::array<int, 3> pixel(int x, int y);
// Writes img_content (w x h) as a binary PPM.
void write_ppm(const char* path, int w, int h);

}  // namespace dax
