// The checks every reader's tests share: a fixture placed in the test's scratch folder, the file
// opened as the viewer opens it (the headless driver) and compared with another program's decode,
// and the file's damaged forms opened one after the other.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "app/probe.h"
#include "core/load_result.h"
#include "support/scratch.h"

namespace dax {

// The error screen is up and shows exactly text: the image equals a fresh error screen of it, and
// no letter of it runs past the screen's right edge.
void expect_error_screen(const char* text);

// Pixels of the error screen right of its last whole text cell that are not its ground: a letter
// cut by the right edge.
int error_screen_cut_ink();

// The running test's scratch folder: made on first use, removed with its files when the test
// ends.
const ScratchDir& test_scratch();

// A sample file to copy: a path under tests/data (relative), or an absolute path.
struct SourceFile {
  std::string path;
};

// Writes bytes into the test's scratch folder as name (which may be a/b: the folder a is made);
// returns its path.
std::string place_file(const std::string& name, const std::string& bytes);
std::string place_file(const std::string& name, const std::vector<uint8_t>& bytes);
// Copies a sample file into the test's scratch folder as name; returns its path.
std::string place_file(const std::string& name, const SourceFile& source);

// How a file is opened: the view's size, the picture shown (from 1; 0 leaves the first) and a
// choice the user made before opening it (run after the set-up, before the open).
struct OpenHow {
  int view_w = 800, view_h = 500;
  int page = 0;
  std::function<void()> before_open;
};

// Opens path as the viewer opens a file from the command line: the driver's set-up, then do_open
// and the page. The stored image stays in img_content for the test to look at.
ProbeResult open_as_viewer(const std::string& path, const OpenHow& how = {});

// A reference decode (another program's, turned into what the viewer stores): w x h pixels of
// RGBA, rows from the top, each sample 0..1.
struct Reference {
  int w = 0, h = 0;
  std::vector<double> rgba;
};

// How far the stored image may be from the reference, in fractions of full scale (1 / 255 is one
// level of 8 bits): every sample, and the mean of all of them (below 0: not checked).
struct Tolerance {
  double worst = 0;
  double mean = -1;
};

// What expect_matches found: the open's result and the differences, in fractions of full scale.
struct Match {
  ProbeResult opened;
  double worst = 1, mean = 1;
};

// Opens path as the viewer does and expects it to load without a message and the stored image
// img_content to be the reference within tol. Samples are taken as shown (clamped to 0..1, not a
// number as 0). A failure names the worst sample and how many are out of tolerance.
Match expect_matches(const std::string& path, const Reference& want, Tolerance tol,
                     const OpenHow& how = {});

// How expect_survives_damage damages a file.
struct DamageOptions {
  size_t every_prefix_up_to = 512;  // files up to this size: every prefix is opened
  int sampled_prefixes = 40;        // longer files: this many prefixes of seeded lengths
  int changed_copies = 40;          // copies with 1 to 4 bytes set to seeded values
  unsigned seed = 1;
  int view_w = 64, view_h = 48;  // a small view, for speed
  bool undamaged_opens = true;   // false: the file itself is refused (and must stay refused alike)
  // Run after every damaged open with the bytes opened and the result, for the reader's own
  // invariants.
  std::function<void(const std::string& bytes, const ProbeResult&)> after_each;
};

// Opens every prefix of the file at path (a seeded sample of them for long files) and copies of it
// with bytes changed, each under the file's own name in a folder of its own, through the viewer's
// open path. Expects each to end (the sanitizer build reports any bad access), with a result in
// allowed, the stored image within its block; and afterwards the file itself to open as before,
// to the same image.
void expect_survives_damage(const std::string& path, const std::vector<load_code>& allowed,
                            const DamageOptions& opt = {});

}  // namespace dax
