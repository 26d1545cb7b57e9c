// Plot files written by other programs (gnuplot, pstoedit, fig2dev, Inkscape
// and the samples that come with hp2xx) translated by "kestrova -D NAME" with
// no terminal, and the DXF files read back with ezdxf; the same files through
// the translation driver in binary DXF.
// Where a file holds a command the HPGL table does not know, the run must stop
// with that command's name and leave no DXF behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings_record.h"
#include "e2e_support.h"
#include "platform/textwin/text_screen.h"
#include "translate/translation_driver.h"

namespace kestrova {
namespace {

using e2e::readWholeFile;
using e2e::runShell;
using e2e::shellQuote;
using e2e::TempDir;
using e2e::writeWholeFile;
using test::ezdxfAvailable;
using test::fileExists;

struct Box {
  double x0, y0, x1, y1;
};

// A plot file that translates. Counts and the stroke box were worked out from
// the plot file itself (pen-down coordinate pairs through the plot's SC and IP
// onto the default plotter's P1 (250,596) and P2 (10250,7796), scale 0.001).
struct Translated {
  const char* path;  // under the test data directory
  int strokes;       // LINE and POLYLINE entities
  int circles, arcs, texts;
  Box box;                          // of the strokes, drawing units
  std::vector<std::string> labels;  // among the TEXT strings, in this order
};

const std::vector<Translated>& translatedFiles() {
  static const std::vector<Translated> files = {
      {"acceptance/gnuplot_waves.plt",
       434,
       0,
       0,
       22,
       {0.452, 0.780, 10.212, 7.673},
       {"-0.8", " 10", "amplitude", "time [s]", "sine", "cosine", "measured", "Damped waves"}},
      {"acceptance/gnuplot_annotated.plt",
       122,
       0,
       0,
       16,
       {0.385, 0.711, 10.159, 7.737},
       {" 0", " 5", " 10", "peak; x=2, y=4", "turned", "impulses", "steps"}},
      {"acceptance/gnuplot_polar.plt",
       267,
       0,
       0,
       36,
       {0.445, 1.932, 10.159, 6.458},
       {"Rose and circle", "-0.5", " 0.5", "-0.8", " 0.8"}},
      {"acceptance/pstoedit_text.plt",
       4,
       0,
       0,
       4,
       {0.423, 0.564, 5.362, 3.951},
       {"Kestrova", "plot file manager", "turned 30", "x=1.5; y=-2"}},
      {"acceptance/pstoedit_curves.plt", 96, 0, 0, 0, {0.282, 0.241, 5.362, 2.963}, {}},
      {"acceptance/pstoedit_curves_penplotter.plt", 96, 0, 0, 0, {0.282, 0.241, 5.362, 2.963}, {}},
      // PM polygons filled (FP, solid: lines a pen width apart) and edged (EP);
      // a polygon that comes back to its start has no closing edge of no length.
      {"acceptance/pstoedit_fills.plt", 1822, 0, 0, 1, {0.423, 0.423, 5.362, 3.951}, {"fills"}},
      // The same inside PCL: ESC E, ESC%0B ... ESC%0A ESC E.
      {"acceptance/pstoedit_fills_pcl.plt", 1822, 0, 0, 1, {0.423, 0.423, 5.362, 3.951}, {"fills"}},
      // DI4.48966e-09,100: the direction's exponent is read.
      {"acceptance/pstoedit_text_rot90.plt",
       4,
       0,
       0,
       4,
       {-3.951, 0.423, -0.564, 5.362},
       {"Kestrova", "plot file manager", "turned 30", "x=1.5; y=-2"}},
      // GNU libplot's HP-GL/2 in PCL: BP, TR and the other HP-GL/2 commands are read.
      {"acceptance/pstoedit_text_plot_pcl.plt",
       4,
       0,
       0,
       4,
       {0.169, 0.057, 5.108, 3.443},
       {"Kestrova", "plot file manager", "turned 30"}},
      // BP;IN; opens it; AA arcs and labels turned by DI.
      {"acceptance/fig2dev_shapes.plt",
       273,
       0,
       0,
       3,
       // SC's real numbers: x = (u + 3.3472) x 11881 / 11.6944, y = 8396 -
       // (u + 2.2569) x 8396 / 8.2638 for the file's points 0.5..4.5, 0.5..3.25.
       {3.908, 2.801, 7.972, 5.594},
       {"Kestrova fig", "circle", "upright"}},
      {"acceptance/inkscape_drawing.plt", 416, 0, 0, 0, {0.0, 0.0, 4.420, 2.820}, {}},
      // SC with unequal scales: the circles and arcs are ellipses in chords,
      // AA's centres absolute: one closed outline and three ellipses.
      {"acceptance/hp2xx_arcs.plt", 168, 0, 0, 0, {0.250, 0.596, 8.250, 7.752}, {}},
      // Every printable character, the CR LF line breaks as new lines.
      {"acceptance/hp2xx_ascii.plt",
       0,
       0,
       0,
       12,
       {},
       {" !\"#$%&'()*+,-./", "0123456789:;<=>?", "pqrstuvwxyz{|}~"}},
      {"acceptance/hp2xx_charsize.plt",
       8,
       0,
       0,
       3,
       {0.0, 0.0, 1.0, 1.0},
       {"ABCDEFGHIJ", "abcdefghij", "0123456789"}},
      // CO comments read to their semicolon, quoted or not.
      {"acceptance/hp2xx_ci.plt", 0, 4, 0, 0, {}, {}},
      // CP moves by character spaces and lines; BL's text is its parameter.
      {"acceptance/hp2xx_cp.plt",
       4,
       0,
       0,
       7,
       {1.0, 5.0, 4.0, 7.036},
       {"ABOVE THE LINE", "BELOW THE LINE", "EMBEDDED", "CARRIAGE-RETURN"}},
      // DT's terminator mode (mode 0 draws the terminator too) and "DT;" (back
      // to ETX); the CO after it is a comment.
      {"acceptance/hp2xx_dt.plt",
       0,
       0,
       0,
       4,
       {},
       {"Term WILL NOT print.", "Term WILL print.#", "This label is terminated by 0x03 here:"}},
      // Edge wedges and rectangles (EW, ER, EA).
      // SC type 1 (isotropic): 10000 / 6000 units a user unit on both axes.
      {"acceptance/hp2xx_ew.plt", 78, 0, 0, 0, {3.584, 2.529, 6.916, 6.046}, {}},
      // "PD:" before BZ: the colon, no command, is skipped (the pen is down);
      // the second curve rises to 7533 (its top at t = 0.3 or so).
      {"acceptance/hp2xx_bz.plt", 209, 0, 0, 0, {1.016, 2.032, 7.112, 7.533}, {}},
      // SM's symbol character is its parameter (symbols are not drawn).
      {"acceptance/hp2xx_symbols.plt", 8, 0, 0, 0, {0.2, 0.56, 3.5, 2.0}, {}},
      {"acceptance/hp2xx_colors.plt", 28, 0, 0, 0, {-0.7, -0.7, 0.7, 0.7}, {}},
      {"acceptance/hp2xx_di.plt", 0, 0, 0, 4, {}, {"  DIRECTION", "  DIRECTION"}},
      // The labels of the second triangle end without a carriage return, so
      // its last side starts where the label left the pen: LO12 leaves it 14
      // character spaces on from the point, level with it (hp2xx agrees; the
      // half width the label stands off the point is not added).
      {"acceptance/hp2xx_lo.plt",
       6,
       0,
       0,
       4,
       {1.5, 0.0, 4.894, 2.7},
       {"LEFT OF POINT", "RIGHT OF POINT", "LEFT OF POINT", "RIGHT OF POINT"}},
      {"acceptance/hp2xx_lt.plt", 12, 0, 0, 0, {0.4, 0.4, 3.6, 3.6}, {}},
      // IW without parameters (no window): the box far outside is drawn too.
      {"acceptance/hp2xx_iw.plt", 8, 0, 0, 0, {0.520, 0.050, 25.920, 24.050}, {}},
      {"acceptance/hp2xx_ul.plt",
       27,
       0,
       0,
       21,
       {0.3, -0.1, 4.3, 1.95},
       {" -8", "  0", "  8", "UL1-REL", "UL-1-ABS"}},
      // Relative polygons that close, hatched and filled by their fill types.
      {"acceptance/hp2xx_fill.plt",
       3106,
       0,
       0,
       16,
       {2.001, 2.001, 17.000, 16.000},
       {"1", "8", "16"}},
      // Filled wedges and a rectangle (FT, RA, WG).
      // (FT1 fills with lines 0.35 mm apart, the pen's width after IN: 124
      // lines across the 1732 units of the last wedge.)
      {"acceptance/hp2xx_fwedges.plt", 292, 0, 0, 0, {0.0, 0.0, 4.1, 4.0}, {}},
      // The 32 pen-down strokes of the file: "LTn length" with a blank before
      // the length is a line type with its pattern length.
      {"acceptance/hp2xx_pw.plt", 32, 0, 0, 0, {2.520, 2.250, 8.920, 5.250}, {}},
      {"acceptance/hp2xx_win_1.plt",
       179,
       0,
       0,
       18,
       {3.335, 0.895, 6.595, 7.155},
       {"Tab1 Diagramm 1", "Seite 1", "0", "10", "5"}},
      {"acceptance/hp2xx_acad.plt", 1987, 0, 0, 0, {3.046, 2.520, 7.311, 6.179}, {}},
      // RO 90 turns the drawing on the paper: the rotated system's y of 1870
      // to 9570 falls at x = 10720 - y across the HP7475's range (hp2xx turns
      // it the same way across the file's PS page, 11440 wide: 1870 to 9570).
      {"acceptance/hp2xx_286x192_5_lh.plt",
       117,
       0,
       0,
       1,
       {1.150, -1.870, 8.850, 9.570},
       {"286x192.5 querformat"}},
      // The plot language core's files from the same programs.
      {"plotlang/gnuplot_sine.hpgl", 545, 0, 0, 19, {0.392, 0.660, 10.212, 7.661}, {"-1"}},
      {"plotlang/gnuplot_surface.hpgl", 274, 0, 0, 16, {1.477, 1.141, 9.946, 7.542}, {"x*y"}},
      {"plotlang/gnuplot_pcl5.hpgl", 143, 0, 0, 18, {0.504, 0.338, 9.663, 7.270}, {" 0"}},
      {"plotlang/hp2xx_from_pcl5.hpgl", 308, 0, 0, 0, {0.0, 0.0, 8.0, 6.182}, {}},
      {"plotlang/pstoedit_hpgl2.hpgl", 363, 0, 0, 1, {0.705, 0.705, 4.938, 3.527}, {}},
      // libplot's open paths as PM/EP polygons closed with the pen up: not closed.
      // (FT10,83.4 shades its triangle with lines 1 / 0.834 pen widths apart.)
      {"plotlang/pstoedit_plot_hpgl.hpgl", 638, 0, 0, 0, {1.437, 0.512, 4.515, 2.864}, {}},
      // GNU plotutils' graph: its lettering as polygons, and the same inside PCL 5
      // (hp2xx writes the same 935 strokes).
      {"acceptance/plotutils_graph.plt", 935, 0, 0, 0, {0.811, 1.035, 6.564, 7.068}, {}},
      {"acceptance/plotutils_graph_pcl.plt", 112, 0, 0, 10, {1.625, 2.641, 6.502, 7.518}, {}},
      {"plotlang/pstoedit_shapes.hpgl",
       363,
       0,
       0,
       1,
       {0.705, 0.705, 4.938, 3.527},
       {"Kestrova test, 1;2"}},
  };
  return files;
}

// Lines of dxf_geometry.py's report that must stand in a file's report: where
// the plot puts a label, a circle or an arc, worked out by hand from the plot.
struct Placed {
  const char* path;
  const char* line;
};

const Placed kPlaced[] = {
    // SI0.169333 cm at 400 units a centimetre; DI86.6025,50 is 30 degrees.
    {"acceptance/pstoedit_text.plt", "text 3.527 1.693 0.068 30.000 0 3.527 1.693 'turned 30'"},
    {"acceptance/pstoedit_text.plt", "text 0.564 3.386 0.135 0.000 0 0.564 3.386 'Kestrova'"},
    // gnuplot's SC0,10000,0,7500 and SR0.2,0.4 (0.4 % of P2y - P1y high).
    {"acceptance/gnuplot_waves.plt", "text 0.317 3.941 0.029 90.000 0 0.317 3.941 'amplitude'"},
    {"acceptance/gnuplot_annotated.plt",
     "text 2.535 6.598 0.029 0.000 0 2.535 6.598 'peak; x=2, y=4'"},
    {"acceptance/gnuplot_annotated.plt", "text 8.219 2.116 0.029 90.000 0 8.219 2.116 'turned'"},
    // No SC: plotter units. SI.117,.233 and DI0,1; CP moved it up (along) by -0.5 space.
    {"acceptance/hp2xx_win_1.plt", "text 0.118 3.435 0.093 90.000 0 0.118 3.435 'Tab1 Diagramm 1'"},
    {"acceptance/hp2xx_di.plt", "text 3.000 3.000 0.200 45.000 0 3.000 3.000 '  DIRECTION'"},
    // LO18 ends the label half a width left of the point, its middle on the
    // point's height; LO12 starts it half a width right of the point. 13
    // characters of 114 are 12 spaces of 171 and a width: 2166 long.
    {"acceptance/hp2xx_lo.plt", "text -0.723 1.125 0.150 0.000 2 1.443 1.200 'LEFT OF POINT'"},
    {"acceptance/hp2xx_lo.plt", "text 2.557 2.625 0.150 0.000 0 2.557 2.700 'RIGHT OF POINT'"},
    // Each pen on the layer of its number.
    {"acceptance/hp2xx_colors.plt", "layers 1 2 3 4 5 6 7"},
    {"acceptance/gnuplot_waves.plt", "layers 1 3 4 5"},
};

// A plot file with a command the HPGL table does not know: with the strict
// vocabulary (KESTROVA_STRICT=1) the run stops there, as the program read
// plots before it learnt today's HP-GL/2; in the extended reading every file
// of the corpus translates (a command no reading knows is skipped).
struct Stopped {
  const char* path;
  const char* mnemonic;  // as the message ends
};

const Stopped kStopped[] = {
    {"acceptance/fig2dev_shapes.plt", "BP"},       // "BP;IN;" opens every fig2dev plot
    {"acceptance/hp2xx_ew.plt", "BP"},             // "BP\nIN\n"
    {"acceptance/hp2xx_ci.plt", "CO"},             // "CO Concentric circles..."
    {"acceptance/hp2xx_bz.plt", ":B"},             // "PD:\nBZ1016,..."
    {"acceptance/hp2xx_cp.plt", "EM"},             // "BLEMBEDDED": BL skips to the E
    {"acceptance/hp2xx_dt.plt", "MC"},             // "PS11176,8636MC0TR0"
    {"acceptance/hp2xx_symbols.plt", "YP"},        // "SMY;PA3300,1250"
    {"acceptance/pstoedit_text_rot90.plt", "E-"},  // "DI4.48966e-09,100"
    // "OE\n\x1b%0A\x1bE" at the end; the ESC is shown, not sent to the terminal
    {"acceptance/pstoedit_fills_pcl.plt", "A\\x1b"},
    {"acceptance/pstoedit_text_plot_pcl.plt", "TR"},  // "...WU1;SP1;TR0;DR..."
    {"plotlang/pstoedit_hpgl2.hpgl", "A\\x1b"},
    {"plotlang/pstoedit_plot_hpgl.hpgl", "BP"},
};

std::string stem(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  return name.substr(0, name.rfind('.'));
}

// Files in `dir` that are not hidden, and temporary outputs (".KESTRV...").
int filesIn(const std::string& dir) {
  int count = 0;
  for (const std::string& name : test::filesIn(dir))
    if (name[0] != '.' || name.rfind(".KESTRV", 0) == 0) ++count;
  return count;
}

// Python's repr() of a label, as the DXF tools print it.
std::string pythonRepr(const std::string& text) {
  const char quote =
      text.find('\'') != std::string::npos && text.find('"') == std::string::npos ? '"' : '\'';
  std::string out(1, quote);
  for (unsigned char c : text) {
    if (c == '\\' || c == quote) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + quote;
}

struct RunResult {
  int status = -1;
  std::string err;
};

// One translation with no terminal: stdin from /dev/null, output into a pipe.
// The strict vocabulary: 1 by the environment, 2 by the command line.
RunResult translate(const std::string& exe, const std::string& plot, int strict = 0) {
  RunResult r;
  const std::string errFile = plot + ".err";
  runShell(std::string(strict == 1 ? "KESTROVA_STRICT=1 " : "") + "exec " + shellQuote(exe) +
               (strict == 2 ? " --strict" : "") + " -q -D " + shellQuote(plot) + " </dev/null 2>" +
               shellQuote(errFile),
           &r.status);
  r.err = readWholeFile(errFile);
  unlink(errFile.c_str());
  return r;
}

// The report of a DXF tool over several files, split by file. `header` is
// what opens a file's part: "PATH: " (check_dxf.py) or "file PATH" (dxf_geometry.py).
std::map<std::string, std::string> reportByFile(const std::string& tool,
                                                const std::vector<std::string>& dxfs,
                                                bool pathFirst, int* status) {
  std::string command = tool;
  for (const std::string& dxf : dxfs) command += " " + shellQuote(dxf);
  const std::string out = test::runTestTool(command, status);
  std::map<std::string, std::string> parts;
  std::string current;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::string owner;
    for (const std::string& dxf : dxfs) {
      if (pathFirst ? line.rfind(dxf + ": ", 0) == 0 : line == "file " + dxf) owner = dxf;
    }
    if (!owner.empty()) {
      const bool opensPart = pathFirst ? line.find(" entities") != std::string::npos : true;
      if (opensPart) current = owner;
      parts[owner] += line + "\n";  // audit errors are kept with their file
    } else if (!current.empty()) {
      parts[current] += line + "\n";
    }
  }
  return parts;
}

int countOf(const std::string& report, const std::string& type) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(type + " ", 0) == 0) return std::atoi(line.c_str() + type.size() + 1);
  return 0;
}

class AcceptanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    // Translation may not be wired to the command line yet.
    writeWholeFile(dir.file("probe.plt"), "IN;PU0,0;PD10,10;");
    const RunResult probe = translate(KESTROVA_EXE, dir.file("probe"));
    if (probe.err.find("is not available yet") != std::string::npos)
      GTEST_SKIP() << "kestrova -D: " << probe.err;
    unlink(dir.file("probe.plt").c_str());
    unlink(dir.file("probe.dxf").c_str());
  }

  // Copies the plot file into `into` as NAME.plt and translates it with `exe`;
  // the DXF's path, or "" when the run failed (the failure is reported).
  std::string translateCopy(const std::string& exe, const std::string& into,
                            const std::string& path) {
    const std::string plot = into + "/" + stem(path);
    writeWholeFile(plot + ".plt", readWholeFile(std::string(KESTROVA_TEST_DATA) + "/" + path));
    const RunResult r = translate(exe, plot);
    EXPECT_EQ(r.status, 0) << path << ": " << r.err;
    EXPECT_EQ(r.err, "") << path;
    if (r.status != 0 || !fileExists(plot + ".dxf")) {
      ADD_FAILURE() << path << ": no DXF written";
      return "";
    }
    return plot + ".dxf";
  }

  TempDir dir;
};

