// The LAS header with its records, and the point records of plain and compressed files.
#include "model_io/cloud/laz/laszip.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "model_io/cloud/laz/laz_stream.h"

namespace dax {

namespace {

// Holds everything one reader handle owns. The header's record pointers point into `vlrs` and
// `evlrs`, and each point is decoded into `point`, with its extra bytes in `extra`. `data` and
// `size` are the caller's bytes; they are kept only between open and close.
struct Reader {
  laszip_header header{};
  laszip_point point{};
  std::vector<laszip_vlr> vlrs;
  std::vector<laszip_evlr> evlrs;
  std::vector<uint8_t> extra;
  // Buffer for one whole decompressed record. `parse_header` sizes it to the record length before
  // any point is read.
  std::vector<uint8_t> record;
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  bool open = false;
  bool compressed = false;
  uint64_t point_offset = 0;  // where the point data starts in the file
  uint64_t npoints = 0;       // points to read, bounded by the file
  uint64_t done = 0;          // points read
  std::unique_ptr<laz::LazStream> laz;
  std::string error;
  std::string warning;  // what the header says that could not be taken as it stands

  // Stores the message and returns the nonzero result that every entry point passes back to the
  // caller.
  laszip_I32 fail(const char* what) {
    error = what;
    return 1;
  }
};

Reader* as_reader(laszip_POINTER p) {
  return static_cast<Reader*>(p);
}

// Record length of each point format without extra bytes.
constexpr uint16_t kBaseLength[11] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};

// Copies the fixed-width text as raw bytes. A NUL is neither added nor looked for, so a field that
// fills its whole width has no terminator.
void copy_text(char* out, const uint8_t* in, size_t n) {
  memcpy(out, in, n);
}

// Reads the records that follow the header; those that do not fit before the points are left out.
void read_vlrs(Reader* r, ByteReader& in, uint32_t declared, uint64_t limit) {
  r->vlrs.clear();
  for (uint32_t i = 0; i < declared; i++) {
    // 54 is the size of a record header: 2 + 16 + 2 + 2 + 32 bytes. Records are read only while
    // they end before `limit`, the start of the points.
    if (in.pos + 54 > limit) break;  // the rest do not fit before the points: left out
    laszip_vlr v{};
    v.reserved = in.u16le();
    copy_text(v.user_id, in.take(16), 16);
    v.record_id = in.u16le();
    v.record_length_after_header = in.u16le();
    copy_text(v.description, in.take(32), 32);
    // A record whose payload would run past the points stops the loop. Its header has already been
    // consumed, so `in.pos` stands 54 bytes past the last kept record.
    if (in.pos + v.record_length_after_header > limit) break;
    v.data = in.take(v.record_length_after_header);
    if (in.fail) break;
    r->vlrs.push_back(v);
  }
}

// Extended records have a 60-byte header with a 64-bit length. Unlike `read_vlrs`, they are
// bounded only by the end of the data and not by the points.
void read_evlrs(Reader* r) {
  r->evlrs.clear();
  laszip_header& h = r->header;
  ByteReader in(r->data, r->size);
  // An offset beyond the data leaves the list empty. `parse_header` then reports zero extended
  // records.
  if (!in.seek(h.start_of_first_extended_variable_length_record)) return;
  for (uint32_t i = 0; i < h.number_of_extended_variable_length_records; i++) {
    if (!in.has(60)) break;
    laszip_evlr v{};
    v.reserved = in.u16le();
    copy_text(v.user_id, in.take(16), 16);
    v.record_id = in.u16le();
    v.record_length_after_header = in.u64le();
    copy_text(v.description, in.take(32), 32);
    if (!in.has(v.record_length_after_header)) break;
    v.data = in.take(v.record_length_after_header);
    r->evlrs.push_back(v);
  }
}

bool is_laz_record(const laszip_vlr& v) {
  // `strncmp` over 16 bytes compares the whole `user_id` field, which may have no terminator.
  return v.record_id == 22204 && strncmp(v.user_id, "laszip encoded", 16) == 0;
}

// Fills `r->header` from the bytes and sets up the point state that `laszip_read_point` needs. It
// returns 0 or the result of `fail`. The header is reset first, so a failed parse leaves no fields
// from an earlier file.
laszip_I32 parse_header(Reader* r, laszip_BOOL* is_compressed) {
  laszip_header& h = r->header;
  h = laszip_header{};
  ByteReader in(r->data, r->size);
  const uint8_t* sig = in.take(4);
  if (!sig || memcmp(sig, "LASF", 4) != 0) return r->fail("not a LAS file");
  h.file_source_ID = in.u16le();
  h.global_encoding = in.u16le();
  h.project_ID_GUID_data_1 = in.u32le();
  h.project_ID_GUID_data_2 = in.u16le();
  h.project_ID_GUID_data_3 = in.u16le();
  in.read(h.project_ID_GUID_data_4, 8);
  h.version_major = in.u8();
  h.version_minor = in.u8();
  in.read(h.system_identifier, 32);
  in.read(h.generating_software, 32);
  h.file_creation_day = in.u16le();
  h.file_creation_year = in.u16le();
  h.header_size = in.u16le();
  h.offset_to_point_data = in.u32le();
  h.number_of_variable_length_records = in.u32le();
  uint8_t format = in.u8();
  h.point_data_record_length = in.u16le();
  h.number_of_point_records = in.u32le();
  for (auto& n : h.number_of_points_by_return) n = in.u32le();
  h.x_scale_factor = in.f64le();
  h.y_scale_factor = in.f64le();
  h.z_scale_factor = in.f64le();
  h.x_offset = in.f64le();
  h.y_offset = in.f64le();
  h.z_offset = in.f64le();
  h.max_x = in.f64le();
  h.min_x = in.f64le();
  h.max_y = in.f64le();
  h.min_y = in.f64le();
  h.max_z = in.f64le();
  h.min_z = in.f64le();
  // `ByteReader` sets `fail` instead of stopping, so one check after all the fixed fields covers a
  // short file.
  if (in.fail) return r->fail("truncated LAS header");
  if (h.version_major != 1 || h.version_minor > 4) return r->fail("unknown LAS version");
  // 227 is the length of the fields read so far. A declared size beyond the data is rejected
  // before it is used as an offset.
  if (h.header_size < 227 || h.header_size > r->size) return r->fail("bad LAS header size");
  uint32_t standard = 227;
  // Each version's fields are read only if the declared size holds them. `standard` then marks
  // where user data in the header begins: 227, 235 or 375. For example, version 1.2 with size 235
  // gives 8 bytes of user data.
  if (h.version_minor >= 3 && h.header_size >= 235) {
    h.start_of_waveform_data_packet_record = in.u64le();
    standard = 235;
  }
  if (h.version_minor >= 4 && h.header_size >= 375) {
    h.start_of_first_extended_variable_length_record = in.u64le();
    h.number_of_extended_variable_length_records = in.u32le();
    h.extended_number_of_point_records = in.u64le();
    for (auto& n : h.extended_number_of_points_by_return) n = in.u64le();
    standard = 375;
  }
  h.user_data_in_header_size = h.header_size - standard;
  h.user_data_in_header = h.user_data_in_header_size ? r->data + standard : nullptr;

  // The top two bits of the format byte flag compression; the low six give the format. For
  // example, 0x86 is a compressed format 6.
  r->compressed = (format & 0xc0) != 0;
  h.point_data_format = format & 0x3f;
  if (h.point_data_format > 10) return r->fail("unknown LAS point format");
  // This also guarantees the record length is at least 20. The divisions by it below and `extra`
  // (length minus base) can therefore never be zero-sized or negative.
  if (h.point_data_record_length < kBaseLength[h.point_data_format])
    return r->fail("LAS point record too short for its format");
  if (h.offset_to_point_data < h.header_size || h.offset_to_point_data > r->size)
    return r->fail("bad offset to the LAS points");

  // Records start right after the declared header size, not after `standard`.
  ByteReader vin(r->data, r->size, h.header_size);
  read_vlrs(r, vin, h.number_of_variable_length_records, h.offset_to_point_data);
  uint64_t vlr_end = vin.pos;
  // This keeps the file's own offset. Decompression and plain reads need it after the header's
  // offset is lowered below.
  r->point_offset = h.offset_to_point_data;

  laz::LazSetup setup;
  bool have_setup = false;
  // Only the first compressor record found is parsed and removed. Any later one stays among the
  // ordinary records.
  for (size_t i = 0; i < r->vlrs.size(); i++) {
    if (!is_laz_record(r->vlrs[i])) continue;
    const laszip_vlr& v = r->vlrs[i];
    if (const char* e = laz::parse_laz_setup(v.data, v.record_length_after_header, &setup))
      return r->fail(e);
    have_setup = true;
    // The compressor's record is no part of the cloud: the header reads as the plain file's.
    h.offset_to_point_data -= 54 + v.record_length_after_header;
    // Erasing happens before `h.vlrs` is taken, so the header never points at the removed entry.
    r->vlrs.erase(r->vlrs.begin() + static_cast<long>(i));
    break;
  }
  h.number_of_variable_length_records = static_cast<uint32_t>(r->vlrs.size());
  h.vlrs = r->vlrs.empty() ? nullptr : r->vlrs.data();
  // This covers the bytes between where record reading stopped and the points, measured with the
  // file's offset and not the lowered one.
  h.user_data_after_header_size = static_cast<uint32_t>(r->point_offset - vlr_end);
  h.user_data_after_header = h.user_data_after_header_size ? r->data + vlr_end : nullptr;

  if (h.version_minor >= 4 && h.number_of_extended_variable_length_records) read_evlrs(r);
  h.number_of_extended_variable_length_records = static_cast<uint32_t>(r->evlrs.size());
  h.evlrs = r->evlrs.empty() ? nullptr : r->evlrs.data();

  // A version 1.4 file counts its points in 64 bits; the 32-bit count is kept for older readers
  // and may be 0, or stale when a tool appended points and updated one count only.
  const uint64_t legacy = h.number_of_point_records;
  const uint64_t extended = h.extended_number_of_point_records;
  uint64_t count = legacy;
  // The 64-bit count wins only in version 1.4 and only when it is nonzero. For example, legacy 0
  // and extended 5,000,000,000 gives 5,000,000,000.
  if (h.version_minor >= 4 && extended) count = extended;
  char note[160] = "";
  if (h.version_minor >= 4 && legacy && extended && legacy != extended)
    snprintf(note, sizeof note, "the header counts %llu points, and %llu in its 32-bit count",
             static_cast<unsigned long long>(extended), static_cast<unsigned long long>(legacy));

  // The most points the data can hold. For plain files this is the whole records after the point
  // offset, which the check above keeps at or below the size. For example, size 1000, offset 375
  // and length 30 give 625 / 30 = 20.
  uint64_t fits;
  if (r->compressed) {
    // A compression flag without the record cannot be decoded, so opening fails rather than
    // reading compressed bytes as plain ones.
    if (!have_setup) return r->fail("compressed LAS file without its LAZ record");
    r->laz = std::make_unique<laz::LazStream>();
    if (const char* e =
            r->laz->open(r->data, r->size, r->point_offset, setup, h.point_data_record_length))
      return r->fail(e);
    fits = r->laz->bound();
  } else {
    fits = (r->size - r->point_offset) / h.point_data_record_length;
  }
  // The count is what the file can hold at most.
  if (count > fits) {
    // This replaces any count-mismatch note, so `warning` holds one message at most.
    snprintf(note, sizeof note, "the header counts %llu points, the file holds at most %llu",
             static_cast<unsigned long long>(count), static_cast<unsigned long long>(fits));
    count = fits;
  }
  r->npoints = count;
  r->warning = note;
  // Both counts of the header say the points that will be read.
  if (h.number_of_point_records)
    h.number_of_point_records = count <= 0xffffffffu ? static_cast<uint32_t>(count) : 0;
  if (h.extended_number_of_point_records) h.extended_number_of_point_records = count;

  r->record.assign(h.point_data_record_length, 0);
  // For example, format 6 with record length 34 leaves 34 − 30 = 4 extra bytes, exposed through
  // `point.extra_bytes`.
  r->extra.assign(h.point_data_record_length - kBaseLength[h.point_data_format], 0);
  r->point = laszip_point{};
  r->point.num_extra_bytes = static_cast<laszip_I32>(r->extra.size());
  r->point.extra_bytes = r->extra.empty() ? nullptr : r->extra.data();
  r->done = 0;
  if (is_compressed) *is_compressed = r->compressed;
  return 0;
}

// Rounds half away from zero before truncation: 2.5 gives 3 and −2.5 gives −3.
int16_t quantize(float v) {
  return static_cast<int16_t>(v >= 0 ? v + 0.5f : v - 0.5f);
}

// The point record from its LAS bytes.
void fill_point(laszip_point& p, const uint8_t* b, uint8_t format, uint8_t* extra, size_t n_extra) {
  // Reads only the first 20 or 30 bytes by fixed offsets. The tail is placed by `at`, which grows
  // by each optional block the format has.
  p.X = laz::get_i32(b);
  p.Y = laz::get_i32(b + 4);
  p.Z = laz::get_i32(b + 8);
  p.intensity = laz::get_u16(b + 12);
  size_t at;
  if (format < 6) {
    p.return_number = b[14] & 7;
    p.number_of_returns = (b[14] >> 3) & 7;
    p.scan_direction_flag = (b[14] >> 6) & 1;
    p.edge_of_flight_line = b[14] >> 7;
    p.classification = b[15] & 31;
    p.synthetic_flag = (b[15] >> 5) & 1;
    p.keypoint_flag = (b[15] >> 6) & 1;
    p.withheld_flag = b[15] >> 7;
    p.scan_angle_rank = static_cast<int8_t>(b[16]);
    p.user_data = b[17];
    p.point_source_ID = laz::get_u16(b + 18);
    at = 20;
    if (format != 0 && format != 2) {
      uint64_t t = laz::get_u64(b + at);
      // The eight bytes are copied as a bit pattern into the double, not converted as an integer.
      memcpy(&p.gps_time, &t, 8);
      at += 8;
    }
    if (format == 2 || format == 3 || format == 5) {
      for (int i = 0; i < 3; i++) p.rgb[i] = laz::get_u16(b + at + 2 * i);
      at += 6;
    }
  } else {
    uint32_t r = b[14] & 15, n = b[14] >> 4;
    p.extended_return_number = r & 15;
    p.extended_number_of_returns = n & 15;
    if (n > 7) {
      // Counts above 7 do not fit the 3-bit legacy fields. With n = 10: r = 3 stays 3, r = 8
      // becomes 6, and r = 10 (r ≥ n) becomes 7. The count itself becomes 7.
      p.return_number = r > 6 ? (r >= n ? 7 : 6) : r;
      p.number_of_returns = 7;
    } else {
      p.return_number = r & 7;
      p.number_of_returns = n & 7;
    }
    p.extended_classification_flags = b[15] & 15;
    p.synthetic_flag = b[15] & 1;
    p.keypoint_flag = (b[15] >> 1) & 1;
    p.withheld_flag = (b[15] >> 2) & 1;
    p.extended_scanner_channel = (b[15] >> 4) & 3;
    p.scan_direction_flag = (b[15] >> 6) & 1;
    p.edge_of_flight_line = b[15] >> 7;
    p.extended_classification = b[16];
    // Classes above 31 do not fit the legacy 5-bit field and read as 0 there. The full value stays
    // in `extended_classification`.
    p.classification = b[16] < 32 ? b[16] : 0;
    p.user_data = b[17];
    p.extended_scan_angle = static_cast<int16_t>(laz::get_u16(b + 18));
    // For example, an angle of 15000 gives 90, and −25000 gives −150, which is then clamped to
    // −128.
    int16_t rank = quantize(0.006f * p.extended_scan_angle);
    p.scan_angle_rank = static_cast<int8_t>(rank < -128 ? -128 : (rank > 127 ? 127 : rank));
    p.point_source_ID = laz::get_u16(b + 20);
    uint64_t t = laz::get_u64(b + 22);
    memcpy(&p.gps_time, &t, 8);
    p.extended_point_type = 1;
    at = 30;
    if (format == 7 || format == 8 || format == 10) {
      for (int i = 0; i < 3; i++) p.rgb[i] = laz::get_u16(b + at + 2 * i);
      at += 6;
      if (format != 7) p.rgb[3] = laz::get_u16(b + at), at += 2;
    }
  }
  if (format == 4 || format == 5 || format == 9 || format == 10) {
    memcpy(p.wave_packet, b + at, 29);
    at += 29;
  }
  // The extra bytes are the last part of the record, after any colour and wave packet.
  if (n_extra) memcpy(extra, b + at, n_extra);
}

}  // namespace

