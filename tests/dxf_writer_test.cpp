#include "translate/dxf_writer.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/settings_record.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"
#include "translate_test_support.h"

namespace kestrova {
namespace {

using test::ezdxfAvailable;
using test::readWholeFile;
using translate_test::checkWithEzdxf;

std::string dataFile(const char* name) {
  return std::string(KESTROVA_TEST_DATA) + "/dxf/" + name;
}

// ---- an independent reader of the group sequence, for checking alignment ----

struct Group {
  int code;
  std::string value;  // strings as they stand, integers "%d", reals "%f"
  bool operator==(const Group&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Group& g) {
  return os << g.code << ":" << g.value;
}

enum Kind { kString, kReal, kInteger, kUnknown };
Kind kindOf(int code) {
  if (code >= 0 && code <= 9) return kString;
  if (code >= 10 && code <= 59) return kReal;
  if (code >= 60 && code <= 79) return kInteger;
  return kUnknown;
}

// Decodes a whole file; fails the test at the first byte that is out of step.
std::vector<Group> decode(const std::string& bytes) {
  std::vector<Group> groups;
  const std::string sentinel("AutoCAD Binary DXF\r\n\x1a\0", 22);
  if (bytes.compare(0, 22, sentinel) == 0) {
    std::size_t i = 22;
    while (i < bytes.size()) {
      int code = static_cast<uint8_t>(bytes[i++]);
      Group g{code, {}};
      switch (kindOf(code)) {
        case kString: {
          std::size_t end = bytes.find('\0', i);
          if (end == std::string::npos) {
            ADD_FAILURE() << "unterminated string at " << i;
            return groups;
          }
          g.value = bytes.substr(i, end - i);
          i = end + 1;
          break;
        }
        case kReal: {
          if (i + 8 > bytes.size()) return ADD_FAILURE() << "short real", groups;
          double v;
          std::memcpy(&v, &bytes[i], 8);
          char text[400];
          std::snprintf(text, sizeof text, "%f", v);
          g.value = text;
          i += 8;
          break;
        }
        case kInteger: {
          if (i + 2 > bytes.size()) return ADD_FAILURE() << "short integer", groups;
          int16_t v;
          std::memcpy(&v, &bytes[i], 2);
          g.value = std::to_string(v);
          i += 2;
          break;
        }
        default:
          ADD_FAILURE() << "unknown group code " << code << " at " << i - 1;
          return groups;
      }
      groups.push_back(g);
    }
    return groups;
  }
  std::size_t i = 0;
  auto line = [&](std::string& out) {
    std::size_t end = bytes.find("\r\n", i);
    if (end == std::string::npos) return false;
    out = bytes.substr(i, end - i);
    i = end + 2;
    return true;
  };
  std::string code, value;
  while (i < bytes.size()) {
    if (!line(code) || !line(value)) {
      ADD_FAILURE() << "group cut short at " << i;
      return groups;
    }
    char formatted[8];
    int n = std::atoi(code.c_str());
    std::snprintf(formatted, sizeof formatted, "%3d", n);
    if (code != formatted || kindOf(n) == kUnknown) {
      ADD_FAILURE() << "bad group code line \"" << code << "\"";
      return groups;
    }
    groups.push_back({n, value});
  }
  return groups;
}

// The groups of a piece of a file (no sentinel) in the given encoding.
std::vector<Group> decodePiece(const std::string& bytes, bool binary) {
  return decode(binary ? std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + bytes : bytes);
}

// ---- running the writers and the ezdxf checker ----

// The bytes the writers produce in `body` in the given encoding.
std::string written(bool binary, const std::function<void()>& body) {
  settings.binaryDxf = binary ? 1 : 0;
  std::string out;
  {
    OutputSink sink(&out);
    setDxfOutput(&sink);
    body();
    EXPECT_TRUE(sink.flush());
    setDxfOutput(nullptr);
  }
  return out;
}

// A label read from `input` at (x, y) on layer 1; returns what is left unread.
std::string label(const std::string& input, int32_t x = 0, int32_t y = 0) {
  PlotStream stream;
  stream.openMemory(input.data(), input.size());
  writeText(stream, 1, x, y);
  std::string rest;
  for (int c; (c = stream.readByte()) != PlotStream::kEndOfFile;)
    rest.push_back(static_cast<char>(c));
  return rest;
}

class DxfWriterTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    savedSettings_ = settings;
    savedInterpreter_ = interpreter;
    settings = builtInDefaults();
    resetInterpreterState(kHpgl);
  }
  void TearDown() override {
    setDxfOutput(nullptr);
    setDxfEntityCounter(nullptr);
    settings = savedSettings_;
    interpreter = savedInterpreter_;
  }
  bool binary() const { return GetParam(); }