TEST_F(AcceptanceTest, PlotsFromOtherProgramsTranslateWithTheirStrokesCirclesArcsAndLabels) {
  std::vector<std::string> dxfs;
  std::vector<const Translated*> cases;
  for (const Translated& t : translatedFiles()) {
    const std::string dxf = translateCopy(KESTROVA_EXE, dir.path, t.path);
    if (dxf.empty()) continue;
    EXPECT_EQ(readWholeFile(dxf).rfind("  0\r\nSECTION\r\n", 0), 0u) << t.path;
    dxfs.push_back(dxf);
    cases.push_back(&t);
  }
  if (!ezdxfAvailable()) GTEST_SKIP() << "ezdxf is not installed for /usr/bin/python3";

  int status = -1;
  auto checked = reportByFile("check_dxf.py --texts", dxfs, true, &status);
  EXPECT_EQ(status, 0) << "check_dxf.py found a file it cannot read or that fails its audit";
  auto geometry = reportByFile("dxf_geometry.py", dxfs, false, &status);
  EXPECT_EQ(status, 0);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Translated& t = *cases[i];
    const std::string& report = checked[dxfs[i]];
    SCOPED_TRACE(std::string(t.path) + "\n" + report);
    EXPECT_NE(report.find(" entities\n"), std::string::npos) << "not read";
    EXPECT_EQ(report.find("audit error"), std::string::npos);
    EXPECT_EQ(countOf(report, "LINE") + countOf(report, "POLYLINE"), t.strokes);
    EXPECT_EQ(countOf(report, "CIRCLE"), t.circles);
    EXPECT_EQ(countOf(report, "ARC"), t.arcs);
    EXPECT_EQ(countOf(report, "TEXT"), t.texts);

    // The labels, in the order the plot gives them.
    std::size_t from = 0;
    for (const std::string& label : t.labels) {
      const std::size_t at = report.find("text: " + pythonRepr(label) + "\n", from);
      EXPECT_NE(at, std::string::npos) << "label " << pythonRepr(label) << " after offset " << from;
      if (at != std::string::npos) from = at + 1;
    }

    const std::string& where = geometry[dxfs[i]];
    if (where.find("strokes ") == std::string::npos) {
      ADD_FAILURE() << "no geometry report";
      continue;
    }
    if (t.strokes > 0) {
      std::istringstream line(where.substr(where.find("strokes ")));
      std::string word;
      int n = 0;
      Box b{};
      line >> word >> n >> b.x0 >> b.y0 >> b.x1 >> b.y1;
      EXPECT_NEAR(b.x0, t.box.x0, 0.0015) << where;
      EXPECT_NEAR(b.y0, t.box.y0, 0.0015) << where;
      EXPECT_NEAR(b.x1, t.box.x1, 0.0015) << where;
      EXPECT_NEAR(b.y1, t.box.y1, 0.0015) << where;
    }
    for (const Placed& p : kPlaced) {
      if (std::string(p.path) == t.path) {
        EXPECT_NE(where.find(std::string(p.line) + "\n"), std::string::npos)
            << "missing: " << p.line << "\n"
            << where;
      }
    }
  }
}

