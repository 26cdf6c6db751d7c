// The file name extensions the fuzz target picks from: one for every kind flag (and the variants
// that take another road through the kind tests), a name without a dot and one of no kind.
#pragma once

namespace dax {

constexpr const char* fuzz_extensions[] = {
    "bmp", "bpg", "cin", "cut",  "eps", "exr", "fits",  "dcm",     "e57", "las",  "laz",
    "gif", "g3d", "hdr", "html", "hgt", "hqx", "ico",   "iso",     "cur", "icns", "img",
    "j2k", "jxl", "lgo", "jpg",  "mpo", "mac", "mpg",   "nc",      "obj", "pdb",  "mol",
    "dxf", "pcx", "pdf", "pfm",  "pam", "ppm", "pgm",   "pbm",     "ply", "png",  "ps",
    "pts", "ptx", "pcd", "dng",  "sgi", "sdf", "stl",   "stp",     "ras", "svg",  "tga",
    "tif", "ttf", "txt", "webp", "x",   "xb",  "off",   "xbm",     "xpm", "xps",  "xyz",
    "zip", "htm", "c",   "",     "bin", "jp2", "gif87", "hgt.zip", "dem", "rgb",  "nef",
};
constexpr int kFuzzExtensions = sizeof fuzz_extensions / sizeof fuzz_extensions[0];

}  // namespace dax