 private:
  SettingsRecord savedSettings_;
  InterpreterState savedInterpreter_;
};

#define EXPECT_EZDXF_READS(bytes, ...)                                     \
  do {                                                                     \
    if (!ezdxfAvailable()) GTEST_SKIP() << "/usr/bin/python3 lacks ezdxf"; \
    int status_;                                                           \
    std::string report_ = checkWithEzdxf(bytes, &status_, ##__VA_ARGS__);  \
    EXPECT_EQ(status_, 0) << report_;                                      \
  } while (0)

// The calls described at the top of tests/data/dxf/one_of_each.txt.
void oneOfEach() {
  writePrologue(0, 10720);
  writeLine(3, 0, 0, 0, 10000, 4000);
  writeLine(12, 4, -1, -2500, 123456, 7);
  interpreter.thickLines = true;
  interpreter.lineThickness = 40;
  writeSegment(1, 0, 1, 2, 3, 4);
  interpreter.thickLines = false;
  writeCircle(2, 1000, 1000, 500);
  writeArc(0, 5000, 2000, 250, -90, 0);
  resetInterpreterState(kHpgl);
  label("HELLO\x03", 100, 200);
  resetInterpreterState(kDmpl);
  interpreter.labelOrigin = 5;
  label("(S2,X0,Y1)Up_", 300, 400);
  writeEpilogue();
}

// Prologue and epilogue around `body`: a whole drawing.
std::string drawing(bool binary, const std::function<void()>& body) {
  return written(binary, [&] {
    writePrologue(0, 10720);
    body();
    writeEpilogue();
  });
}

// The groups of `bytes` from the first group with code 0 and value `entity`.
std::vector<Group> entityGroups(const std::string& bytes, const char* entity) {
  std::vector<Group> all = decode(bytes);
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].code == 0 && all[i].value == entity) return {all.begin() + i, all.end()};
  ADD_FAILURE() << "no " << entity << " entity";
  return {};
}

// The expected files are made from tests/data/dxf/one_of_each.txt, a listing
// written from the file format's description, by tests/tools/dxf_listing.py.
TEST_P(DxfWriterTest, OneOfEachMatchesTheExpectedFile) {
  std::string out = written(binary(), oneOfEach);
  std::string expected =
      readWholeFile(dataFile(binary() ? "one_of_each_binary.dxf" : "one_of_each.dxf"));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(decode(out), decode(expected));  // readable differences first
  EXPECT_TRUE(out == expected) << "bytes differ";
  if (!ezdxfAvailable()) GTEST_SKIP() << "/usr/bin/python3 lacks ezdxf";
  int status;
  std::string report = checkWithEzdxf(out, &status);
  EXPECT_EQ(status, 0) << report;
  EXPECT_NE(report.find(": 7 entities\nARC 1\nCIRCLE 1\nLINE 2\nPOLYLINE 1\nTEXT 2\n"),
            std::string::npos)
      << report;
}

TEST_P(DxfWriterTest, LineTypeByIndexAndContinuousOutsideTheTable) {
  const struct {
    int index;
    const char* name;
  } cases[] = {{0, "CONTINUOUS"}, {1, "DOT"},        {2, "HIDDEN"},       {3, "DASHED"},
               {4, "DASHDOT"},    {5, "CENTER"},     {6, "PHANTOM"},      {7, "BORDER"},
               {8, "DIVIDE"},     {9, "CONTINUOUS"}, {128, "CONTINUOUS"}, {255, "CONTINUOUS"},
               {-1, "CONTINUOUS"}};
  for (const auto& c : cases) {
    std::vector<Group> g =
        decodePiece(written(binary(), [&] { writeLine(0, c.index, 0, 0, 1, 1); }), binary());
    ASSERT_GE(g.size(), 3u);
    EXPECT_EQ(g[1], (Group{6, c.name})) << "line type " << c.index;
    EXPECT_EQ(g[2], (Group{8, "0"})) << "the line type comes before the layer";
  }
}

