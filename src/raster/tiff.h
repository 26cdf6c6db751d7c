// TIFF and BigTIFF files, page by page: files of several pages and the encodings libtiff knows
// best go through libtiff's RGBA interface over the file buffer; the other single-page files are
// decoded here (none, LZW, PackBits above 8 bits, LogLuv 32 and 24 bits).
#pragma once

namespace dax {

// page -1: the page count (get_tif_npages). Otherwise shows page `page` (from 1; a page above the
// count shows the last) and returns load_loaded (shown, or refused on the error screen),
// load_failed (a sample layout or sample count that is not decoded, no memory for a strip, or a
// file libtiff cannot read; the error screen names the reason where it can) or
// load_out_of_memory. Float samples are read here on every page, never by libtiff.
int load_tif(int page);

// The number of directories in the file's chain (each counted once), 0 when the header is not
// TIFF or BigTIFF or a directory lies beyond the file, at most 30000.
int get_tif_npages();

// The LogLuv 24-bit chroma code c as u' and v'; -1 (and u' = 0.2105, v' = 0.4737) for a code
// above 16288, else 0.
int do_uv_decode(double* u, double* v, int c);

// Row r of the chroma code's table (0..162): start u', cells, and cells of the rows before; false
// beyond the table.
bool tif_uv_row(int r, float* ustart, int* cells, int* before);

}  // namespace dax
