// Files that make a library or a reader repeat a message thousands of times, each opened as the
// viewer opens it: once with the terminal's bound lifted, to count what the file makes it print,
// and once as the viewer runs, which must print at most 200 lines an open or page step plus a line
// with the count of the rest, account for every line, and show the same picture.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "app/folder.h"
#include "app/open.h"
#include "app/probe.h"
#include "core/openfile.h"
#include "core/terminal.h"
#include "support/guarded_open.h"
#include "support/reader_check.h"
#include "support/recorder.h"
#include "support/tools.h"

namespace dax {
namespace {

std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string le16(unsigned v) {
  return {static_cast<char>(v & 255), static_cast<char>(v >> 8 & 255)};
}

// The test picture as a PPM in dir; returns its path.
std::string picture_file(const std::string& dir, int w, int h) {
  const std::string path = dir + "/pic" + std::to_string(w) + "x" + std::to_string(h) + ".ppm";
  tools::write_netpbm(path, tools::picture(w, h, false));
  return path;
}

// cjpeg's progressive file with 1000 further AC refinement scans of the first component (bit 0
// of coefficients 1..63, which the file's scans already gave), one data byte each: libjpeg warns
// of an inconsistent progression for every coefficient of every scan.
std::string progressive_jpeg(const std::string& dir) {
  const std::string path = dir + "/refined.jpg";
  EXPECT_EQ(tools::sh("cjpeg -progressive -quality 85 " + picture_file(dir, 256, 256) + " > " +
                      dir + "/p.jpg"),
            "");
  std::string b = tools::slurp(dir + "/p.jpg");
  const std::string scan("\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x10\x00", 11);
  std::string scans;
  for (int i = 0; i < 1000; i++) scans += scan;
  b.insert(b.size() - 2, scans);
  return place_file("refined.jpg", b);
}

// ImageMagick's PNG with n tEXt chunks behind its header, each with a wrong CRC: libpng warns of
// each.
std::string comment_png(const std::string& dir, int n = 5000) {
  EXPECT_EQ(tools::sh("convert " + picture_file(dir, 120, 80) + " " + dir + "/c.png"), "");
  std::string b = tools::slurp(dir + "/c.png");
  const std::string data = std::string("Comment", 8) + "text";
  std::string chunks;
  for (int i = 0; i < n; i++) chunks += be32(data.size()) + "tEXt" + data + be32(0xdeadbeef);
  b.insert(8 + 25, chunks);  // behind the signature and IHDR
  return place_file("comments" + std::to_string(n) + ".png", b);
}

// opj_compress's codestream of 1024 tiles: OpenJPEG tells of each tile as it reads and decodes it.
std::string tiled_j2k(const std::string& dir) {
  const std::string path = dir + "/tiles.j2k";
  EXPECT_EQ(tools::sh("opj_compress -i " + picture_file(dir, 256, 256) + " -o " + path +
                      " -t 8,8 -n 2 > /dev/null"),
            "");
  return path;
}

// 5000 frames of a pixel, each followed by data for a pixel more: the GIF reader tells of each
// frame's extra data, and reaching the last frame replays all of them.
std::string frames_gif(const std::string&, int frames = 5000) {
  std::string b = "GIF89a" + le16(16) + le16(16) + std::string("\x80\0\0\0\0\0\xff\xff\xff", 9);
  // 3-bit codes: clear, 1, 1, end.
  const std::string data("\x02\x02\x4c\x0a\x00", 5);
  for (int i = 0; i < frames; i++)
    b += std::string("\x21\xf9\x04\0\x02\0\0\0\x2c", 9) + le16(i % 16) + le16(i / 16 % 16) +
         le16(1) + le16(1) + std::string(1, '\0') + data;
  return place_file("frames" + std::to_string(frames) + ".gif", b + ";");
}

// An OBJ square whose 5000 other faces name a vertex it does not have: the reader tells of each.
std::string skipping_obj(const std::string&) {
  std::string t = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n";
  for (int i = 0; i < 5000; i++) t += "f 1 2 3 " + std::to_string(9 + i) + "\n";
  return place_file("skipped.obj", t + "f 1 2 3\nf 2 4 3\n");
}

int lines_of(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The lines the counts of the terminal's bound say were left out, and how many such counts.
long long told_left_out(const std::string& text, int* counts) {
  long long sum = 0;
  *counts = 0;
  const std::string tail = " more lines left out)\n";
  for (size_t at = 0; (at = text.find(tail, at)) != std::string::npos; at += tail.size()) {
    const size_t open = text.rfind("\n(", at);
    sum += atoll(text.c_str() + (open == std::string::npos ? 1 : open + 2));
    ++*counts;
  }
  return sum;
}

TEST(TerminalFlood, EachOpenOrPageStepPrintsAtMost200LinesAndTheSamePicture) {
  DAX_NEED_TOOLS("cjpeg", "convert", "opj_compress");
  const struct Case {
    const char* name;
    std::function<std::string(const std::string&)> make;
    int page;   // the picture shown after the open, from 1; 0: the first
    int spans;  // opens and page steps
  } cases[] = {
      {"libjpeg", progressive_jpeg, 0, 1},
      {"libpng", [](const std::string& d) { return comment_png(d); }, 0, 1},
      {"OpenJPEG", tiled_j2k, 0, 1},
      {"GIF frames", [](const std::string& d) { return frames_gif(d); }, 5000, 2},
      {"OBJ faces", skipping_obj, 0, 1},
  };
  const std::string dir = test_scratch().path;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedOpen job;
    job.path = c.make(dir);
    job.page = c.page;
    job.both_outputs = true;
    job.console_bytes = size_t(64) << 20;
    job.before_open = [] { say_line_limit = int64_t(1) << 40; };
    const GuardedOutcome all = open_guarded(job);
    job.before_open = nullptr;
    const GuardedOutcome bounded = open_guarded(job);
    ASSERT_EQ(all.status, 0);
    ASSERT_EQ(bounded.status, 0);
    const int unbounded_lines = lines_of(all.console);
    EXPECT_GE(unbounded_lines, 1000) << "the file does not repeat a message";
    int counts = 0;
    const long long left_out = told_left_out(bounded.console, &counts);
    const int shown = lines_of(bounded.console) - counts;
    printf("%s: %d lines unbounded, %d shown and %d counts of %lld\n", c.name, unbounded_lines,
           shown, counts, left_out);
    EXPECT_LE(shown, c.spans * kSayLines);
    EXPECT_LE(counts, 2 * c.spans);  // a count for each stream that left lines out
    EXPECT_EQ(shown + left_out, unbounded_lines) << "lines neither shown nor counted";
    EXPECT_EQ(told_left_out(all.console, &counts), 0);
    // The picture, and the view of it, are those of the unbounded open.
    EXPECT_EQ(bounded.error_screen, 0);
    EXPECT_EQ(all.error_screen, 0);
    EXPECT_EQ(bounded.w, all.w);
    EXPECT_EQ(bounded.h, all.h);
    EXPECT_NE(bounded.image_hash, 0u);
    EXPECT_EQ(bounded.image_hash, all.image_hash);
    EXPECT_EQ(bounded.view_hash, all.view_hash);
  }
}

// Whether text is UTF-8 throughout.
bool valid_utf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const size_t n = b < 0x80                 ? 1
                     : b >= 0xC2 && b <= 0xDF ? 2
                     : b >= 0xE0 && b <= 0xEF ? 3
                     : b >= 0xF0 && b <= 0xF4 ? 4
                                              : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; k++)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// The console line that holds what, without its newline ("" when none does).
std::string line_with(const std::string& console, const std::string& what) {
  const size_t at = console.find(what);
  if (at == std::string::npos) return "";
  const size_t begin = console.rfind('\n', at), end = console.find('\n', at);
  return console.substr(begin == std::string::npos ? 0 : begin + 1,
                        (end == std::string::npos ? console.size() : end) - (begin + 1));
}

// Real files whose messages meet the terminal's edges: a line longer than the cut made of
// two-byte characters (an SVG text the stroke font cannot draw, a PostScript string Ghostscript
// prints), a library's warnings on standard error beyond the bound, and a message that ends
// without a newline.
TEST(TerminalFlood, LinesStayWholeAndCountsKeepTheirStream) {
  DAX_NEED_TOOLS("convert");
  const std::string dir = test_scratch().path;
  std::string e_acutes;
  for (int i = 0; i < 800; i++) e_acutes += "\xc3\xa9";
  // The stroke font's text of 700 of them tells "unhandled characters in string " and the text.
  GuardedOpen svg;
  svg.path = place_file("latin.svg",
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"200\">"
                        "<text x=\"10\" y=\"50\" font-size=\"10\">" +
                            e_acutes.substr(0, 1400) + "</text></svg>\n");
  // Ghostscript prints the string of 800 with =.
  GuardedOpen ps;
  ps.path = place_file("utf8.ps", "%!PS\n(x" + e_acutes + ") =\nshowpage\n");
  ps.both_outputs = true;
  for (const GuardedOpen* job : {&svg, &ps}) {
    SCOPED_TRACE(job->path);
    const GuardedOutcome o = open_guarded(*job);
    ASSERT_EQ(o.status, 0);
    const std::string line = line_with(o.console, "\xc3\xa9\xc3\xa9\xc3\xa9");
    ASSERT_FALSE(line.empty()) << o.console;
    EXPECT_TRUE(valid_utf8(o.console)) << line;
    EXPECT_EQ(line.substr(line.size() - 6), "\xc3\xa9 ...");
    EXPECT_GE(line.size(), kSayLineBytes - 1 + 4);
  }
  // ImageMagick's PNG with 300 tEXt chunks whose CRC is wrong: libpng's 300 warnings go to
  // standard error, and so does the count of the 100 left out; standard output has no count.
  GuardedOpen warned;
  warned.path = comment_png(dir, 300);
  const GuardedOutcome out_only = open_guarded(warned);
  warned.both_outputs = true;
  const GuardedOutcome both = open_guarded(warned);
  ASSERT_EQ(out_only.status, 0);
  ASSERT_EQ(both.status, 0);
  EXPECT_EQ(out_only.console.find("more lines left out"), std::string::npos) << out_only.console;
  EXPECT_NE(both.console.find("\n(100 more lines left out)\n"), std::string::npos);
  // A Radiance HDR file cut short ends its message without a newline; the open's end finishes
  // that line, and the next open's lines begin on their own.
  EXPECT_EQ(tools::sh("convert " + picture_file(dir, 64, 48) + " -compress RLE " + dir + "/c.hdr"),
            "");
  const std::string hdr = tools::slurp(dir + "/c.hdr");
  GuardedOpen cut;
  cut.path = place_file("cut.hdr", hdr.substr(0, hdr.size() * 2 / 3));
  static std::string next_path;
  next_path = place_file("next.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\nf 1 2 3\n");
  cut.then = [] {
    snprintf(openfilename, kPathMax, "%s", next_path.c_str());
    do_open(1, 1, 0);
  };
  const GuardedOutcome o = open_guarded(cut);
  ASSERT_EQ(o.status, 0);
  EXPECT_NE(o.console.find("error reading pixels\n"), std::string::npos) << o.console;
  EXPECT_EQ(line_with(o.console, "face skipped").find("error reading pixels"), std::string::npos)
      << o.console;
}

// Whether text holds a byte the terminal acts on other than newline and tab: a C0 control, DEL,
// or a C1 control (as a character, text being UTF-8).
bool has_control(const std::string& text) {
  for (size_t i = 0; i < text.size(); i++) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7f) return true;
    if (b == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0)
      return true;
  }
  return false;
}