TEST_P(DxfWriterTest, SegmentIsAPolylineOnlyWithThickLinesAndTheSettingOn) {
  const struct {
    bool thickLines;
    uint8_t setting;
    const char* entity;
  } cases[] = {{false, 0, "LINE"}, {false, 1, "LINE"}, {true, 0, "LINE"}, {true, 1, "POLYLINE"}};
  for (const auto& c : cases) {
    interpreter.thickLines = c.thickLines;
    interpreter.lineThickness = 25;
    settings.fatLinesAsPolylines = c.setting;
    std::string out = drawing(binary(), [] {
      writeSegment(3, 2, 0, 0, 10, 10);
      writeSegment(3, 2, 10, 10, 20, 0);  // shares an end point: still its own entity
    });
    std::vector<Group> g = entityGroups(out, c.entity);
    ASSERT_FALSE(g.empty());
    bool hasLineType = false;
    for (std::size_t i = 1; i < g.size() && g[i].code != 0; ++i) hasLineType |= g[i].code == 6;
    EXPECT_EQ(hasLineType, std::string(c.entity) == "LINE")
        << c.thickLines << " " << int(c.setting);
    if (std::string(c.entity) == "POLYLINE") {
      EXPECT_EQ(g[6], (Group{40, "0.025000"}));
    }
    int status = 0;
    if (ezdxfAvailable()) {
      std::string report = checkWithEzdxf(out, &status);
      EXPECT_EQ(status, 0) << report;
      EXPECT_NE(report.find(std::string(c.entity) + " 2\n"), std::string::npos) << report;
    }
  }
}

TEST_P(DxfWriterTest, LineTypeScaleIsATwentiethOfTheRangeInSinglePrecision) {
  const struct {
    int32_t low, high;
    const char* value;
  } cases[] = {
      {0, 10720, "0.536000"},
      {-500, 10220, "0.536000"},
      {INT32_MIN, INT32_MAX, "214748.375000"},  // the width does not wrap
  };
  for (const auto& c : cases) {
    std::vector<Group> g = decode(written(binary(), [&] { writePrologue(c.low, c.high); }));
    ASSERT_GE(g.size(), 4u);
    EXPECT_EQ(g[3], (Group{40, c.value})) << c.low << ".." << c.high;
  }
}