laszip_I32 laszip_create(laszip_POINTER* pointer) {
  if (!pointer) return 1;
  *pointer = new (std::nothrow) Reader();
  return *pointer ? 0 : 1;
}

laszip_I32 laszip_get_error(laszip_POINTER pointer, laszip_CHAR** error) {
  if (!pointer || !error) return 1;
  Reader* r = as_reader(pointer);
  *error = r->error.empty() ? nullptr : &r->error[0];
  return 0;
}

laszip_I32 laszip_get_warning(laszip_POINTER pointer, laszip_CHAR** warning) {
  if (!pointer || !warning) return 1;
  Reader* r = as_reader(pointer);
  *warning = r->warning.empty() ? nullptr : &r->warning[0];
  return 0;
}

laszip_I32 laszip_get_point_count(laszip_POINTER pointer, laszip_I64* count) {
  if (!pointer || !count) return 1;
  Reader* r = as_reader(pointer);
  if (!r->open) return r->fail("reader not open");
  *count = static_cast<laszip_I64>(r->npoints);
  return 0;
}

laszip_I32 laszip_get_header_pointer(laszip_POINTER pointer, laszip_header** header_pointer) {
  if (!pointer || !header_pointer) return 1;
  *header_pointer = &as_reader(pointer)->header;
  return 0;
}

