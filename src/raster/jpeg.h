// JPEG files: the 8-bit reader, its metadata and the 12-bit reader.
#pragma once

#include <stdint.h>

namespace dax {

// Metadata of the open JPEG file; written by load_jpg, read by the information, orientation and
// GPS windows.
extern char jpg_title[64];
extern char jpg_manufacturer[32];
extern char jpg_model[32];
extern char jpg_soft[64];
extern char jpg_date_file[32];
extern char jpg_date_orig[32];
extern char jpg_latitude[32];
extern char jpg_longitude[32];
extern int jpg_orientation;          // EXIF orientation 1..8
extern int jpg_have_orientation;     // IFD0 holds an orientation entry
extern int64_t jpg_orientation_pos;  // offset in the file buffer of the orientation's low byte, -1
extern int jpg_qual;                 // quality of the JPEG savers

// Empties the metadata (no JPEG shown).
void jpg_clear_metadata();

int load_jpg(char reset, uint64_t offset, unsigned char* data, uint64_t size, int part);
int load_jpg12(int reset);

}  // namespace dax