// A factor that names a unit puts it in the header and scales exactly; the
// built-in factor, which names none, leaves the header as it always was.
TEST_P(DxfWriterTest, AUnitFactorIsExactAndNamedInTheHeader) {
  const struct {
    float scale;
    const char* insunits;  // nullptr = no $INSUNITS
    const char* x2;        // group 11 of a stroke to x = 10160
  } cases[] = {
      {0.001f, nullptr, "10.160000"},
      {0.025f, "4", "254.000000"},
      {static_cast<float>(1.0 / 1016.0), "1", "10.000000"},
      {0.0025f, "5", "25.400000"},
      {1.0f, nullptr, "10160.000000"},
      {0.5f, nullptr, "5080.000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    settings.dxfScale = c.scale;
    const std::vector<Group> g = decode(written(binary(), [] {
      writePrologue(0, 10720);
      writeSegment(3, 0, 0, 0, 10160, 4000);
    }));
    ASSERT_GE(g.size(), 6u);
    const bool named = g[4] == (Group{9, "$INSUNITS"});
    EXPECT_EQ(named, c.insunits != nullptr);
    if (c.insunits != nullptr) {
      EXPECT_EQ(g[5], (Group{70, c.insunits}));
    } else {
      EXPECT_EQ(g[4], (Group{0, "ENDSEC"}));
    }
    bool found = false;
    for (const Group& group : g)
      if (group.code == 11) {
        EXPECT_EQ(group.value, c.x2);
        found = true;
      }
    EXPECT_TRUE(found);
  }
}

struct LabelCase {
  const char* name;
  Dialect dialect;
  std::string input;
  std::string text;     // the value of group 1
  std::string rest;     // what is left in the plot stream
  const char* angle;    // group 50, nullptr = none
  float heightAfter;    // the character height for later labels
  int terminator = -1;  // -1: the dialect's own
};

TEST_P(DxfWriterTest, LabelTextOptionsAndTerminator) {
  const LabelCase cases[] = {
      {"empty label", kHpgl, "\x03X", "", "X", nullptr, 150},
      {"no terminator", kHpgl, "abc", "abc", "", nullptr, 150},
      {"HPGL has no options", kHpgl, "(S2)x\x03", "(S2)x", "", nullptr, 150},
      {"blanks and separators kept", kHpgl, " a,b;c\x03;", " a,b;c", ";", nullptr, 150},
      {"line feed as terminator", kHpgl, "ab\ncd", "ab", "cd", nullptr, 150, '\n'},
      {"options: size and direction", kDmpl, "(S2,X0,Y1)Up_", "Up", "", "90.000000", 14},
      {"options in any order", kDmpl, "(Y1,S2)x_", "x", "", nullptr, 14},
      {"diagonal", kDmpl, "(X1,Y1)d_", "d", "", "45.000000", 150},
      {"downward", kDmpl, "(X0,Y-1)_", "", "", "270.000000", 150},
      {"unknown option skipped", kDmpl, "(Q5,S1)t_", "t", "", nullptr, 7},
      {"options group never closed", kDmpl, "(S2", "", "", nullptr, 14},
      {"no options group", kDmpl, "plain_more", "plain", "more", nullptr, 150},
  };
  std::vector<std::string> texts;
  std::string file = drawing(binary(), [&] {
    for (const LabelCase& c : cases) {
      SCOPED_TRACE(c.name);
      resetInterpreterState(c.dialect);
      if (c.terminator >= 0) interpreter.labelTerminator = static_cast<uint8_t>(c.terminator);
      std::string rest;
      OutputSink* whole = dxfOutput();
      std::string one = written(binary(), [&] { rest = label(c.input); });
      setDxfOutput(whole);
      whole->write(one.data(), one.size());
      texts.push_back(c.text);

      EXPECT_EQ(rest, c.rest);
      EXPECT_FLOAT_EQ(interpreter.characterHeight, c.heightAfter);
      // The options size this label already, as the plotter draws it.
      char height[32];
      std::snprintf(height, sizeof height, "%f", c.heightAfter / 1000.0);
      std::vector<Group> expected = {{0, "TEXT"},      {8, "1"},     {10, "0.000000"},
                                     {20, "0.000000"}, {40, height}, {1, c.text}};
      if (c.angle != nullptr) expected.push_back({50, c.angle});
      expected.push_back({72, "0"});
      EXPECT_EQ(decodePiece(one, binary()), expected);
    }
  });
  if (!ezdxfAvailable()) GTEST_SKIP() << "/usr/bin/python3 lacks ezdxf";
  int status;
  std::string report = checkWithEzdxf(file, &status, true);
  EXPECT_EQ(status, 0) << report;
  std::string listed;
  for (const std::string& t : texts) listed += "text: '" + t + "'\n";
  EXPECT_NE(report.find(listed), std::string::npos) << report;
}

TEST_P(DxfWriterTest, LabelDirectionAppliesToLaterLabels) {
  resetInterpreterState(kDmpl);
  std::string out = written(binary(), [] {
    label("(X0,Y1)a_");
    label("b_");
  });
  std::vector<Group> g = decodePiece(out, binary());
  int angles = 0;
  for (const Group& x : g) angles += x.code == 50 && x.value == "90.000000";
  EXPECT_EQ(angles, 2);
}

// The label origin table, worked out by hand for "abcd" (four characters of
// the default width 114 and height 150: 3 spaces of 171 and a width, 627
// long) at (1000, 2000): the baseline's start in groups 10 and 20, the
// drawing's own justification in 72 and 73 with the origin point (moved away
// by half a width and half a height for 11 to 19) as the alignment point.
TEST_P(DxfWriterTest, JustificationAndAlignmentPoint) {
  const struct {
    int origin;
    int32_t x;
    const char* at;                  // groups 10 and 20
    int16_t horizontal, vertical;    // groups 72 and 73 (0: none)
    const char* align;               // groups 11 and 21, nullptr: none
  } cases[] = {
      {1, 1000, "1.000000 2.000000", 0, 0, nullptr},
      {2, 1000, "1.000000 1.925000", 0, 2, "1.000000 2.000000"},
      {3, 1000, "1.000000 1.850000", 0, 3, "1.000000 2.000000"},
      {4, 1000, "0.687000 2.000000", 1, 0, "1.000000 2.000000"},
      {5, 1000, "0.687000 1.925000", 1, 2, "1.000000 2.000000"},
      {6, 1000, "0.687000 1.850000", 1, 3, "1.000000 2.000000"},
      {7, 1000, "0.373000 2.000000", 2, 0, "1.000000 2.000000"},
      {8, 1000, "0.373000 1.925000", 2, 2, "1.000000 2.000000"},
      {9, 1000, "0.373000 1.850000", 2, 3, "1.000000 2.000000"},
      {11, 1000, "1.057000 2.075000", 0, 0, nullptr},
      {12, 1000, "1.057000 1.925000", 0, 2, "1.057000 2.000000"},
      {15, 1000, "0.687000 1.925000", 1, 2, "1.000000 2.000000"},
      {19, 1000, "0.316000 1.775000", 2, 3, "0.943000 1.925000"},
      // outside the table: as 1
      {0, 1000, "1.000000 2.000000", 0, 0, nullptr},
      {10, 1000, "1.000000 2.000000", 0, 0, nullptr},
      {20, 1000, "1.000000 2.000000", 0, 0, nullptr},
      {255, 1000, "1.000000 2.000000", 0, 0, nullptr},
      {3, -1000, "-1.000000 1.850000", 0, 3, "-1.000000 2.000000"},
  };
  std::string file = drawing(binary(), [&] {
    for (const auto& c : cases) {
      interpreter.labelOrigin = static_cast<uint8_t>(c.origin);
      OutputSink* whole = dxfOutput();
      std::string one = written(binary(), [&] { label("abcd\x03", c.x, 2000); });
      setDxfOutput(whole);
      whole->write(one.data(), one.size());
      std::vector<Group> g = decodePiece(one, binary());
      ASSERT_GE(g.size(), 7u);
      std::vector<Group> expected;
      const std::string at = c.at;
      expected.push_back({10, at.substr(0, at.find(' '))});
      expected.push_back({20, at.substr(at.find(' ') + 1)});
      expected.push_back({40, "0.150000"});
      expected.push_back({1, "abcd"});
      expected.push_back({72, std::to_string(c.horizontal)});
      if (c.align != nullptr) {
        const std::string align = c.align;
        expected.push_back({11, align.substr(0, align.find(' '))});
        expected.push_back({21, align.substr(align.find(' ') + 1)});
      }
      if (c.vertical != 0) expected.push_back({73, std::to_string(c.vertical)});
      EXPECT_EQ(std::vector<Group>(g.begin() + 2, g.end()), expected) << "label origin " << c.origin;
    }
  });
  EXPECT_EZDXF_READS(file);
}

// The TEXT entities of a piece as "TEXT layer x,y 'text'", plotter units.
std::string dxfEntitiesOf(const std::string& bytes, bool binary) {
  std::string out;
  const std::vector<Group> g = decodePiece(bytes, binary);
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (!(g[i].code == 0 && g[i].value == "TEXT")) continue;
    std::string layer, x, y, text;
    for (std::size_t j = i + 1; j < g.size() && g[j].code != 0; ++j) {
      auto units = [](const std::string& v) {
        return std::to_string(static_cast<long>(std::lround(std::atof(v.c_str()) * 1000)));
      };
      if (g[j].code == 8) layer = g[j].value;
      if (g[j].code == 10) x = units(g[j].value);
      if (g[j].code == 20) y = units(g[j].value);
      if (g[j].code == 1) text = g[j].value;
    }
    out += "TEXT " + layer + " " + x + "," + y + " '" + text + "'\n";
  }
  return out;
}