// The command line takes the built-in settings, which make ASCII files; the
// translation driver itself runs the corpus here once in each encoding.
TEST_F(AcceptanceTest, BinaryDxfOfTheCorpusHoldsTheSameDrawing) {
  const SettingsRecord saved = settings;
  const std::string savedPlot = selectedPlot, savedDirectory = defaultDirectory;
  startHeadlessScreen();
  std::vector<std::string> dxfs[2];
  for (int binary = 0; binary <= 1; ++binary) {
    const std::string sub = dir.file(binary ? "binary" : "ascii");
    mkdir(sub.c_str(), 0755);
    settings = builtInDefaults();
    settings.binaryDxf = static_cast<uint8_t>(binary);
    defaultDirectory = sub + "/";
    for (const Translated& t : translatedFiles()) {
      const std::string plot = sub + "/" + stem(t.path);
      writeWholeFile(plot + ".plt", readWholeFile(std::string(KESTROVA_TEST_DATA) + "/" + t.path));
      selectedPlot = plot;
      EXPECT_EQ(translatePlotToDxf(), kTranslateDone) << t.path;
      dxfs[binary].push_back(plot + ".dxf");
    }
  }
  settings = saved;
  selectedPlot = savedPlot;
  defaultDirectory = savedDirectory;
  for (const std::string& b : dxfs[1])
    EXPECT_EQ(readWholeFile(b).compare(0, 22, std::string("AutoCAD Binary DXF\r\n\x1a\0", 22)), 0)
        << b;
  if (!ezdxfAvailable()) GTEST_SKIP() << "ezdxf is not installed for /usr/bin/python3";

  int status = -1;
  auto checked = reportByFile("check_dxf.py", dxfs[1], true, &status);
  EXPECT_EQ(status, 0) << "check_dxf.py found a binary file it cannot read or that fails its audit";
  auto fromAscii = reportByFile("dxf_geometry.py", dxfs[0], false, &status);
  EXPECT_EQ(status, 0);
  auto fromBinary = reportByFile("dxf_geometry.py", dxfs[1], false, &status);
  EXPECT_EQ(status, 0);
  for (std::size_t i = 0; i < dxfs[1].size(); ++i) {
    SCOPED_TRACE(dxfs[1][i]);
    EXPECT_NE(checked[dxfs[1][i]].find(" entities\n"), std::string::npos) << checked[dxfs[1][i]];
    EXPECT_EQ(checked[dxfs[1][i]].find("audit error"), std::string::npos) << checked[dxfs[1][i]];
    // Everything after the "file PATH" line: the same entities in the same places.
    const std::string& a = fromAscii[dxfs[0][i]];
    const std::string& b = fromBinary[dxfs[1][i]];
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.substr(b.find('\n')), a.substr(a.find('\n')));
  }
}

