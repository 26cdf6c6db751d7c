// Elevation tiles: SRTM HGT tiles (1201 x 1201 or 3601 x 3601 samples) and SRTM30 DEM tiles
// (4800 x 6000), also as the first member of a ZIP archive, read as a height grid of points.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace dax {

extern int n_cols, n_rows;  // grid of the tile being read; load_hgt, read by OpenHgtFile

// Largest ZIP member extracted: a member announcing or giving more is refused.
constexpr uint64_t kHgtMemberCap = uint64_t(64) << 20;

// The grid size of a tile from its path and byte count (the SRTM30 endings, else by size).
void hgt_grid_size(const char* path, uint64_t size, int* cols, int* rows);

// How extracting the first member of a ZIP archive in memory ended.
enum hgt_zip_result {
  hgt_zip_ok = 0,
  hgt_zip_not_zip,     // no archive could be read from the bytes
  hgt_zip_no_members,  // an archive without members
  hgt_zip_stat_failed,
  hgt_zip_extract_failed,  // also a member above the cap
};
hgt_zip_result hgt_unzip_first(const unsigned char* data, uint64_t size,
                               std::vector<unsigned char>* out);

// Reads the tile in bin_content (n_cols x n_rows samples) into the scene. 0 when the grid was
// read; 1 when the points cannot be had or the file ends before the grid does.
int OpenHgtFile();

}  // namespace dax