// A label's line breaks act as on the plotter: CR back to the label's start,
// LF one line (two character heights) down; each line is a TEXT entity of its
// own. A negative height is drawn as its magnitude turned half round.
TEST_P(DxfWriterTest, LineBreaksAndNegativeHeights) {
  std::string out = written(binary(), [] { label("AB\r\nCD\rX\nY\x03", 1000, 2000); });
  EXPECT_EQ(dxfEntitiesOf(out, binary()),
            "TEXT 1 1000,2000 'AB'\nTEXT 1 1000,1700 'CD'\nTEXT 1 1000,1700 'X'\n"
            "TEXT 1 1171,1400 'Y'\n");
  interpreter.characterHeight = -150.0f;
  out = written(binary(), [] { label("A\x03", 0, 0); });
  std::vector<Group> g = decodePiece(out, binary());
  EXPECT_EQ(g[4], (Group{40, "0.150000"}));
  EXPECT_EQ(g[6], (Group{50, "180.000000"}));
}

// A label longer than a DXF R12 reader takes is cut; the rest of it is still
// read so that the plot file stays in step, and nothing of it is held.
TEST_P(DxfWriterTest, OverlongLabelIsCutAndStillConsumed) {
  interpreter.labelOrigin = 9;
  std::string longLabel(1000, 'x');
  std::string rest;
  std::string file = drawing(binary(), [&] { rest = label(longLabel + "\x03rest", 1000, 0); });
  EXPECT_EQ(rest, "rest");
  std::vector<Group> g = entityGroups(file, "TEXT");
  ASSERT_GE(g.size(), 9u);
  EXPECT_EQ(g[5], (Group{1, std::string(kMaxLabelText, 'x')}));
  // right-aligned on the origin point, whatever was cut
  EXPECT_EQ(g[6], (Group{72, "2"}));
  EXPECT_EQ(g[7], (Group{11, "1.000000"}));

  std::string endless(3 << 20, 'y');  // a terminator that never comes
  std::size_t size = drawing(binary(), [&] { rest = label(endless); }).size();
  EXPECT_EQ(rest, "");
  EXPECT_LT(size, file.size() + 100);
  EXPECT_EZDXF_READS(file);
}

