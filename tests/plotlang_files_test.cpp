// Plot files written by other programs (gnuplot, pstoedit, hp2xx) and the
// samples the program ships, walked to their end with the reader, the dialect
// tables and the PE decoder the way the interpreters read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <set>
#include <string>

#include "core/settings_record.h"
#include "plotlang/dialect_table.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_reader.h"
#include "plotlang/polyline_encoded.h"

namespace kestrova {
namespace {

struct Bounds : PolylineOutput {
  int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  long points = 0, pens = 0;
  void penSelected(int32_t) override { ++pens; }
  bool pointReached(int32_t x, int32_t y, bool) override {
    ++points;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    return true;
  }
};

struct Walk {
  long commands = 0;
  long pairs = 0;
  long labels = 0;
  std::set<std::string> unknown;  // mnemonics no slot holds, as printable bytes
  std::string labelTrouble;       // a label that ran out of the file or its buffer
  Bounds pe;
  int64_t stoppedAt = 0;
};

std::string printable(const Mnemonic& m) {
  std::string s;
  for (unsigned char c : std::string(m.text)) {
    char buf[8];
    std::snprintf(buf, sizeof buf, c > 32 && c < 127 ? "%c" : "<%d>", c);
    s += buf;
  }
  return s;
}

// The device-control sequence after an ESC mnemonic, skipped as the display does.
void skipDeviceControl(PlotStream& s) {
  int c = s.readByte();
  if (std::string("ABEJKLORYZ(").find(static_cast<char>(c)) != std::string::npos && c > 0) return;
  int64_t noted = s.tell();
  for (int n = 0;; ++n) {
    int b = s.readByte();
    if (b == ':' || b == PlotStream::kEndOfFile) return;
    if (n == 9) {
      s.readByte();  // the eleventh byte, read whatever it is
      break;
    }
  }
  s.seek(noted);
  for (int prev = 0, b; (b = s.readByte()) != PlotStream::kEndOfFile; prev = b)
    if ((prev == 'I' || prev == 'i') && (b == 'N' || b == 'n')) return;
}

Walk walk(PlotStream& s, Dialect d) {
  Walk w;
  interpreter = InterpreterState{};
  interpreter.runMode = kRunPlotFile;
  resetInterpreterState(d);
  const uint8_t terminator = commandTerminator(d);
  while (!s.endOfFile()) {
    Mnemonic m = readCommandMnemonic(s, d);
    ++w.commands;
    unsigned char first = static_cast<unsigned char>(m.text[0]);
    if (isNumberStart(first)) {
      s.pushBack(first);
      float x = readNumber(s, d), y = readNumber(s, d);
      if (interpreter.absolute) {
        interpreter.plotX = truncToInt32(x);
        interpreter.plotY = truncToInt32(y);
      } else {
        interpreter.plotX = truncToInt32(x + interpreter.plotX);
        interpreter.plotY = truncToInt32(y + interpreter.plotY);
      }
      ++w.pairs;
    } else if (matches(m, d, kSlotRelative) || matches(m, d, kSlotRelativePenDown) ||
               matches(m, d, kSlotRelativePenUp)) {
      interpreter.absolute = false;
    } else if (matches(m, d, kSlotAbsolute) || matches(m, d, kSlotAbsolutePenDown) ||
               matches(m, d, kSlotAbsolutePenUp)) {
      interpreter.absolute = true;
    } else if (first == 0 || first == 0xFF || first == ';' || first == ' ' || first == 12 ||
               first == 26 || matches(m, d, kSlotEndOfPlot)) {
      // nothing
    } else if (matches(m, d, kSlotPolylineEncoded)) {
      decodePeCommand(s, w.pe, false);
    } else if (first == 27) {
      skipDeviceControl(s);
    } else if (matches(m, d, kSlotLabel)) {
      ++w.labels;
      if (d != kHpgl) {
        int c = s.readByte();
        if (c == '(') {
          skipPast(s, ')');
        } else {
          s.pushBack(c);
        }
      }
      char text[128];
      if (readLabelText(s, interpreter.labelTerminator, text, 127) != kLabelComplete &&
          w.labelTrouble.empty())
        w.labelTrouble = text;
    } else if (matches(m, d, kSlotLabelTerminator)) {
      interpreter.labelTerminator = d == kHpgl
                                        ? static_cast<uint8_t>(s.readByte())
                                        : static_cast<uint8_t>(truncToInt32(readNumber(s, d)));
    } else if (matches(m, d, kSlotOneCharacter)) {
      s.readByte();
    } else if (m.text[0] == slotEntry(d, kSlotOutputGroup)[0]) {
      skipPast(s, terminator);
    } else {
      if (findSlot(m, d) < 0) w.unknown.insert(printable(m));
      if (d == kHpgl) {
        // Generic HPGL commands skip their parameters to the terminator or a letter.
        for (int c; (c = s.readByte()) != PlotStream::kEndOfFile;) {
          if (c == terminator) break;
          if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            s.pushBack(c);
            break;
          }
        }
      }
    }
  }
  w.stoppedAt = s.tell();
  return w;
}

Walk walkFile(const std::string& path, Dialect d, int64_t* size = nullptr) {
  PlotStream s;
  EXPECT_EQ(s.open(path.c_str()), 1) << path;
  if (size != nullptr) *size = s.size();
  return walk(s, d);
}

class PlotFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = settings;
    settings = builtInDefaults();
  }
  void TearDown() override { settings = saved; }
  SettingsRecord saved;
};

