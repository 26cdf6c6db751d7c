// The molecule reader: element symbols, the fixed columns of PDB atom records, chains, models,
// connection records, compressed files, MDL and SD files, appending, and damaged files.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "render3d/render_support.h"
#include "core/content.h"
#include "model_io/molecule/molecule.h"
#include "render3d/bonds.h"
#include "render3d/colour_schemes.h"
#include "render3d/groups.h"
#include "render3d/palette.h"
#include "render3d/scene.h"
#include "render3d/shading.h"
#include "support/reader_check.h"
#include "support/recorder.h"
#include "support/tools.h"

namespace dax {

namespace {

// One ATOM or HETATM record with its columns where the format puts them.
std::string atom(int serial, const char* name, double x, double y, double z, char chain = 'A',
                 const char* res = "ALA", double temp = 10.0, const char* rec = "ATOM  ") {
  char b[100];
  snprintf(b, sizeof b, "%-6s%5d %-4s %3s %c%4d    %8.3f%8.3f%8.3f%6.2f%6.2f\n", rec, serial, name,
           res, chain, 1, x, y, z, 1.0, temp);
  return b;
}

std::string conect(std::initializer_list<int> serials) {
  std::string s = "CONECT";
  char b[8];
  for (int v : serials) snprintf(b, sizeof b, "%5d", v), s += b;
  return s + "\n";
}

std::string gzip(const std::string& text) {
  std::vector<unsigned char> out(compressBound(text.size()) + 64);
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return std::string(out.begin(), out.end());
}

struct MoleculeTest : ::testing::Test {
  ScopedRecorder rec;
  void SetUp() override {
    fresh_renderer(40, 30);
    choice_pdb = 7;
    mol_disp = 0, show_backbone = 0;
  }
  void TearDown() override { mol_gzip_cap = uint64_t{1} << 30; }
  static int open(const std::string& name, const std::string& text, int mode = 0) {
    std::string path = place_file(name, text);
    return OpenMolFile(mode, &path[0], 0);
  }
  static int element(int i) { return abs(at_col[i]); }
  static std::vector<std::pair<int, int>> bonds() {
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < n_bonds; i++) v.push_back({bond[i].lo, bond[i].hi});
    return v;
  }
};

}  // namespace

