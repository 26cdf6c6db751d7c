#include "model_io/molecule/molecule.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/content.h"
#include "core/filebuf.h"
#include "core/openfile.h"
#include "core/status.h"
#include "core/terminal.h"
#include "core/ui.h"
#include "model_io/molecule/mol_text.h"
#include "platform/memory.h"
#include "render3d/bonds.h"
#include "render3d/camera.h"
#include "render3d/colour_schemes.h"
#include "render3d/groups.h"
#include "render3d/navigate.h"
#include "render3d/palette.h"
#include "render3d/raster_dispatch.h"
#include "render3d/render3d.h"
#include "render3d/scene.h"
#include "render3d/shading.h"

namespace dax {

uint64_t mol_gzip_cap = uint64_t{1} << 30;
char mol_note[160];

// The element symbols of hydrogen to lawrencium, one-letter symbols padded with a blank.
const char ElemNames[103][3] = {
    "H ", "He", "Li", "Be", "B ", "C ", "N ", "O ", "F ", "Ne", "Na", "Mg", "Al", "Si", "P ",
    "S ", "Cl", "Ar", "K ", "Ca", "Sc", "Ti", "V ", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y ", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh",
    "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I ", "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W ", "Re",
    "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U ", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr"};

namespace {

int lookup(char a, char b) {
  for (int i = 0; i < 103; i++)
    if (ElemNames[i][0] == a && ElemNames[i][1] == b) return i + 1;
  return 0;
}

inline bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
inline bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

int GetOrd(const char* s) {
  if (!s || strnlen(s, 8) >= 8) return 0;
  if (strcmp(s, "D") == 0) return 1;
  if (!is_upper(s[0])) return 0;
  int n = 0;
  while (is_letter(s[n])) n++;
  if (n > 2) return 0;
  if (n == 2) {
    int e = lookup(s[0], s[1]);
    if (!e && is_upper(s[1])) e = lookup(s[0], static_cast<char>(s[1] - 'A' + 'a'));
    if (e) return e;
  }
  return lookup(s[0], ' ');
}

int test_bond(int a, int b) {
  if (a < 1 || b < 1 || a > n_atoms || b > n_atoms) return 1;
  const float* p = at_r + 3 * static_cast<int64_t>(a - 1);
  const float* q = at_r + 3 * static_cast<int64_t>(b - 1);
  double d2 = 0;
  for (int k = 0; k < 3; k++) {
    const double d = static_cast<double>(p[k]) - q[k];
    d2 += d * d;
  }
  return d2 >= 0.01 && d2 <= 9 ? 0 : 1;
}

bool mol_file_bytes(const char* path, std::string* out, const unsigned char** data,
                    uint64_t* size) {
  if (bin_content && strcmp(path, openfilename) == 0) {
    *data = bin_content, *size = bin_size;
    return true;
  }
  FILE* f = dax_fopen(path, "rb");
  if (!f) return false;
  bool ok = fseek(f, 0, SEEK_END) == 0;
  const long n = ok ? ftell(f) : -1;
  ok = ok && n >= 0 && static_cast<uint64_t>(n) < kMaxFileSize &&
       memory_fits(static_cast<uint64_t>(n)) && fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    try {
      out->resize(static_cast<size_t>(n));
      ok = fread(&(*out)[0], 1, out->size(), f) == out->size();
    } catch (...) {
      ok = false;
    }
  }
  fclose(f);
  if (!ok) return false;
  *data = reinterpret_cast<const unsigned char*>(out->data());
  *size = out->size();
  return true;
}

namespace {

enum class Format { pdb, pdbq, cml, mdl, xyz, dat, gpr, md, none, unknown };

bool ends(const char* s, size_t n, const char* e) {
  const size_t m = strlen(e);
  return n >= m && memcmp(s + n - m, e, m) == 0;
}

Format format_of(const char* s) {
  const size_t n = strnlen(s, 1 << 20);
  for (const char* e : {".pdb", ".PDB", ".pdb~", ".pdb.gz", ".PDB.GZ", ".pdz", ".PDZ", ".GZ"})
    if (ends(s, n, e)) return Format::pdb;
  if (n >= 7 && memcmp(s + n - 7, ".pdb[", 5) == 0) return Format::pdb;
  if (ends(s, n, ".pdbq") || ends(s, n, ".pdbq.gz")) return Format::pdbq;
  if (ends(s, n, ".cml") || ends(s, n, ".CML")) return Format::cml;
  if (ends(s, n, ".mol") || ends(s, n, ".sdf")) return Format::mdl;
  if (ends(s, n, ".xyz") || ends(s, n, ".XYZ") || ends(s, n, ".xyz.gz")) return Format::xyz;
  if (ends(s, n, ".dat")) return Format::dat;
  if (ends(s, n, ".gpr")) return Format::gpr;
  if (ends(s, n, ".md")) return Format::md;
  if (ends(s, n, ".plt") || ends(s, n, ".PLT") || ends(s, n, ".pov")) return Format::none;
  return Format::unknown;
}

// Inflated text stops at this many times the compressed bytes (at least kGzipFloor): PDB text
// compresses about five times, the deflate format at most about a thousand times.
constexpr uint64_t kGzipRatio = 100;
constexpr uint64_t kGzipFloor = uint64_t{1} << 20;
// The window is kept alive after each of these many bytes inflated.
constexpr uint64_t kGzipCheckEvery = uint64_t{64} << 20;

// Inflated text in one growing block.
struct Inflated {
  unsigned char* data = nullptr;
  uint64_t size = 0, cap = 0;
  uint64_t limit = 0;  // the size it may reach
  bool cut = false;    // more text followed the limit, or memory ran out
  Inflated() = default;
  Inflated(const Inflated&) = delete;
  Inflated& operator=(const Inflated&) = delete;
  ~Inflated() { free(data); }

  // Doubles the block (up to max bytes); memory is asked once a doubling.
  bool grow(uint64_t max) {
    if (cap >= max) return false;
    uint64_t want = cap ? 2 * cap : uint64_t{1} << 16;
    if (want > max) want = max;
    if (!memory_fits(want)) return false;
    void* p = realloc(data, static_cast<size_t>(want));
    if (!p) return false;
    data = static_cast<unsigned char*>(p);
    cap = want;
    return true;
  }
};

// Inflates gzip data (members one after another) into out, at most mol_gzip_cap bytes and at most
// kGzipRatio times the compressed size. What was decoded before an error or a limit stays.
void gunzip(const unsigned char* data, uint64_t size, Inflated* out) {
  const uint64_t by_ratio = size < kGzipFloor / kGzipRatio ? kGzipFloor : size * kGzipRatio;
  out->limit = by_ratio < mol_gzip_cap ? by_ratio : mol_gzip_cap;
  z_stream z;
  memset(&z, 0, sizeof z);
  if (inflateInit2(&z, 15 + 32) != Z_OK) return;
  const unsigned char* in = data;
  uint64_t left = size;
  uint64_t next_check = kGzipCheckEvery;
  for (;;) {
    if (z.avail_in == 0 && left > 0) {
      const uInt take = left > 0x40000000u ? 0x40000000u : static_cast<uInt>(left);
      z.next_in = const_cast<Bytef*>(in);
      z.avail_in = take;
      in += take, left -= take;
    }
    // One byte of room beyond the limit tells whether more text follows it.
    if (out->size == out->cap && !out->grow(out->limit + 1)) {
      out->cut = true;
      break;
    }
    const uint64_t room = out->cap - out->size;
    z.next_out = out->data + out->size;
    z.avail_out = room > 0x40000000u ? 0x40000000u : static_cast<uInt>(room);
    const uInt before = z.avail_out;
    const int r = inflate(&z, Z_NO_FLUSH);
    const uInt got = before - z.avail_out;
    out->size += got;
    if (out->size > out->limit) {
      out->size = out->limit;
      out->cut = true;
      break;
    }
    if (out->size >= next_check) {
      ui->check();
      next_check += kGzipCheckEvery;
    }
    if (r == Z_STREAM_END) {
      // Another member may follow.
      if (z.avail_in == 0 && left == 0) break;
      const unsigned char* next = z.avail_in ? z.next_in : in;
      const uint64_t rest = z.avail_in ? z.avail_in + left : left;
      if (rest < 2 || next[0] != 0x1F || next[1] != 0x8B) break;
      if (inflateReset(&z) != Z_OK) break;
      continue;
    }
    if (r != Z_OK || (got == 0 && z.avail_in == 0 && left == 0)) break;
  }
  inflateEnd(&z);
  if (out->cut) say("gzip data cut at %llu MB\n", mega_bytes(out->size));
}

// The number in eight fixed columns with three decimals: digits only, the decimal point not
// read, a '-' in the first four columns makes it negative.
double fixed_number(const char* c) {
  double v = 0;
  bool neg = false;
  const double w[4] = {1000, 100, 10, 1};
  for (int i = 0; i < 4; i++) {
    if (c[i] == '-') neg = true;
    if (is_digit(c[i])) v += w[i] * (c[i] - '0');
  }
  auto blank = [](char ch) { return ch == ' ' || ch == 0; };
  if (!blank(c[5])) {
    if (is_digit(c[5])) v += 0.1 * (c[5] - '0');
    if (!blank(c[6])) {
      if (is_digit(c[6])) v += 0.01 * (c[6] - '0');
      if (!blank(c[7]) && is_digit(c[7])) v += 0.001 * (c[7] - '0');
    }
  }
  return neg ? -v : v;
}

inline int digit_or_0(char c) {
  return is_digit(c) ? c - '0' : 0;
}

// Up to max numbers separated by blanks, tabs or commas; the count read.
int numbers(const char* s, double* out, int max, const char** rest = nullptr) {
  int n = 0;
  const char* p = s;
  while (n < max) {
    while (*p == ' ' || *p == '\t' || *p == ',') p++;
    if (!*p) break;
    char* e = nullptr;
    const double v = strtod(p, &e);
    if (e == p) break;
    out[n++] = v;
    p = e;
  }
  if (rest) *rest = p;
  return n;
}

bool finite3(double x, double y, double z) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

struct ColourRule {
  char text[97];
  int index;
};

// Lines of unknown elements shown on the console, the first few of them.
constexpr int kShownUnknown = 5;

struct MolRead {
  int mode = 0;
  Format fmt = Format::pdb;
  int first_atom = 0;
  int group = 0;
  char chain = 0;          // the chain of the atom before, 0 at the start of a group
  std::vector<int> names;  // the chain name's group of each group number read
  std::unordered_map<std::string, char> alternates;  // atom -> its first alternate location
  int skipped_alternates = 0;
  bool v3000 = false;
  int model = 0;
  int wanted = -1;  // the model asked for, -1 all
  std::vector<ColourRule> rules;
  std::unordered_map<int, int> by_serial;  // serial -> point, the first new atom with it
  int unknown = 0;
  bool stop = false;

  void unknown_element(const char* line) {
    if (++unknown <= kShownUnknown)
      say("unknown element, atom skipped: %.*s\n",
          static_cast<int>(utf8_prefix(line, strlen(line), 80)), line);
  }
  // Opens the slot of the next atom; false (reading ends) when there is no room.
  bool open_slot(int element, double x, double y, double z) {
    if (AddBall(element, x, y, z)) {
      stop = true;
      return false;
    }
    return true;
  }
  // The slot becomes an atom of the current group.
  int commit() {
    const int i = n_atoms++;
    set_group(i, group);
    return i;
  }
  // The next atom starts a new group.
  void next_group() {
    group++;
    chain = 0;
  }
};

// ---- PDB ----------------------------------------------------------------------------------

void pdb_colour_rule(MolRead& r, const char* L) {
  auto component = [&](int col) {
    char tmp[9];
    memcpy(tmp, L + col, 8);
    tmp[8] = 0;
    const double v = atof(tmp);
    const double c = v >= 0 ? (v <= 1 ? v : 1) : 0;  // NaN too
    return static_cast<int>(255 * c);
  };
  ColourRule rule;
  memcpy(rule.text, L, 96);
  rule.text[96] = 0;
  rule.index = AddColor(component(30), component(38), component(46));
  try {
    r.rules.push_back(rule);
  } catch (...) {
  }
}

void pdb_conect(MolRead& r, const MolLines& in) {
  int pts[5];
  int n = 0;
  for (int f = 0; f < 5; f++) {
    const int last = 6 + 5 * f + 4;  // 0-based index of the field's last column
    if (in.len <= last) break;
    char tmp[6];
    memcpy(tmp, in.line + 6 + 5 * f, 5);
    tmp[5] = 0;
    const auto it = r.by_serial.find(atoi(tmp));
    pts[n++] = it == r.by_serial.end() ? -1 : it->second;
  }
  if (n > 0 && pts[0] >= 0)
    for (int f = 1; f < n; f++)
      if (pts[f] >= 0 && !test_bond(pts[0] + 1, pts[f] + 1)) AddBond(pts[0], pts[f], 0);
  if (n_bonds == 0) rm_bonds();
}

bool missing_position(const char* L) {
  return memcmp(L + 30, "9999.0009999.0009999.000", 24) == 0;
}

void pdb_atom(MolRead& r, const MolLines& in) {
  const char* L = in.line;
  if (r.wanted >= 0 && r.model != r.wanted) return;
  if (L[12] == ' ' && L[13] == 'Q') return;  // a pseudo atom
  if (missing_position(L)) return;
  // Of an atom in alternate locations only the first location is kept (blank or 'A' in most
  // files): the others would be bonded to it.
  if (L[16] != ' ' && L[16] != 0) {
    // The atom: its name, chain, residue number and insertion code, and the model.
    char key[16];
    memcpy(key, L + 12, 4);
    memcpy(key + 4, L + 21, 6);
    memcpy(key + 10, &r.model, sizeof r.model);
    const auto seen = r.alternates.emplace(std::string(key, 10 + sizeof r.model), L[16]);
    if (!seen.second && seen.first->second != L[16]) {
      r.skipped_alternates++;
      return;
    }
  }
  const ColourRule* rule = nullptr;
  for (const ColourRule& c : r.rules) {
    bool same = true;
    for (int k = 6; k < 30 && same; k++) same = c.text[k] == '#' || c.text[k] == L[k];
    if (same) {
      rule = &c;
      break;
    }
  }
  // The element from the atom name, columns 13-15.
  const char c13 = L[12], c14 = L[13], c15 = L[14];
  char sym[3] = {0, 0, 0};
  int element = 0;
  bool backbone = false;
  if (c13 == ' ' || is_digit(c13)) {
    if (c14 == ' ' || is_digit(c14)) {
      sym[0] = c15;
    } else if (c14 == 'C') {
      element = 6;
      backbone = c15 == 'A';
    } else if (c14 == 'M') {
      if (c15 == 'G')
        element = 12;
      else
        sym[0] = 'M';
    } else if (c14 == 'N') {
      element = 7;
    } else if (c14 == 'O') {
      element = 8;
    } else if (c14 == 'P') {
      element = 15;
      backbone = true;
    } else {
      sym[0] = c14;
    }
  } else if (c13 == 'H' && is_upper(c14)) {
    element = 1;
  } else {
    sym[0] = c13, sym[1] = c14;
  }
  if (!element) element = GetOrd(sym);
  if (!element) return r.unknown_element(L);
  if (r.fmt != Format::pdbq && in.len > 69) {
    const char c70 = L[69];
    if ((element == 20 || element == 48 || element == 58 || element == 96) && c70 == '6')
      element = 6;
    else if (element == 26 && c70 == '9')
      element = 9;
    else if ((element == 41 || element == 60) && c70 == '7')
      element = 7;
  }
  const double x = fixed_number(L + 30), y = fixed_number(L + 38), z = fixed_number(L + 46);
  // Another chain starts another group, with or without a TER record between.
  const char chain = L[21] ? L[21] : ' ';
  if (r.chain && chain != r.chain) r.next_group();
  if (!r.open_slot(element, x, y, z)) return;
  r.chain = chain;
  // The serial: the run of digits ending in column 11.
  int serial = 0, scale = 1;
  for (int k = 10; k >= 6 && is_digit(L[k]); k--) serial += scale * (L[k] - '0'), scale *= 10;
  const int i = r.commit();
  if (backbone) add_backbone(i);
  r.by_serial.emplace(serial, i);
  if (L[63] == '.') {
    double t = 100 * digit_or_0(L[60]) + 10 * digit_or_0(L[61]) + digit_or_0(L[62]);
    if (L[64] != ' ' && L[64] != 0) t += 0.1 * digit_or_0(L[64]) + 0.01 * digit_or_0(L[65]);
    set_temperature(i, static_cast<float>(t));
  }
  set_shapely(i, L + 17);
  if (r.fmt == Format::pdbq) {
    double q = fixed_number(L + 68);
    q = q < -3.3 ? -3.3 : q > 3.3 ? 3.3 : q;
    set_charge(i, static_cast<float>(q));
  }
  // The chain: its identifier names the group.
  const char chain_name[2] = {chain, 0};
  const int name = set_grp_id(chain_name);
  if (r.group < kMaxGroups) {
    if (r.names.size() <= static_cast<size_t>(r.group))
      r.names.resize(static_cast<size_t>(r.group) + 1, -1);
    r.names[static_cast<size_t>(r.group)] = name;
  }
  if (rule) set_usercol(i, rule->index);
}

void read_pdb(MolRead& r, MolLines& in) {
  while (!r.stop && in.next()) {
    if (in.starts("TER")) {
      if (n_atoms > 0) r.next_group();
    } else if (in.starts("ENDMDL") || in.starts("END")) {
      if (r.wanted >= 0 || n_atoms > 0) r.next_group(), r.model++;
    } else if (in.starts("COLO  ")) {
      pdb_colour_rule(r, in.line);
    } else if (in.starts("CONECT")) {
      pdb_conect(r, in);
    } else if (in.starts("ATOM  ") || in.starts("HETATM")) {
      pdb_atom(r, in);
    }
  }
}

// ---- MDL molfile and SD file ----------------------------------------------------------------

int field_int(const char* L, int from, int n) {
  char tmp[8];
  memcpy(tmp, L + from, static_cast<size_t>(n));
  tmp[n] = 0;
  return atoi(tmp);
}

void read_mdl(MolRead& r, MolLines& in) {
  for (int k = 0; k < 4; k++)
    if (!in.next()) return;
  if (strstr(in.line, "V3000")) {
    r.v3000 = true;  // its atoms are in blocks of another form, which this reader does not read
    return;
  }
  const int atoms = field_int(in.line, 0, 3), bonds = field_int(in.line, 3, 3);
  std::vector<int> point;  // the point of each atom position, -1 when skipped
  for (int a = 0; a < atoms && !r.stop && in.next(); a++) {
    double v[3] = {0, 0, 0};
    const char* rest = nullptr;
    numbers(in.line, v, 3, &rest);
    while (*rest == ' ' || *rest == '\t') rest++;
    char sym[3] = {rest[0], rest[0] ? rest[1] : static_cast<char>(0), 0};
    if (sym[1] == ' ' || sym[1] == '\t') sym[1] = 0;
    const int element = GetOrd(sym);
    if (!element || !finite3(v[0], v[1], v[2])) {
      r.unknown_element(in.line);
      point.push_back(-1);
      continue;
    }
    if (!r.open_slot(element, v[0], v[1], v[2])) break;
    point.push_back(r.commit());
  }
  auto at_pos = [&](int a) {
    return a >= 1 && a <= static_cast<int>(point.size()) ? point[static_cast<size_t>(a - 1)] : -1;
  };
  for (int b = 0; b < bonds && !r.stop && in.next(); b++) {
    if (in.starts("M  END") || in.starts("$$$$")) break;
    const int p = at_pos(field_int(in.line, 0, 3)), q = at_pos(field_int(in.line, 3, 3));
    if (p >= 0 && q >= 0 && !test_bond(p + 1, q + 1)) AddBond(p, q, 0);
  }
}

// ---- Point lists ------------------------------------------------------------------------------

void read_point_list(MolRead& r, MolLines& in) {
  while (!r.stop && in.next()) {
    if (in.starts("REMARK")) continue;
    double v[4] = {0, 0, 0, 0};
    if (numbers(in.line, v, 4) == 0) continue;  // an empty line is no point
    if (!finite3(v[0], v[1], v[2])) continue;
    if (!r.open_slot(100, v[0], v[1], v[2])) break;
    const int i = r.commit();
    if (std::isfinite(v[3])) set_charge(i, static_cast<float>(v[3]));
  }
}

void read_grid_list(MolRead& r, MolLines& in) {
  bool first = true;
  while (!r.stop && in.next()) {
    if (first) {
      first = false;
      const char c = in.line[0];
      if (!(is_digit(c) || c == '-' || c == '+')) continue;
    }
    if (in.line[0] == '#') continue;
    double v[3] = {0, 0, 0};
    if (numbers(in.line, v, 3) < 2 || !finite3(v[0], v[1], v[2])) continue;
    if (!r.open_slot(2, v[0], v[1], v[2])) break;
    r.commit();
  }
}

// ---- Sectioned atom file ----------------------------------------------------------------------

void read_gpr(MolRead& r, MolLines& in) {
  int atoms = -1;
  while (in.next())
    if (in.starts("!Atoms ") && (atoms = atoi(in.line + 7)) != -1) break;
  if (atoms < 0) return;
  const int first = r.first_atom;
  int got = 0;
  for (int a = 0; a < atoms && !r.stop && in.next(); a++) {
    double v[2] = {0, 0};
    const int n = numbers(in.line, v, 2);
    double e = n >= 2 ? v[1] : v[0];
    e = e >= 1 ? (e <= 103 ? e : 103) : 1;  // the element tables end at 103
    if (!r.open_slot(static_cast<int>(e), a, 0, 0)) break;
    r.commit();
    got++;
  }
  auto inside = [&](double v) { return v >= 0 && v < got; };
  int bonds = 0;
  while (in.next()) {
    if (in.starts("!Bonds ")) {
      bonds = atoi(in.line + 7);
      break;
    }
  }
  for (int b = 0; b < bonds && in.next(); b++) {
    double v[2];
    if (numbers(in.line, v, 2) == 2 && inside(v[0]) && inside(v[1]))
      AddBond(first + static_cast<int>(v[0]), first + static_cast<int>(v[1]), 0);
  }
  while (in.next() && !in.starts("!Coord")) {
  }
  bool charges = false;
  while (in.next()) {
    if (in.starts("!Charges")) {
      charges = true;
      break;
    }
    double v[4];
    if (numbers(in.line, v, 4) == 4 && inside(v[0]) && finite3(v[1], v[2], v[3])) {
      float* p = at_r + 3 * static_cast<int64_t>(first + static_cast<int>(v[0]));
      p[0] = static_cast<float>(10 * v[1]), p[1] = static_cast<float>(10 * v[2]);
      p[2] = static_cast<float>(10 * v[3]);
    }
  }
  while (charges && in.next()) {
    double v[2];
    if (numbers(in.line, v, 2) == 2 && inside(v[0]) && std::isfinite(v[1]))
      set_charge(first + static_cast<int>(v[0]), static_cast<float>(v[1]));
  }
}

// ---- Chain simulation file --------------------------------------------------------------------

void read_md(MolRead& r, MolLines& in) {
  auto number_line = [&](double* v) {
    if (!in.next()) return false;
    *v = atof(in.line);
    return true;
  };
  if (!in.next()) return;
  const bool ffm = strstr(in.line, "FFM") != nullptr;
  double n = 0, m = 0, skip = 0;
  if (!number_line(&n) || !in.next() || !number_line(&m)) return;
  for (int k = 0; k < 6; k++)
    if (!in.next()) return;
  const int chain = m >= 1 && m < 1e9 ? static_cast<int>(m) : 1;
  auto particle = [&](int element, bool link) {
    double v[3];
    for (double& c : v)
      if (!number_line(&c)) return false;
    for (int k = 0; k < 3; k++)
      if (!number_line(&skip)) return false;
    if (!finite3(v[0], v[1], v[2]) || !r.open_slot(element, v[0], v[1], v[2])) return false;
    const int i = r.commit();
    if (link && !test_bond(i, i + 1)) AddBond(i - 1, i, 0);
    return true;
  };
  for (int64_t i = 0; i < n; i++) {
    const bool last = i % chain == chain - 1;
    if (!particle(last ? 16 : 6, i % chain != 0)) return;
    if (last) r.group++;
  }
  for (int k = 0; k < 5; k++)
    if (!in.next()) return;
  if (!ffm) return;
  double count = 0;
  for (int k = 0; k < 10; k++)
    if (!number_line(&count)) return;
  for (int64_t i = 0; i < count; i++)
    if (!particle(79, false)) return;
}

// ---- After reading ----------------------------------------------------------------------------

void centre_points(int first) {
  if (n_atoms <= 0) return;
  double s[3] = {0, 0, 0};
  for (int i = first; i < n_atoms; i++)
    for (int k = 0; k < 3; k++) s[k] += at_r[3 * static_cast<int64_t>(i) + k];
  double m[3], m2 = 0;
  for (int k = 0; k < 3; k++) m[k] = s[k] / n_atoms, m2 += m[k] * m[k];
  if (!(m2 > 200)) return;
  for (int i = 0; i < n_atoms; i++)
    for (int k = 0; k < 3; k++) at_r[3 * static_cast<int64_t>(i) + k] -= static_cast<float>(m[k]);
}

void grid_detection() {
  isXYZ2d_mat = 0;
  isXYZ2d = check_z_matrix();
  if (isXYZ2d > 1) {
    isXYZ2d_mat = 1;
    if (!zmat_row_major_order) change_xy();
  }
  if (n_atoms < 2) {
    SetRad(2, 1);
    return;
  }
  if (at_r[0] == at_r[3]) zmat_row_major_order = 0;
  zmat_delta = zmat_row_major_order ? fabs(at_r[0] - at_r[3]) : fabs(at_r[1] - at_r[4]);
  find_radius();
  RadiusElement();
}

void wire_frame() {
  mol_disp = 1, UseStick = 1, UseBall = 0, colSelection = 0, shade_mode = 0;
}

void view_defaults(Format fmt) {
  const char c = view_of(views_pdb, choice_pdb);
  if (fmt == Format::pdb || fmt == Format::pdbq) {
    if (c == 'G') {
      mol_disp = 0, UseStick = 0, UseBall = 1, colSelection = 52, shade_mode = 0;
    } else if (c == 'W') {
      wire_frame();
    } else if (c == 'X') {
      mol_disp = 0, UseBall = 1, colSelection = 0, shade_mode = 2;
    } else if (c == 't') {
      colSelection = 58;
    } else {
      mol_disp = 0, UseBall = 1, UseStick = 0, colSelection = 0, shade_mode = 0;
    }
    return;
  }
  UseBall = 1, UseStick = 0, mol_disp = 0, colSelection = 0, shade_mode = c == 'X' ? 2 : 0;
  if (fmt == Format::mdl) {
    colSelection = -1;
    if (c == 'W') wire_frame();
  }
}

}  // namespace

int OpenMolFile(int mode, char* path, int) {
  mol_note[0] = 0;
  MolRead r;
  r.mode = mode;
  if (mode >= 100000) r.wanted = mode - 100000;
  zero_center();
  SetContent(content_points);
  set_content_pdb();
  if (mode == 2) {
    int top = -1;
    for (int i = 0; i < n_atoms; i++)
      if (get_group(i) > top) top = get_group(i);
    r.group = top + 1;
  } else {
    InitMolData();
    isXYZ2d_mat = 0;  // a new scene is no grid until one is recognised
  }
  if (!path) return 1;
  r.fmt = mode == 3 ? Format::xyz : format_of(path);
  if (r.fmt == Format::unknown) {
    SetContent(content_none);
    return 1;
  }
  // The text: given, or the file (or the file with ".pdb" or ".pdb.gz" appended).
  std::string file;
  Inflated inflated;
  const unsigned char* data = nullptr;
  uint64_t size = 0;
  const bool given = mode == 1;
  if (given) {
    data = reinterpret_cast<const unsigned char*>(path);
    size = strlen(path);
  } else {
    const size_t n = strnlen(path, 502);
    if (n > 500) return 1;
    const std::string p(path, n);
    if (!mol_file_bytes(p.c_str(), &file, &data, &size) &&
        !mol_file_bytes((p + ".pdb").c_str(), &file, &data, &size) &&
        !mol_file_bytes((p + ".pdb.gz").c_str(), &file, &data, &size))
      return 1;
  }
  const bool compressed = !given && size > 0 && data[0] == 0x1F;
  if (compressed) {
    gunzip(data, size, &inflated);
    data = inflated.data;
    size = inflated.size;
  }
  r.first_atom = n_atoms;
  MolLines in(data, size, given || compressed);
  switch (r.fmt) {
    case Format::pdb:
    case Format::pdbq:
    case Format::cml:
      read_pdb(r, in);
      break;
    case Format::mdl:
      read_mdl(r, in);
      break;
    case Format::xyz:
      read_point_list(r, in);
      break;
    case Format::dat:
      read_grid_list(r, in);
      break;
    case Format::gpr:
      read_gpr(r, in);
      break;
    case Format::md:
      read_md(r, in);
      break;
    default:
      break;
  }
  if (r.unknown > kShownUnknown)
    say("%d more atoms of unknown elements skipped\n", r.unknown - kShownUnknown);
  if (r.skipped_alternates)
    say("%d atoms in further alternate locations skipped\n", r.skipped_alternates);
  // Radii, the centre (of PDB atom records only), the arrays trimmed to the points.
  for (int i = 0; i < n_atoms; i++) at_rad[i] = GetRad(at_col[i]);
  const bool records = r.fmt == Format::pdb || r.fmt == Format::pdbq || r.fmt == Format::cml;
  if (records) centre_points(r.first_atom);
  if (n_atoms > 0)
    AllocMoreAtoms(n_atoms);
  else
    SetContent(content_none);
  const bool molecular = r.fmt == Format::pdb || r.fmt == Format::pdbq || r.fmt == Format::mdl;
  if (mode == 2) {
    for (int i = r.first_atom; i < n_atoms; i++) at_col[i] = static_cast<int16_t>(-at_col[i]);
    if (!isXYZ2d_mat) find_bonds(r.first_atom);
  } else if (compressed || mode == 1 || (mode != 0 && mode != 3 && mode < 100000) || molecular) {
    find_bonds(0);
  }
  // Bonds were found within the stretches between TER records and chain changes; now each atom
  // joins the group its chain names, so a chain's box shows and hides all of the chain.
  if (mode != 2 && !r.names.empty())
    for (int i = r.first_atom; i < n_atoms; i++) {
      const int g = get_group(i);
      if (g < static_cast<int>(r.names.size()) && r.names[static_cast<size_t>(g)] >= 0)
        set_group(i, r.names[static_cast<size_t>(g)]);
    }
  if (molecular) show_surface = show_triangles = show_dxf = 0;
  RadiusElement();
  if ((mol_disp >= 2 && mol_disp <= 4) || mol_disp == 6 || mol_disp == 7 || show_backbone) {
    UseStick = UseBall = 1;
    RadiusBallStick();
  }
  if (mode == 2)
    isXYZ2d_mat = 0;
  else if (r.fmt == Format::xyz || r.fmt == Format::dat)
    grid_detection();
  view_defaults(r.fmt);
  ColorUpdate();
  sort_groups();
  AutoZoom(AUTO_PERSP);
  PaintNew(0, 0, 0, 0);
  // Why the view may be empty, or lack the end of the file.
  char* why = mol_note;
  const size_t size_why = sizeof mol_note;
  if (r.v3000) {
    snprintf(why, size_why, "V3000 molfiles are not read");
  } else if (n_atoms == r.first_atom && inflated.cut) {
    snprintf(why, size_why, "no atoms in the first %llu MB of the compressed data (cut there)",
             mega_bytes(inflated.size));
  } else if (n_atoms == r.first_atom) {
    snprintf(why, size_why, "no atoms in this file");
  } else if (inflated.cut) {
    snprintf(why, size_why, "compressed data cut at %llu MB: the atoms before are shown",
             mega_bytes(inflated.size));
  }
  if (why[0]) set_status(why);
  return 0;
}

}  // namespace dax