// A NUL byte ends a binary string and a CR or LF ends an ASCII one; either,
// written into a value, would put every later group out of step.
TEST_P(DxfWriterTest, StringValuesNeverBreakTheGroupSequence) {
  const std::string awkward("a\r\nb\0c", 6);
  std::string file = drawing(binary(), [&] {
    writeStringGroup(0, "TEXT");
    writeStringGroup(8, "1");
    writeRealGroup(10, 0);
    writeRealGroup(20, 0);
    writeRealGroup(40, 1);
    writeStringGroup(1, awkward);
    writeIntegerGroup(72, 0);
    resetInterpreterState(kHpgl);
    label(std::string("N\0U\rL\nL\x03", 8));
  });
  std::vector<Group> g = entityGroups(file, "TEXT");
  ASSERT_GE(g.size(), 7u);
  EXPECT_EQ(g[5], (Group{1, binary() ? std::string("a\r\nbc") : std::string("ab\0c", 4)}));
  EXPECT_EQ(g[6], (Group{72, "0"}));
  std::vector<Group> second(g.begin() + 7, g.end());
  ASSERT_GE(second.size(), 7u);
  // CR and LF in a label are line breaks: "N\0U" on a line of its own
  EXPECT_EQ(second[5], (Group{1, binary() ? std::string("NU") : std::string("N\0U", 3)}));
  EXPECT_EQ(second[6], (Group{72, "0"}));
  EXPECT_EQ(second.back(), (Group{0, "EOF"}));
  EXPECT_EZDXF_READS(file);
}

// An HPGL circle may have a negative radius; a DXF reader takes none.
TEST_P(DxfWriterTest, RadiusIsWrittenAsAMagnitude) {
  const struct {
    int32_t r;
    float scale;
    const char* value;
  } cases[] = {{500, 0.001f, "0.500000"},
               {-500, 0.001f, "0.500000"},
               {500, -0.001f, "0.500000"},
               {0, 0.001f, "0.000000"}};
  for (const auto& c : cases) {
    settings.dxfScale = c.scale;
    std::string out = written(binary(), [&] {
      writeCircle(1, 10, 10, c.r);
      writeArc(1, 10, 10, c.r, 0, 90);
    });
    std::vector<Group> g = decodePiece(out, binary());
    ASSERT_EQ(g.size(), 12u);
    EXPECT_EQ(g[4], (Group{40, c.value})) << c.r << " " << c.scale;
    EXPECT_EQ(g[9], (Group{40, c.value})) << c.r << " " << c.scale;
  }
}