TEST_F(MoleculeTest, ElementSymbols) {
  const std::pair<const char*, int> cases[] = {
      {"C", 6},   {"Ca", 20},      {"CA", 20}, {"Cl", 17}, {"CL", 17}, {"Cx", 6},
      {"C1", 6},  {"XX", 0},       {"D", 1},   {"Dy", 66}, {"ca", 0},  {"Lr", 103},
      {"Hg", 80}, {"ABCDEFGH", 0}, {"", 0},    {"Xe", 54}, {"CAB", 0}, {"Q", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GetOrd(c.first), c.second) << c.first;
}

TEST_F(MoleculeTest, FixedColumnsNamesTemperaturesAndResidues) {
  std::string t = atom(1, " CA", 0, 0, 0);
  // Columns 31-54 as written by hand: "  -0.500", "-123.456", "   1.5  ".
  t.replace(30, 24, "  -0.500-123.456   1.5  ");
  t += atom(2, "CA", 1, 1, 1).replace(12, 4, "CA  ");   // calcium written from column 13
  t += atom(3, "HG1", 2, 2, 2).replace(12, 4, "HG1 ");  // a hydrogen
  t += atom(4, " N", 3, 3, 3, 'A', "  A", 45.67);
  t += atom(5, " P", 4, 4, 4, 'A', "GLY", 0);
  t += atom(6, " MG", 5, 5, 5).replace(12, 4, " MG ");
  t += atom(7, "1HB", 6, 6, 6).replace(12, 4, "1HB ");
  t += atom(8, "XX", 7, 7, 7).replace(12, 4, "XX  ");  // no such element: skipped
  t += atom(9, " Q", 8, 8, 8).replace(12, 4, " Q  ");  // a pseudo atom
  t += atom(10, "FE", 9, 9, 9).replace(12, 4, "FE  ");
  std::string missing = atom(11, " C", 0, 0, 0);
  missing.replace(30, 24, "9999.0009999.0009999.000");
  t += missing;
  ASSERT_EQ(open("names.pdb", t), 0);
  ASSERT_EQ(n_atoms, 8);
  const int want[] = {6, 20, 1, 7, 15, 12, 1, 26};
  for (int i = 0; i < 8; i++) EXPECT_EQ(element(i), want[i]) << i;
  EXPECT_FLOAT_EQ(at_r[0], -0.5f);
  EXPECT_FLOAT_EQ(at_r[1], -123.456f);
  EXPECT_FLOAT_EQ(at_r[2], 1.5f);
  ASSERT_EQ(have_backbone, 2);  // " CA" and " P"
  EXPECT_EQ(backbones[0], 0);
  EXPECT_EQ(backbones[1], 4);
  EXPECT_FLOAT_EQ(get_temperature(3), 45.67f);
  EXPECT_FLOAT_EQ(get_temperature(0), 10.0f);
  EXPECT_EQ(get_shapely(0), 0);   // ALA
  EXPECT_EQ(get_shapely(3), 24);  // "  A"
  EXPECT_EQ(get_shapely(4), 1);   // GLY
  EXPECT_FLOAT_EQ(at_rad[7], GetRad(26));
}

TEST_F(MoleculeTest, ChainsTerAndConnectionsBySerial) {
  // Chain A, TER (which takes a serial), chain B: the serials of B are not its positions.
  std::string t = atom(1, " C", 0, 0, 0) + atom(2, " C", 1.5, 0, 0) + atom(3, " O", 3.0, 0, 0);
  t += "TER       4      ALA A   1\n";
  t += atom(5, " C", 0, 5, 0, 'B') + atom(6, " C", 0, 6.5, 0, 'B') + atom(7, " C", 0, 9.9, 0, 'B');
  t += atom(8, "FE", 0, 8.0, 2.5, 'B', "HEM", 10, "HETATM").replace(12, 4, "FE  ");
  t += conect({6, 8});     // 6 (point 4) to 8 (point 6): 2.69 apart, a file bond
  t += conect({5, 7});     // 4.9 apart: longer than 3, dropped
  t += conect({1, 1000});  // no atom 1000
  t += "END\n";
  ASSERT_EQ(open("chains.pdb", t), 0);
  ASSERT_EQ(n_atoms, 7);
  EXPECT_EQ(get_group(2), 0);
  EXPECT_EQ(get_group(3), 1);
  EXPECT_EQ(n_groups, 2);
  char name[kGroupName];
  get_group_name(1, name);
  EXPECT_STREQ(name, "B");
  // Distance bonds within each chain, the file's bond, none across chains.
  const std::vector<std::pair<int, int>> want = {{0, 1}, {1, 2}, {3, 4}, {4, 6}};
  EXPECT_EQ(bonds(), want);
}

TEST_F(MoleculeTest, ModelsAndTheModelAskedFor) {
  std::string t = "MODEL        1\n" + atom(1, " C", 0, 0, 0) + atom(2, " C", 1, 0, 0) +
                  "ENDMDL\nMODEL        2\n" + atom(1, " N", 0, 0, 0) + "ENDMDL\nMODEL        3\n" +
                  atom(1, " O", 0, 0, 0) + "ENDMDL\nEND\n";
  ASSERT_EQ(open("models.pdb", t), 0);
  EXPECT_EQ(n_atoms, 4);
  EXPECT_EQ(get_group(3), 2);
  ASSERT_EQ(open("models.pdb", t, 100001), 0);
  ASSERT_EQ(n_atoms, 1);
  EXPECT_EQ(element(0), 7);
}

TEST_F(MoleculeTest, ChargesColoursAndCentring) {
  std::string a = atom(1, " C", 100, 100, 100);
  a.resize(a.size() - 1);
  a += "     5.000\n";  // the charge in columns 69-76
  std::string b = atom(2, " O", 101.2, 100, 100);
  b.resize(b.size() - 1);
  b += "    -0.250\n";
  const std::string colo = "COLO  " + std::string(24, '#') + "   1.000   0.000   0.500\n";
  ASSERT_EQ(open("q.pdbq", colo + a + b), 0);
  ASSERT_EQ(n_atoms, 2);
  EXPECT_FLOAT_EQ(get_charge(0), 3.3f);
  EXPECT_FLOAT_EQ(get_charge(1), -0.25f);
  // The mean lies far from the origin: the molecule is moved onto it.
  EXPECT_NEAR(at_r[0] + at_r[3], 0, 1e-3);
  const int u = get_usercol(0);
  EXPECT_GE(u, startUser);
  EXPECT_EQ(CMap[u][0], 255);
  EXPECT_EQ(CMap[u][2], 127);
  // Near the origin nothing moves.
  ASSERT_EQ(open("near.pdb", atom(1, " C", 1, 2, 3)), 0);
  EXPECT_FLOAT_EQ(at_r[0], 1);
}

TEST_F(MoleculeTest, CompressedFilesAndFallbackNames) {
  const std::string t = atom(1, " C", 0, 0, 0) + atom(2, " O", 1.2, 0, 0);
  // Gzip by its first byte, whatever the ending; and "name.pdb.gz" found from "name".
  ASSERT_EQ(open("packed.pdb", gzip(t)), 0);
  EXPECT_EQ(n_atoms, 2);
  EXPECT_EQ(n_bonds, 1);
  std::string p = place_file("only.pdb.gz", gzip(t));
  std::string base = p.substr(0, p.size() - 7);
  ASSERT_EQ(OpenMolFile(0, &base[0], 0), 1);  // "only": an ending that names no format
  base += ".pdb";
  EXPECT_EQ(OpenMolFile(0, &base[0], 0), 1);  // "only.pdb", "only.pdb.pdb", "only.pdb.pdb.gz"
  std::string p2 = place_file("two.pdb.pdb.gz", gzip(t));
  std::string base2 = p2.substr(0, p2.size() - 7);
  ASSERT_EQ(OpenMolFile(0, &base2[0], 0), 0);
  EXPECT_EQ(n_atoms, 2);
  // Two gzip members one after the other read as one text.
  ASSERT_EQ(open("members.pdb", gzip(atom(1, " C", 0, 0, 0)) + gzip(atom(2, " N", 1, 0, 0))), 0);
  EXPECT_EQ(n_atoms, 2);
  // A bomb: the decompressed text stops at the cap.
  std::string big;
  for (int i = 0; i < 20000; i++) big += atom(i + 1, " C", i % 1000 * 2.0, i / 1000 * 2.0, 0);
  mol_gzip_cap = 200000;
  ASSERT_EQ(open("bomb.pdb", gzip(big)), 0);
  EXPECT_GT(n_atoms, 2000);
  EXPECT_LE(n_atoms * 67, 200000);
  // Damaged compressed data: what was decoded before the damage.
  std::string cut = gzip(big);
  cut.resize(cut.size() / 2);
  mol_gzip_cap = uint64_t{1} << 30;
  ASSERT_EQ(open("cut.pdb", cut), 0);
  EXPECT_GT(n_atoms, 0);
  EXPECT_LT(n_atoms, 20000);
}

TEST_F(MoleculeTest, EndingsPathsAndTextInMemory) {
  EXPECT_EQ(open("x.txt", atom(1, " C", 0, 0, 0)), 1);
  EXPECT_EQ(content_render, content_none);
  EXPECT_EQ(open("x.MOL", atom(1, " C", 0, 0, 0)), 1);  // endings are case-sensitive
  std::string nothing = test_scratch().path + "/none.pdb";
  EXPECT_EQ(OpenMolFile(0, &nothing[0], 0), 1);
  std::string longer(501, 'a');
  longer += ".pdb";
  EXPECT_EQ(OpenMolFile(0, &longer[0], 0), 1);
  EXPECT_EQ(open("x.pov", atom(1, " C", 0, 0, 0)), 0);
  EXPECT_EQ(n_atoms, 0);
  // Text in memory: lines at CR and LF, the format from the text's end.
  std::string text =
      atom(1, " C", 0, 0, 0) + "\r\n\r\n" + atom(2, " C", 1.5, 0, 0) + "REMARK x.pdb";
  EXPECT_EQ(OpenMolFile(1, &text[0], 0), 0);
  EXPECT_EQ(n_atoms, 2);
  EXPECT_EQ(n_bonds, 1);
  // A point list, a height-grid list.
  EXPECT_EQ(open("p.xyz", "REMARK\n1 2 3 0.5\n\n4,5,6\n"), 0);
  ASSERT_EQ(n_atoms, 2);
  EXPECT_EQ(element(1), 100);
  EXPECT_FLOAT_EQ(get_charge(0), 0.5f);
  EXPECT_EQ(open("g.dat", "x y z\n0 0 1\n1 0 2\n0 1 3\n1 1 4\n"), 0);
  EXPECT_EQ(n_atoms, 4);
  EXPECT_EQ(isXYZ2d, 2);
}

TEST_F(MoleculeTest, MdlAndSdFiles) {
  const std::string mol =
      "ethanol\n  made by hand\n\n"
      "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
      "   -0.0187    1.5258    0.0104 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    0.0021   -0.0041    0.0020 C   0  0\n"
      "    1.3402   -0.4966    0.0010 Cl  0  0\n"
      "  1  2  1  0\n"
      "  2  3  1  0\n"
      "M  END\n";
  const std::string second =
      "next\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
      "    5.0 5.0 5.0 N   0  0\nM  END\n";
  ASSERT_EQ(open("two.sdf", mol + "$$$$\n" + second + "$$$$\n"), 0);
  ASSERT_EQ(n_atoms, 3);
  EXPECT_EQ(element(2), 17);
  const std::vector<std::pair<int, int>> want = {{0, 1}, {1, 2}};
  EXPECT_EQ(bonds(), want);
  EXPECT_EQ(colSelection, -1);
  // A query atom is skipped; the bonds keep to their atoms.
  std::string query = mol;
  query.replace(query.find("C   0  0  0"), 2, "R#");
  ASSERT_EQ(open("q.mol", query), 0);
  ASSERT_EQ(n_atoms, 2);
  EXPECT_EQ(bonds(), (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST_F(MoleculeTest, AppendingAMolecule) {
  ASSERT_EQ(open("a.pdb", atom(1, " C", 0, 0, 0) + atom(2, " C", 1.5, 0, 0)), 0);
  ASSERT_EQ(open("b.pdb", atom(1, " C", 3.0, 0, 0) + atom(2, " O", 4.2, 0, 0), 2), 0);
  ASSERT_EQ(n_atoms, 4);
  EXPECT_GT(at_col[1], 0);
  EXPECT_EQ(at_col[2], -6);  // selected
  EXPECT_EQ(at_col[3], -8);
  EXPECT_EQ(get_group(2), 1);
  EXPECT_EQ(bonds(), (std::vector<std::pair<int, int>>{{0, 1}, {2, 3}}));
}

TEST_F(MoleculeTest, ViewsOfTheChooser) {
  const std::string t = atom(1, " C", 0, 0, 0) + atom(2, " C", 1.5, 0, 0);
  struct Case {
    int choice;
    int disp, ball, stick, col, shade;
  } cases[] = {{2, 1, 0, 1, 0, 0}, {3, 0, 1, 0, 52, 0}, {5, 0, 1, 0, 0, 2}, {7, 0, 1, 0, 0, 0}};
  for (const Case& c : cases) {
    choice_pdb = c.choice;
    ASSERT_EQ(open("v.pdb", t), 0);
    EXPECT_EQ(mol_disp, c.disp) << c.choice;
    EXPECT_EQ(UseBall, c.ball) << c.choice;
    EXPECT_EQ(UseStick, c.stick) << c.choice;
    EXPECT_EQ(colSelection, c.col) << c.choice;
    EXPECT_EQ(shade_mode, c.shade) << c.choice;
  }
  choice_pdb = 4;  // temperature
  ASSERT_EQ(open("v.pdb", t), 0);
  EXPECT_EQ(colSelection, 58);
  choice_pdb = 7;
}

namespace {

// Another program's reading of a file: its atoms and (for MDL output) bonds, and its elements.
struct Reading {
  int atoms = -1, bonds = -1;
  std::map<std::string, int> elements;
};

Reading obabel(const std::string& args) {
  Reading r;
  const std::string xyz = test_scratch().path + "/ref.xyz", mol = test_scratch().path + "/ref.mol";
  if (!tools::sh("obabel " + args + " -oxyz -O " + xyz + " 2>/dev/null").empty()) return r;
  const std::string text = tools::slurp(xyz);
  size_t q = text.find('\n');
  r.atoms = atoi(text.c_str());
  if (q != std::string::npos) q = text.find('\n', q + 1);
  for (int a = 0; a < r.atoms && q != std::string::npos; a++) {
    char sym[8] = {0};
    sscanf(text.c_str() + q + 1, "%7s", sym);
    r.elements[sym]++;
    q = text.find('\n', q + 1);
  }
  // Bonds from the MDL counts line (molecules of up to 999 atoms).
  if (tools::sh("obabel " + args + " -omol -O " + mol + " 2>/dev/null").empty()) {
    const std::string m = tools::slurp(mol);
    size_t p = 0;
    for (int i = 0; i < 3 && p != std::string::npos; i++) p = m.find('\n', p) + 1;
    if (p > 0 && p + 6 <= m.size()) r.bonds = atoi(m.substr(p + 3, 3).c_str());
  }
  return r;
}

std::map<std::string, int> our_elements() {
  std::map<std::string, int> m;
  for (int i = 0; i < n_atoms; i++) {
    const int e = abs(at_col[i]);
    std::string s(ElemNames[e - 1], 2);
    if (s[1] == ' ') s.resize(1);
    m[s]++;
  }
  return m;
}

std::string corpus(const char* name) {
  return std::string(DAX_CORPUS) + "/molecule/" + name;
}

}  // namespace

TEST_F(MoleculeTest, RealFilesAgainstOpenBabel) {
  DAX_NEED_TOOLS("obabel");
  // Multi-chain proteins with TER, HETATM and CONECT records, alternate locations, a small one.
  for (const char* name : {"pymol_1hpv.pdb", "pymol_3al1_altloc.pdb", "pymol_tiny.pdb"}) {
    std::string path = place_file(name, SourceFile{corpus(name)});
    const Reading ref = obabel("-ipdb " + path);
    ASSERT_GT(ref.atoms, 0) << name;
    ASSERT_EQ(OpenMolFile(0, &path[0], 0), 0) << name;
    EXPECT_EQ(n_atoms, ref.atoms) << name;
    EXPECT_EQ(our_elements(), ref.elements) << name;
    EXPECT_GT(n_bonds, n_atoms / 2) << name;
    // The same file compressed opens the same.
    const int atoms = n_atoms, bonds = n_bonds;
    std::string gz = place_file(std::string(name) + ".gz", gzip(tools::slurp(path)));
    ASSERT_EQ(OpenMolFile(0, &gz[0], 0), 0);
    EXPECT_EQ(n_atoms, atoms);
    EXPECT_EQ(n_bonds, bonds);
  }
  // The two chains of the protease are groups; the ligand's CONECT bonds join its atoms.
  std::string hpv = place_file("1hpv.pdb", SourceFile{corpus("pymol_1hpv.pdb")});
  ASSERT_EQ(OpenMolFile(0, &hpv[0], 0), 0);
  EXPECT_GE(n_groups, 2);
  EXPECT_NE(get_group(0), get_group(n_atoms - 1));
  // MDL files: the first molecule, its atoms, elements and bonds as the file gives them.
  for (const char* name : {"pymol_small01.mol", "pymol_ligs3d.sdf"}) {
    std::string path = place_file(name, SourceFile{corpus(name)});
    const Reading ref = obabel("-l 1 " + path);
    ASSERT_GT(ref.atoms, 0) << name;
    ASSERT_EQ(OpenMolFile(0, &path[0], 0), 0) << name;
    EXPECT_EQ(n_atoms, ref.atoms) << name;
    EXPECT_EQ(our_elements(), ref.elements) << name;
    EXPECT_GE(n_bonds, ref.bonds) << name;  // the file's bonds and the ones found by distance
  }
}

TEST_F(MoleculeTest, DamagedFiles) {
  // Cut and changed files: every open ends, with the atoms before the damage.
  std::string t;
  for (int i = 0; i < 6; i++) t += atom(i + 1, i % 2 ? " O" : " C", 1.3 * i, 0.2 * i, 0);
  t += "TER\n" + conect({1, 2, 3}) + "COLO  " + std::string(24, '#') +
       "   1.000   0.000   0.500\nEND\n";
  DamageOptions opt;
  opt.every_prefix_up_to = 0, opt.sampled_prefixes = 16, opt.changed_copies = 16;
  expect_survives_damage(place_file("small.pdb", t), {load_loaded}, opt);
  opt.sampled_prefixes = 8, opt.changed_copies = 8, opt.seed = 2;
  expect_survives_damage(place_file("small.pdb.gz", gzip(t)), {load_loaded}, opt);
  const std::string mol =
      "m\n\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0 0.0 0.0 C   0\n    1.4 0.0 0.0 O   0\n  1  2  1  0\nM  END\n";
  expect_survives_damage(place_file("small.mol", mol), {load_loaded}, opt);
}

}  // namespace dax