laszip_I32 laszip_get_point_pointer(laszip_POINTER pointer, laszip_point** point_pointer) {
  if (!pointer || !point_pointer) return 1;
  *point_pointer = &as_reader(pointer)->point;
  return 0;
}

laszip_I32 laszip_open_reader_stream(laszip_POINTER pointer, const laszip_U8* data, laszip_U64 size,
                                     laszip_BOOL* is_compressed) {
  if (!pointer) return 1;
  Reader* r = as_reader(pointer);
  // Opening twice would replace the data under a live decoder, so the handle must be closed first.
  if (r->open) return r->fail("reader already open");
  if (!data && size) return r->fail("no data");
  r->data = data;
  r->size = size;
  r->open = true;
  if (laszip_read_header(pointer, is_compressed)) {
    // The message is copied first: `fail` assigns `error`, and passing it its own buffer would
    // read from the string being replaced. Closing lets the handle be opened again.
    std::string e = r->error;
    laszip_close_reader(pointer);
    return r->fail(e.c_str());
  }
  return 0;
}

laszip_I32 laszip_read_header(laszip_POINTER pointer, laszip_BOOL* is_compressed) {
  if (!pointer) return 1;
  Reader* r = as_reader(pointer);
  if (!r->open) return r->fail("reader not open");
  r->error.clear();
  r->warning.clear();
  // Record vectors, buffers and the stream allocate while parsing. Running out of memory becomes
  // an error result instead of an exception leaving the C interface.
  try {
    return parse_header(r, is_compressed);
  } catch (const std::bad_alloc&) {
    return r->fail("out of memory");
  }
}