// Strokes along a random walk (shared end points, coordinates that come back,
// now and then one beyond the usual range) on changing layers, line types and
// widths, over several fillings of the output buffer and a change of the
// scale factor: every group is what an independent listing of the same calls
// says, the reals as "%f" writes the product of the units and the factor.
TEST_P(DxfWriterTest, StrokesStayExactOverBufferDrainsAndScaleChanges) {
  std::mt19937 rng(7);
  std::vector<Group> expected;
  auto real = [](int code, double v) {
    char text[400];
    std::snprintf(text, sizeof text, "%f", v);
    return Group{code, text};
  };
  std::string out = written(binary(), [&] {
    int32_t x = 5000, y = 5000;
    for (int i = 0; i < 60000; ++i) {
      if (i == 25000) settings.dxfScale = 0.0254f;
      if (i == 45000) settings.dxfScale = -0.001f;
      const double factor = settings.dxfScale;
      const int32_t x2 =
          rng() % 97 == 0 ? static_cast<int32_t>(rng()) : x + int32_t(rng() % 201) - 100;
      const int32_t y2 = rng() % 89 == 0 ? -y : y + int32_t(rng() % 201) - 100;
      const int layer = static_cast<int>(rng() % 3) * 7;
      if (rng() % 5 == 0) {
        const int16_t width = static_cast<int16_t>(10 + rng() % 3);
        writeFatLine(layer, width, x, y, x2, y2);
        const std::string l = std::to_string(layer);
        expected.insert(expected.end(),
                        {{0, "POLYLINE"}, {8, l}, {66, "1"}, real(10, 0), real(20, 0), real(30, 0),
                         real(40, width * factor), real(41, width * factor), {0, "VERTEX"}, {8, l},
                         real(10, x * factor), real(20, y * factor), {0, "VERTEX"}, {8, l},
                         real(10, x2 * factor), real(20, y2 * factor), {0, "SEQEND"}, {8, l}});
      } else {
        const int type = static_cast<int>(rng() % 10);
        writeLine(layer, type, x, y, x2, y2);
        expected.insert(expected.end(), {{0, "LINE"}, {6, lineTypeName(type)},
                                         {8, std::to_string(layer)}, real(10, x * factor),
                                         real(20, y * factor), real(11, x2 * factor),
                                         real(21, y2 * factor)});
      }
      x = x2;
      y = y2;
    }
  });
  EXPECT_GT(out.size(), 3 * kSinkBufferSize);
  const std::vector<Group> got = decodePiece(out, binary());
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i], expected[i]) << "group " << i;
}

TEST_P(DxfWriterTest, WithoutAnOutputALabelIsStillRead) {
  setDxfOutput(nullptr);
  EXPECT_EQ(label("abc\x03rest"), "rest");
}

int countedEntities = 0;
void countEntity() {
  ++countedEntities;
}

TEST_P(DxfWriterTest, CirclesAndLabelsAreCountedStrokesAndArcsAreNot) {
  countedEntities = 0;
  setDxfEntityCounter(countEntity);
  written(binary(), [] {
    writeLine(1, 0, 0, 0, 1, 1);
    writeFatLine(1, 3, 0, 0, 1, 1);
    writeArc(1, 0, 0, 5, 0, 90);
    writeCircle(1, 0, 0, 5);
    label("x\x03");
  });
  EXPECT_EQ(countedEntities, 2);
}

TEST(DxfLayers, LayerOfAPenComesFromThePenColourTable) {
  SettingsRecord saved = settings;
  settings = builtInDefaults();
  settings.penColor[4] = 12;
  settings.penColor[8] = 9;
  settings.penColor[2] = -3;  // not a colour choice
  EXPECT_EQ(layerForPen(0), 0);
  EXPECT_EQ(layerForPen(3), 3);
  EXPECT_EQ(layerForPen(4), 12);
  EXPECT_EQ(layerForPen(8), 9);
  EXPECT_EQ(layerForPen(9), 9);  // pens above 8 draw like pen 8
  EXPECT_EQ(layerForPen(255), 9);
  EXPECT_EQ(layerForPen(2), 0);
  settings = saved;
}

INSTANTIATE_TEST_SUITE_P(Encodings, DxfWriterTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Binary" : "Ascii";
                         });

}  // namespace
}  // namespace kestrova
