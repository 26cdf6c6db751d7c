// Reading of LAS point clouds (versions 1.0 to 1.4, point formats 0 to 10) and of their LAZ
// compressed form from a file held in memory, through the laszip_* calls. A reader is made with
// laszip_create, opened on the bytes with laszip_open_reader_stream, read one point after the other
// with laszip_read_point into the record from laszip_get_point_pointer, and closed and destroyed.
// Every call returns 0 on success and 1 on failure; laszip_get_error then names the fault.
#pragma once

#include <stdint.h>

namespace dax {

typedef int laszip_BOOL;
typedef uint8_t laszip_U8;
typedef uint16_t laszip_U16;
typedef uint32_t laszip_U32;
typedef uint64_t laszip_U64;
typedef int8_t laszip_I8;
typedef int16_t laszip_I16;
typedef int32_t laszip_I32;
typedef int64_t laszip_I64;
typedef double laszip_F64;
typedef char laszip_CHAR;
typedef void* laszip_POINTER;

// A variable-length record; data points into the file's bytes.
struct laszip_vlr {
  laszip_U16 reserved;
  laszip_CHAR user_id[16];
  laszip_U16 record_id;
  laszip_U16 record_length_after_header;
  laszip_CHAR description[32];
  const laszip_U8* data;
};

// An extended variable-length record (LAS 1.4, after the points); data points into the file.
struct laszip_evlr {
  laszip_U16 reserved;
  laszip_CHAR user_id[16];
  laszip_U16 record_id;
  laszip_U64 record_length_after_header;
  laszip_CHAR description[32];
  const laszip_U8* data;
};

struct laszip_header {
  laszip_U16 file_source_ID;
  laszip_U16 global_encoding;
  laszip_U32 project_ID_GUID_data_1;
  laszip_U16 project_ID_GUID_data_2;
  laszip_U16 project_ID_GUID_data_3;
  laszip_CHAR project_ID_GUID_data_4[8];
  laszip_U8 version_major;
  laszip_U8 version_minor;
  laszip_CHAR system_identifier[32];
  laszip_CHAR generating_software[32];
  laszip_U16 file_creation_day;
  laszip_U16 file_creation_year;
  laszip_U16 header_size;
  laszip_U32 offset_to_point_data;
  laszip_U32 number_of_variable_length_records;
  laszip_U8 point_data_format;  // 0..10 (the compression bits taken off)
  laszip_U16 point_data_record_length;
  // The points to read (see laszip_get_point_count) when the file's figure is not 0.
  laszip_U32 number_of_point_records;
  laszip_U32 number_of_points_by_return[5];
  laszip_F64 x_scale_factor;
  laszip_F64 y_scale_factor;
  laszip_F64 z_scale_factor;
  laszip_F64 x_offset;
  laszip_F64 y_offset;
  laszip_F64 z_offset;
  laszip_F64 max_x;
  laszip_F64 min_x;
  laszip_F64 max_y;
  laszip_F64 min_y;
  laszip_F64 max_z;
  laszip_F64 min_z;
  // LAS 1.3 and 1.4
  laszip_U64 start_of_waveform_data_packet_record;
  // LAS 1.4
  laszip_U64 start_of_first_extended_variable_length_record;
  laszip_U32 number_of_extended_variable_length_records;
  laszip_U64 extended_number_of_point_records;  // as number_of_point_records
  laszip_U64 extended_number_of_points_by_return[15];

