// The metadata of a JPEG picture read before it is decoded: the marker walk over its first
// segments (JFIF pixel density, the IFD0 texts and the orientation of its EXIF segment), and the
// GPS position and the date taken from the EXIF segment of a JPEG file.
#pragma once

#include <stdint.h>

namespace dax {

// What the marker walk found in one JPEG picture.
struct JpegWalk {
  char title[64];         // ImageDescription (0x10E)
  char manufacturer[32];  // Make (0x10F)
  char model[32];         // Model (0x110)
  char soft[64];          // Software (0x131)
  char date_file[32];     // DateTime (0x132)
  int orientation;        // 1..8
  int have_orientation;   // IFD0 holds an orientation entry
  // Offset from the picture's first byte of the value's low byte, or -1
  int64_t orientation_pos;
  int double_rows;     // JFIF density X = 2Y: the picture is shown twice as tall
  int double_columns;  // JFIF density Y = 2X: twice as wide
};

// Walks the segments of the JPEG data at data (size bytes) up to the first one it does not know,
// reading nothing outside the data. Every field of w is set. report = false keeps the walk from
// printing what it finds.
void jpeg_marker_walk(const unsigned char* data, uint64_t size, JpegWalk* w, bool report = true);

// The GPS position and the date the picture was taken.
struct ExifGps {
  int has_latlon;      // both coordinates were present and in range
  double latitude;     // degrees, south negative
  double longitude;    // degrees, west negative
  char date_orig[32];  // DateTimeOriginal (0x9003), "" when missing
};

// Reads the TIFF structure of an EXIF segment (tiff: its "II" or "MM" header, n bytes) into g.
// Returns 0 when the header was valid, 1 otherwise; g is always set.
int exif_parse_gps(const unsigned char* tiff, uint64_t n, ExifGps* g);

// Reads the first EXIF segment of the JPEG file at path (the file's first picture). Returns 0
// when one was found and parsed, 1 when the file cannot be read, is no JPEG or has none; g is
// always set.
int exif_read_gps_file(const char* path, ExifGps* g);

}  // namespace dax