// Files whose text holds terminal controls, from each family of reader that echoes a file's
// lines: no control reaches either stream, and the lines' visible text is kept around the
// escapes. An unknown STL line of 200 "α" is cut by the reader on a whole character.
TEST(TerminalFlood, AFilesControlsAreShownEscaped) {
  const std::string facet =
      "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
      "endfacet\nendsolid t\n";
  std::string alphas;
  for (int i = 0; i < 200; i++) alphas += "\xce\xb1";
  const struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // whole lines of the output
  } cases[] = {
      {"controls.stl",
       "solid t\ntitle \x1b]0;STL-TITLE\x07 clear \x1b[2J end\nbs x\b\by del \x7f c1 \xc2\x9b"
       "2J raw \x9b"
       "2J tail\n" +
           facet,
       {"?>> title \\x1b]0;STL-TITLE\\x07 clear \\x1b[2J end",
        "?>> bs x\\x08\\x08y del \\x7f c1 \\u009b2J raw \\x9b2J tail"}},
      {"controls.obj",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nvp \x1b]0;OBJ-TITLE\x07 \x1b[2J \xc2\x9b"
       "2J\nf 1 2 3\n",
       {"vp \\x1b]0;OBJ-TITLE\\x07 \\x1b[2J \\u009b2J"}},
      {"controls.ps",
       "%!PS\n(ps \x1b]0;PS-TITLE\x07 says \x1b[2J hi\\n) print flush\n"
       "(second \\r overwritten \x07 bell\\n) print flush\nshowpage\n",
       {"ps \\x1b]0;PS-TITLE\\x07 says \\x1b[2J hi", "second \\x0d overwritten \\x07 bell"}},
      {"greek_cut.stl", "solid t\n" + alphas + "\n" + facet, {"?>> " + alphas.substr(0, 254)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedOpen job;
    job.path = place_file(c.name, c.bytes);
    job.both_outputs = true;
    const GuardedOutcome o = open_guarded(job);
    ASSERT_EQ(o.status, 0);
    EXPECT_FALSE(has_control(o.console)) << o.console;
    EXPECT_TRUE(valid_utf8(o.console)) << o.console;
    for (const std::string& line : c.lines) EXPECT_EQ(line_with(o.console, line), line);
  }
}

// How often what stands in text.
int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
  return n;
}

