// JPEG files: the 8-bit reader, its metadata and the 12-bit reader.
#pragma once

#include <stdint.h>

namespace dax {

// Metadata of the open JPEG file; written by load_jpg (reset at every call), read by the
// information, orientation and GPS windows.
extern char jpg_title[64];
extern char jpg_manufacturer[32];
extern char jpg_model[32];
extern char jpg_soft[64];
extern char jpg_date_file[32];
extern char jpg_date_orig[32];
extern char jpg_latitude[32];
extern char jpg_longitude[32];
extern int jpg_orientation;       // EXIF orientation 1..8
extern int jpg_have_orientation;  // IFD0 holds an orientation entry
// Offset in the file buffer of the orientation's low byte, -1
extern int64_t jpg_orientation_pos;
extern int jpg_qual;  // quality of the JPEG savers

// Empties the metadata (no JPEG shown).
void jpg_clear_metadata();

// Decodes 8-bit JPEG data into img_content and fills the metadata above. The data is the file
// buffer from offset on (data null) or the size bytes at data (a block of the caller; offset then
// only enters the smoothing strength). reset goes to image_post. Returns a load_code: load_loaded
// when decoded, and also after a library error shown on the error screen; load_failed when the
// file buffer holds fewer than 40 bytes or no row buffer can be had; load_twelve_bit for data of
// 12-bit precision; load_out_of_memory when the image cannot be allocated. part is not used.
int load_jpg(char reset, uint64_t offset, unsigned char* data, uint64_t size, int part);
// Decodes the whole file buffer as 12-bit JPEG data (after load_jpg returned load_twelve_bit)
// into img_content, turned by the orientation of its little-endian EXIF; the metadata above is
// left as load_jpg set it. reset goes to image_post. Returns load_loaded when decoded, also at
// a third of the size when memory ran short ("memory problem, reloading with lower resolution")
// and after a codec error shown on the error screen; load_failed when the file buffer holds
// fewer than 40 bytes, the data is not of 12-bit precision or the decoded samples find no
// memory; load_out_of_memory when not even the reduced image can be allocated.
int load_jpg12(int reset);

// Where source row i of a picture coded W x H starts in an image of X x Y that is stored turned by
// the EXIF orientation (1..8), and how far one source pixel moves on, both in floats.
void jpeg_row_destination(int orientation, int64_t W, int64_t H, int64_t X, int64_t Y, int64_t i,
                          int64_t* base, int64_t* step);

}  // namespace dax