laszip_I32 laszip_read_point(laszip_POINTER pointer) {
  if (!pointer) return 1;
  Reader* r = as_reader(pointer);
  if (!r->open) return r->fail("reader not open");
  if (r->done >= r->npoints) return r->fail("no more points");
  const uint8_t* b;
  uint8_t format = r->header.point_data_format;
  uint16_t length = r->header.point_data_record_length;
  if (r->laz) {
    if (const char* e = r->laz->read(r->record.data())) return r->fail(e);
    b = r->record.data();
  } else {
    // Plain points are found from `done` alone. This is why a seek only needs to set `done`.
    ByteReader in(r->data, r->size, r->point_offset + r->done * length);
    b = in.take(length);
    if (!b) return r->fail("truncated LAS point data");
  }
  fill_point(r->point, b, format, r->extra.data(), r->extra.size());
  r->done++;
  return 0;
}

laszip_I32 laszip_split_points(laszip_POINTER pointer, int n, laszip_U64* first) {
  if (!pointer || !first || n < 1) return 1;
  Reader* r = as_reader(pointer);
  if (!r->open) return r->fail("reader not open");
  const uint64_t count = r->npoints;
  if (!r->laz) {
    // `first` must hold n + 1 entries. For example, count 10 and n 3 give 0, 3 + 1/3 = 3, 6 + 2/3
    // = 6, and 9 + 3/3 = 10. The remainder is spread without overflow because count % n is below
    // n.
    for (int k = 0; k <= n; k++) first[k] = count / uint64_t(n) * uint64_t(k) + count % n * k / n;
    return 0;
  }
  const uint64_t chunks = r->laz->tabled_chunks();
  // Without a chunk table there are no starts to split at. This returns 1 without setting an error
  // message.
  if (chunks == 0) return 1;
  // Compressed splits fall on chunk starts, so each part can begin with a seek. The last entry is
  // always `count`, and a chunk start past `count` is cut to it.
  for (int k = 0; k <= n; k++) {
    const uint64_t p = r->laz->chunk_first_point(chunks * uint64_t(k) / uint64_t(n));
    first[k] = k == n || p > count ? count : p;
  }
  return 0;
}