// A view change that reads the open file again, by the kind's own reader or through the dispatch,
// shows what the file makes the reader print as the open does: escaped, each line's visible text
// kept, and bounded to a screen of lines with the count of the rest.
TEST(TerminalFlood, AViewChangeReadsTheFileAgainEscapedAndBounded) {
  const std::string facet =
      "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
      "endfacet\nendsolid t\n";
  const std::string stl = "solid t\ntitle \x1b]0;STL-TITLE\x07 clear \x1b[2J end\n" + facet;
  const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvp \x1b]0;OBJ-TITLE\x07 \x1b[2J\nf 1 2 3\n";
  std::string many = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  for (int i = 0; i < 300; i++)
    many += "vp " + std::to_string(i) + " \x1b[31mred\x1b[0m \x1b]0;T\x07 end\n";
  const std::string mol =
      "ctl\n  test\n\n  3  0  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    0.0000    0.0000 C   0  0\n"
      "    1.0000    0.0000    0.0000 Qz \x1b]0;MOL-TITLE\x07 mark\n"
      "    0.0000    1.0000    0.0000 C   0  0\nM  END\n";
  const std::string pdb_atom =
      "ATOM      1  C   UNK     1       0.000   0.000   0.000  1.00  0.00\n";
  const struct Case {
    const char* name;
    std::string bytes;
    const char* view;
    std::string line;  // an escaped line of the output, shown by the open and by the re-read
  } cases[] = {
      {"controls.stl", stl, "edge", "?>> title \\x1b]0;STL-TITLE\\x07 clear \\x1b[2J end"},
      {"controls.stl", stl, "auto", "?>> title \\x1b]0;STL-TITLE\\x07 clear \\x1b[2J end"},
      {"controls.obj", obj, "index", "vp \\x1b]0;OBJ-TITLE\\x07 \\x1b[2J"},
      {"controls.obj", obj, "text", "vp \\x1b]0;OBJ-TITLE\\x07 \\x1b[2J"},
      {"many_lines.obj", many, "index", "vp 0 \\x1b[31mred\\x1b[0m \\x1b]0;T\\x07 end"},
      {"controls.pts", "3\n0 0 0\n1 0 0 7 8 9 \x1b]0;PTS-TITLE\x07 x\n0 1 0\n", "gra",
       "1 0 0 7 8 9 \\x1b]0;PTS-TITLE\\x07 x"},
      {"controls.pdb",
       pdb_atom +
           "ATOM      2 QZ   UNK     1       1.000   0.000   0.000  1.00  0.00 \x1b]0;PDB\x07\n" +
           pdb_atom + "END\n",
       "wire", "0.00 \\x1b]0;PDB\\x07"},
      {"controls.mol", mol, "group", "Qz \\x1b]0;MOL-TITLE\\x07 mark"},
      {"controls.sdf", mol + "$$$$\n", "wire", "Qz \\x1b]0;MOL-TITLE\\x07 mark"},
      {"controls.dxf",
       "0\nSECTION\n2\nCLASSES\n0\nCLASS\n1\nCLS\n62\n7 \x9b"
       "2J \xc2\x9b"
       "2J \x7f end\n0\nENDSEC\n"
       "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n",
       "draw", "(62: 7 \\x9b2J \\u009b2J \\x7f end)"},
      {"controls.svg",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"><text x=\"10\" "
       "y=\"50\">svg \x1b]0;SVG-TITLE\x07 text</text></svg>\n",
       "draw", "svg \\x1b]0;SVG-TITLE\\x07 text"},
      {"controls.ps", "%!PS\n(ps \x1b]0;PS-TITLE\x07 says \x1b[2J hi\\n) print flush\nshowpage\n",
       "text", "ps \\x1b]0;PS-TITLE\\x07 says \\x1b[2J hi"},
      {"controls.g3d", "%\x1b]0;G3D\x07 padding\n", "gra", "1 magic header expected \\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.view);
    GuardedOpen job;
    job.path = place_file(c.name, c.bytes);
    job.both_outputs = true;
    job.then = [view = std::string(c.view)] {
      if (pick_view(view) < 0) printf("no view %s\n", view.c_str());
    };
    const GuardedOutcome o = open_guarded(job);
    ASSERT_EQ(o.status, 0);
    EXPECT_FALSE(has_control(o.console)) << o.console;
    EXPECT_TRUE(valid_utf8(o.console)) << o.console;
    EXPECT_EQ(occurrences(o.console, c.line + "\n"), 2) << o.console;
    // The open and the re-read each let a screen of lines through, and count the rest.
    int counts = 0;
    const long long left_out = told_left_out(o.console, &counts);
    EXPECT_LE(lines_of(o.console) - counts, 2 * kSayLines) << o.console;
    if (c.name == std::string("many_lines.obj")) {
      EXPECT_EQ(counts, 2);
      EXPECT_GE(left_out, 2 * 100);
    }
  }
}

// A name found in a folder listing may hold controls too: the folder step that cannot enter the
// file's folder, and the probe's echo of a message box, show it escaped.
TEST(TerminalFlood, NamesFromAFolderListingAreShownEscaped) {
  ScopedRecorder rec;
  const std::string dir = test_scratch().path + "/gone \x1b]0;DIR-TITLE\x07 \x1b[2J";
  const std::string shown = " \\x1b]0;DIR-TITLE\\x07 \\x1b[2J";
  snprintf(openfilename, kPathMax, "%s/a.png", dir.c_str());
  testing::internal::CaptureStdout();
  navigate_file(true, true, false, false, false, nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(has_control(out)) << out;
  EXPECT_NE(out.find("error chdir (" + test_scratch().path + "/gone" + shown + "/: "),
            std::string::npos)
      << out;
  openfilename[0] = 0;

  const std::string path = dir + "/a.png";
  const char* argv[] = {"dax-probe", "--view", "64x48", path.c_str()};
  FILE* err = tmpfile();
  ASSERT_NE(err, nullptr);
  probe_main(4, const_cast<char**>(argv), nullptr, err);
  std::string said(4096, '\0');
  rewind(err);
  said.resize(fread(&said[0], 1, said.size(), err));
  fclose(err);
  EXPECT_FALSE(has_control(said)) << said;
  EXPECT_NE(said.find("gone" + shown + "/a.png"), std::string::npos) << said;
}

// An open and a page step each print their lines within their own bound, a page step's readers
// within the step's: frame 1 tells of its extra data twice at the open, and reaching frame 250
// replays 250 frames, of which the step shows 200 and counts the rest.
TEST(TerminalFlood, AnOpenAndAPageStepPrintAsTheyDid) {
  GuardedOpen job;
  job.path = frames_gif(test_scratch().path, 250);
  job.page = 250;
  job.both_outputs = true;
  const GuardedOutcome o = open_guarded(job);
  ASSERT_EQ(o.status, 0);
  std::string expected;
  for (int i = 0; i < 2 + 200; i++) expected += "too much input data, ignoring extra...\n";
  EXPECT_EQ(o.console, expected + "(50 more lines left out)\n");
}

}  // namespace
}  // namespace dax