TEST_F(AcceptanceTest, TheStrictVocabularyStopsAtUnknownCommandsAndLeavesNoDxf) {
  int n = 0;
  for (const Stopped& s : kStopped) {
    SCOPED_TRACE(s.path);
    const std::string sub = dir.file(stem(s.path) + "_strict");
    mkdir(sub.c_str(), 0755);
    const std::string plot = sub + "/" + stem(s.path);
    writeWholeFile(plot + ".plt", readWholeFile(std::string(KESTROVA_TEST_DATA) + "/" + s.path));
    // Strict by the environment and by --strict in turn.
    const RunResult r = translate(KESTROVA_EXE, plot, 1 + n++ % 2);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(std::string("kestrova: Unrecognized plot command: ") + s.mnemonic +
                              " at byte ",
                          0),
              0u)
        << r.err;
    EXPECT_FALSE(fileExists(plot + ".dxf"));
    EXPECT_EQ(filesIn(sub), 1) << "only the plot file stays";
  }
}

// The plot as hp2xx is given it: every IN and PS followed by the built-in
// plotter's P1 and P2, so that user units land where ours do (hp2xx's own
// P1 and P2 are its page's corners).
std::string withOurScalingPoints(const std::string& plot) {
  static const std::regex resets(R"((^|[;\n\r ])(IN|PS[-0-9.,]*)(;?))");
  return std::regex_replace(plot, resets, "$&IP250,596,10250,7796;");
}