struct FileCase {
  const char* path;  // under the source tree
  Dialect dialect;
  std::set<std::string> unknown;  // commands the tables do not know
  long minLabels;
  long minPePoints;
  int32_t low, high;  // every PE point within these, on both axes
};

TEST_F(PlotFilesTest, OtherProgramsAndSamplesReadToTheEnd) {
  const FileCase cases[] = {
      {"tests/data/plotlang/gnuplot_sine.hpgl", kHpgl, {}, 10, 0, 0, 0},
      {"tests/data/plotlang/gnuplot_surface.hpgl", kHpgl, {}, 5, 0, 0, 0},
      // gnuplot's HP-GL/2 output: PCL escapes around it, PE lines broken by bare LFs.
      {"tests/data/plotlang/gnuplot_pcl5.hpgl", kHpgl, {}, 5, 40, 0, 12000},
      {"tests/data/plotlang/pstoedit_shapes.hpgl", kHpgl, {}, 0, 0, 0, 0},
      {"tests/data/plotlang/pstoedit_hpgl2.hpgl", kHpgl, {}, 0, 0, 0, 0},
      {"tests/data/plotlang/hp2xx_from_pcl5.hpgl", kHpgl, {}, 0, 0, 0, 0},
      // GNU plotutils' HP-GL/2: BP (begin plot) and TR (transparency) are not
      // in the HPGL table; a run over this file stops at the first BP.
      {"tests/data/plotlang/pstoedit_plot_hpgl.hpgl", kHpgl, {"BP", "TR"}, 0, 0, 0, 0},
      {"data/samples/house.plt", kHpgl, {}, 2, 0, 0, 0},
      {"data/samples/rosette_pe.plt", kHpgl, {}, 0, 500, 0, 10720},
      {"data/samples/plan_dmpl.plt", kDmpl, {}, 2, 0, 0, 0},
  };
  for (const auto& c : cases) {
    int64_t size = 0;
    Walk w = walkFile(std::string(KESTROVA_SOURCE_DIR) + "/" + c.path, c.dialect, &size);
    std::string unknown;
    for (const auto& u : w.unknown) unknown += u + " ";
    EXPECT_EQ(w.unknown, c.unknown) << c.path << " holds unknown commands: " << unknown;
    EXPECT_EQ(w.stoppedAt, size) << c.path;
    EXPECT_EQ(w.labelTrouble, "") << c.path << ": a label without its terminator";
    EXPECT_GE(w.labels, c.minLabels) << c.path;
    EXPECT_GE(w.pe.points, c.minPePoints) << c.path;
    if (w.pe.points > 0) {
      EXPECT_GE(w.pe.minX, c.low) << c.path;
      EXPECT_GE(w.pe.minY, c.low) << c.path;
      EXPECT_LE(w.pe.maxX, c.high) << c.path;
      EXPECT_LE(w.pe.maxY, c.high) << c.path;
    }
  }
}

}  // namespace
}  // namespace kestrova