laszip_I32 laszip_seek_point(laszip_POINTER pointer, laszip_U64 index) {
  if (!pointer) return 1;
  Reader* r = as_reader(pointer);
  if (!r->open) return r->fail("reader not open");
  // Seeking is allowed only before any point is read. Seeking to `npoints` itself is allowed and
  // leaves nothing to read.
  if (r->done != 0 || index > r->npoints) return r->fail("cannot seek to that point");
  if (r->laz && index > 0 && index < r->npoints) {
    // The chunk whose first point it is.
    const uint64_t chunks = r->laz->tabled_chunks();
    uint64_t lo = 0, hi = chunks;
    // Finds the first chunk whose first point is not below `index`. Only an exact chunk start can
    // be seeked to in a compressed file. For example, with starts 0, 50000 and 100000, index 50000
    // gives chunk 1, and 60000 fails.
    while (lo < hi) {
      const uint64_t mid = lo + (hi - lo) / 2;
      if (r->laz->chunk_first_point(mid) < index) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo >= chunks || r->laz->chunk_first_point(lo) != index || !r->laz->seek_chunk(lo))
      return r->fail("cannot seek to that point");
  }
  r->done = index;
  return 0;
}

laszip_I32 laszip_read_xyz_rgb(laszip_POINTER pointer, laszip_U64 n, laszip_I32* xyz,
                               laszip_U16* rgb, laszip_U64* got) {
  // `got` is set before any read, so the caller always learns how many points were delivered, even
  // when the loop stops early with an error.
  if (!pointer || !got || (n && (!xyz || !rgb))) return 1;
  *got = 0;
  Reader* r = as_reader(pointer);
  if (!r->open) return r->fail("reader not open");
  const uint8_t format = r->header.point_data_format;
  const uint16_t length = r->header.point_data_record_length;
  // Where the colour lies in the record, or 0 for none.
  const size_t at_rgb = format == 2                                  ? 20
                        : format == 3 || format == 5                 ? 28
                        : format == 7 || format == 8 || format == 10 ? 30
                                                                     : 0;
  for (uint64_t i = 0; i < n; i++) {
    if (r->done >= r->npoints) return r->fail("no more points");
    const uint8_t* b;
    if (r->laz) {
      if (const char* e = r->laz->read(r->record.data())) return r->fail(e);
      b = r->record.data();
    } else {
      ByteReader in(r->data, r->size, r->point_offset + r->done * length);
      b = in.take(length);
      if (!b) return r->fail("truncated LAS point data");
    }
    xyz[3 * i] = laz::get_i32(b);
    xyz[3 * i + 1] = laz::get_i32(b + 4);
    xyz[3 * i + 2] = laz::get_i32(b + 8);
    for (int k = 0; k < 3; k++) rgb[3 * i + k] = at_rgb ? laz::get_u16(b + at_rgb + 2 * k) : 0;
    r->done++;
    ++*got;
  }
  return 0;
}

laszip_I32 laszip_close_reader(laszip_POINTER pointer) {
  if (!pointer) return 1;
  Reader* r = as_reader(pointer);
  if (!r->open) return r->fail("reader not open");
  // Only the stream and the data are dropped. The header, records and last error stay in the
  // handle until it is opened again or destroyed.
  r->open = false;
  r->laz.reset();
  r->data = nullptr;
  r->size = 0;
  r->npoints = r->done = 0;
  return 0;
}

laszip_I32 laszip_destroy(laszip_POINTER pointer) {
  if (!pointer) return 1;
  // Deletes the handle whether or not it is open; the stream goes with it.
  delete as_reader(pointer);
  return 0;
}

}  // namespace dax