// hp2xx's own reading of its samples (-m dxf -t, true size: 0.025 mm a
// plotter unit, 25 of its drawing units to one of ours) beside ours: the
// strokes agree under one transform for both axes, a shift and that fixed
// scale (tests/tools/compare_strokes.py), so that a scale or a placement
// wrong on one axis or both shows. Labels are not compared (hp2xx draws them
// as strokes), nor fills (its hatching is its own). Where a sample has line
// types, hp2xx's dashes lie on our lines but not the other way.
TEST_F(AcceptanceTest, Hp2xxSamplesDrawTheStrokesHp2xxDraws) {
  // (fig2dev's three short labels, stroked by hp2xx, lie within the tolerance.)
  if (runShell("command -v hp2xx >/dev/null && echo yes") != "yes\n")
    GTEST_SKIP() << "hp2xx is not installed";
  if (!ezdxfAvailable()) GTEST_SKIP() << "ezdxf is not installed for /usr/bin/python3";
  const struct {
    const char* path;
    bool oneWay;
  } samples[] = {
      {"acceptance/hp2xx_arcs.plt", false},   // AA under PR, unequal scales
      {"acceptance/hp2xx_colors.plt", false},
      {"acceptance/hp2xx_ew.plt", false},     // edge wedges and rectangles
      {"acceptance/hp2xx_acad.plt", false},
      {"acceptance/hp2xx_ci.plt", false},     // circles after a comment
      {"acceptance/hp2xx_lt.plt", true},
      {"acceptance/hp2xx_pw.plt", true},      // "LTn length"
      // Plots of other programs without labels beyond what hp2xx draws alike.
      {"acceptance/plotutils_graph.plt", false},  // PM/EP polygons open and closed
      {"acceptance/fig2dev_shapes.plt", false},   // BP, AA arcs (hp2xx strokes its 3 labels)
  };
  for (const auto& s : samples) {
    SCOPED_TRACE(s.path);
    const std::string ours = translateCopy(KESTROVA_EXE, dir.path, s.path);
    if (ours.empty()) continue;
    const std::string theirs = dir.file(stem(s.path) + "_hp2xx.dxf");
    int status = -1;
    const std::string plot = dir.file(stem(s.path) + "_hp2xx.plt");
    writeWholeFile(plot, withOurScalingPoints(
                             readWholeFile(std::string(KESTROVA_TEST_DATA) + "/" + s.path)));
    runShell("hp2xx -q -m dxf -t -f " + shellQuote(theirs) + " " + shellQuote(plot) +
                 " >/dev/null 2>&1",
             &status);
    ASSERT_TRUE(fileExists(theirs)) << "hp2xx wrote nothing";
    const std::string report = test::runTestTool(
        std::string("compare_strokes.py --scale 25 ") + (s.oneWay ? "--one-way " : "") +
            shellQuote(ours) + " " + shellQuote(theirs),
        &status);
    EXPECT_EQ(status, 0) << report;
  }
}

}  // namespace
}  // namespace kestrova