  laszip_U32 user_data_in_header_size;
  const laszip_U8* user_data_in_header;
  laszip_vlr* vlrs;  // number_of_variable_length_records of them
  laszip_U32 user_data_after_header_size;
  const laszip_U8* user_data_after_header;
  laszip_evlr* evlrs;  // number_of_extended_variable_length_records of them
};

struct laszip_point {
  laszip_I32 X;
  laszip_I32 Y;
  laszip_I32 Z;
  laszip_U16 intensity;
  laszip_U8 return_number : 3;
  laszip_U8 number_of_returns : 3;
  laszip_U8 scan_direction_flag : 1;
  laszip_U8 edge_of_flight_line : 1;
  laszip_U8 classification : 5;
  laszip_U8 synthetic_flag : 1;
  laszip_U8 keypoint_flag : 1;
  laszip_U8 withheld_flag : 1;
  laszip_I8 scan_angle_rank;
  laszip_U8 user_data;
  laszip_U16 point_source_ID;

  // point formats 6 to 10
  laszip_I16 extended_scan_angle;
  laszip_U8 extended_point_type : 2;
  laszip_U8 extended_scanner_channel : 2;
  laszip_U8 extended_classification_flags : 4;
  laszip_U8 extended_classification;
  laszip_U8 extended_return_number : 4;
  laszip_U8 extended_number_of_returns : 4;

  laszip_F64 gps_time;
  laszip_U16 rgb[4];  // red, green, blue, near infrared
  laszip_U8 wave_packet[29];

  laszip_I32 num_extra_bytes;
  laszip_U8* extra_bytes;
};

laszip_I32 laszip_create(laszip_POINTER* pointer);
laszip_I32 laszip_get_error(laszip_POINTER pointer, laszip_CHAR** error);
// What the header said that was not taken as it stands (counts that disagree, or more points
// than the file holds), or a null pointer.
laszip_I32 laszip_get_warning(laszip_POINTER pointer, laszip_CHAR** warning);
// The number of points to read: the 64-bit count of a version 1.4 file, the 32-bit count of an
// older one (or of a 1.4 file whose 64-bit count is 0), bounded by what the file can hold. Every
// other call that deals in point numbers keeps to it.
laszip_I32 laszip_get_point_count(laszip_POINTER pointer, laszip_I64* count);
laszip_I32 laszip_get_header_pointer(laszip_POINTER pointer, laszip_header** header_pointer);
laszip_I32 laszip_get_point_pointer(laszip_POINTER pointer, laszip_point** point_pointer);
// Opens the reader on the size bytes at data (kept, not copied, until the reader is closed) and
// reads the header through laszip_read_header.
laszip_I32 laszip_open_reader_stream(laszip_POINTER pointer, const laszip_U8* data, laszip_U64 size,
                                     laszip_BOOL* is_compressed);
laszip_I32 laszip_read_header(laszip_POINTER pointer, laszip_BOOL* is_compressed);
// The next point into the point record; 1 at the end of the points or at a read error.
laszip_I32 laszip_read_point(laszip_POINTER pointer);
// Where parts of the points can start, for reading them side by side with a reader each: first
// gets n + 1 point numbers, from 0 to the count, rising; part k is [first[k], first[k + 1]). A
// plain file parts anywhere, a LAZ file at the chunks of its chunk table. 1 (and nothing
// written) when the points can only be read in order from the start, or n < 1.
laszip_I32 laszip_split_points(laszip_POINTER pointer, int n, laszip_U64* first);
// Makes point index (one of laszip_split_points's starts) the next to read; only before the
// first point was read. 1 when it cannot be.
laszip_I32 laszip_seek_point(laszip_POINTER pointer, laszip_U64 index);
// The coordinates X, Y, Z (3 per point, into xyz) and the red, green and blue (3 per point, into
// rgb; 0 for formats without colour) of the next n points, without the rest of the record; *got
// counts the points stored. 1 at the end of the points or at a read error (the points before it
// are stored; the error names the fault).
laszip_I32 laszip_read_xyz_rgb(laszip_POINTER pointer, laszip_U64 n, laszip_I32* xyz,
                               laszip_U16* rgb, laszip_U64* got);
laszip_I32 laszip_close_reader(laszip_POINTER pointer);
laszip_I32 laszip_destroy(laszip_POINTER pointer);

}  // namespace dax
