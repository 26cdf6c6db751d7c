// Molecules: the bond finder on 100,000 atoms with one atom far away, against the same atoms
// without it; opening a 1,000,000-atom PDB file compressed, against the plain file and against
// inflating it alone (what zcat does): the compressed file should cost at most the sum of the two;
// and a gzip bomb of 800 MB of blanks, against the plain file.
// The renderer prints one console line a frame: run as  bench_molecule | grep -v do_threads
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "bench_util.h"
#include "core/display.h"
#include "core/image.h"
#include "core/status.h"
#include "model_io/molecule/molecule.h"
#include "render3d/bonds.h"
#include "render3d/scene.h"

using namespace dax;

namespace {

constexpr int kW = 800, kH = 500;

void setup_view() {
  static bool done = false;
  if (done) return;
  alloc_err_lines(3 * kW + 240);
  alloc_fimage(kW, kH);
  resize_view_buffers(kW, kH);
  width = kW, height = kH;
  done = true;
}

// Chains along x, 1.5 apart atom to atom, 3.5 apart chain to chain: n atoms of a protein's
// density, each bonded to its two neighbours in the chain.
struct Lattice {
  int nx, ny, nz;
};
Lattice lattice(int n) {
  return n >= 1000000 ? Lattice{100, 100, 100} : Lattice{100, 50, n / 5000};
}

void fill_scene(int n, bool outlier) {
  InitMolData();
  rm_bonds();
  const Lattice l = lattice(n);
  const int elements[4] = {6, 7, 6, 8};
  for (int k = 0; k < l.nz; k++)
    for (int j = 0; j < l.ny; j++)
      for (int i = 0; i < l.nx; i++) {
        AddBall(elements[i % 4], 1.5 * i, 3.5 * j, 3.5 * k);
        n_atoms++;
      }
  if (outlier) {
    AddBall(8, -9999, -9999, -9999);
    n_atoms++;
  }
}

void BM_FindBonds(benchmark::State& st) {
  fill_scene(100000, false);
  for (auto _ : st) {
    n_bonds = 0;
    find_bonds(0);
  }
  st.counters["bonds"] = n_bonds;
}

void BM_FindBondsOneFarAtom(benchmark::State& st) {
  fill_scene(100000, true);
  for (auto _ : st) {
    n_bonds = 0;
    find_bonds(0);
  }
  st.counters["bonds"] = n_bonds;
}

std::string pdb_text(int n) {
  std::string t;
  const Lattice l = lattice(n);
  const char* names[4] = {" CA ", " N  ", " C  ", " O  "};
  char line[100];
  int serial = 0;
  for (int k = 0; k < l.nz; k++)
    for (int j = 0; j < l.ny; j++)
      for (int i = 0; i < l.nx; i++) {
        serial++;
        snprintf(line, sizeof line, "ATOM  %5d %s ALA A%4d    %8.3f%8.3f%8.3f  1.00 10.00\n",
                 serial % 100000, names[i % 4], serial / 4 % 10000, 1.5 * i, 3.5 * j, 3.5 * k);
        t += line;
      }
  return t;
}

std::string gzip(const std::string& text) {
  std::string out(compressBound(text.size()) + 64, '\0');
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string write(const char* name, const std::string& bytes) {
  const std::string path = "/tmp/dax_bench_mol_" + std::to_string(getpid()) + "_" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (f) fwrite(bytes.data(), 1, bytes.size(), f), fclose(f);
  return path;
}

struct Files {
  std::string plain, packed, bomb;
  Files() {
    const std::string t = pdb_text(1000000);
    plain = write("1m.pdb", t);
    packed = write("1m.pdb.gz", gzip(t));
    bomb = write("blanks.pdb.gz", gzip(std::string(size_t{800} << 20, ' ')));
  }
  ~Files() {
    unlink(plain.c_str());
    unlink(packed.c_str());
    unlink(bomb.c_str());
  }
};
Files& files() {
  static Files f;
  return f;
}

void open_file(benchmark::State& st, const std::string& path) {
  setup_view();
  std::string p = path;
  for (auto _ : st) OpenMolFile(0, &p[0], 0);
  st.counters["atoms"] = n_atoms;
}

void BM_OpenPdb1M(benchmark::State& st) {
  open_file(st, files().plain);
}
void BM_OpenPdbGz1M(benchmark::State& st) {
  open_file(st, files().packed);
}
void BM_OpenGzipBomb(benchmark::State& st) {
  open_file(st, files().bomb);
  st.SetLabel(status_text());
}

// What zcat does: the compressed file read and inflated whole, the text thrown away.
void BM_Zcat1M(benchmark::State& st) {
  const std::vector<uint8_t> bytes = read_file(files().packed);
  std::vector<unsigned char> block(1 << 20);
  for (auto _ : st) {
    z_stream z{};
    inflateInit2(&z, 15 + 32);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    int r = Z_OK;
    while (r == Z_OK) {
      z.next_out = block.data();
      z.avail_out = static_cast<uInt>(block.size());
      r = inflate(&z, Z_NO_FLUSH);
    }
    inflateEnd(&z);
    benchmark::DoNotOptimize(block.data());
  }
}

}  // namespace

BENCHMARK(BM_FindBonds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindBondsOneFarAtom)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenPdb1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenPdbGz1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Zcat1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenGzipBomb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv,
                         {{"BM_FindBondsOneFarAtom", "BM_FindBonds"},
                          {"BM_OpenPdbGz1M/iterations:3", "BM_OpenPdb1M/iterations:3"},
                          {"BM_Zcat1M/iterations:3", "BM_OpenPdb1M/iterations:3"},
                          {"BM_OpenGzipBomb/iterations:3", "BM_OpenPdb1M/iterations:3"}});
}
