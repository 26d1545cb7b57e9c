// The polyline-encoded decoder, through a recording output that stands in for
// the display and the translation interpreter.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/settings_record.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/polyline_encoded.h"

namespace kestrova {
namespace {

using Bytes = std::vector<int>;

std::string bytes(const Bytes& b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

std::string show(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    char buf[8];
    std::snprintf(buf, sizeof buf, c >= 32 && c < 127 ? "%c" : "<%d>", c);
    out += buf;
  }
  return out;
}

// Records what the decoder hands on, with the state as it stood at each call.
struct RecordingOutput : PolylineOutput {
  std::string log;
  int stopAfter = -1;  // points accepted before refusing (-1 = never refuse)
  int points = 0;
  void penSelected(int32_t pen) override {
    log += "pen " + std::to_string(pen) + " thickness " +
           std::to_string(interpreter.lineThickness) + " selected " +
           std::to_string(interpreter.selectedPen) + "; ";
  }
  bool pointReached(int32_t x, int32_t y, bool zoom) override {
    if (stopAfter >= 0 && points >= stopAfter) return false;
    ++points;
    log += (interpreter.penDown ? "draw " : "move ") + std::to_string(x) + "," + std::to_string(y) +
           (zoom ? " zoom" : "") + "; ";
    return true;
  }
};

class PolylineEncodedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = settings;
    settings = builtInDefaults();
    interpreter = InterpreterState{};
    interpreter.screenWidth = 639;
    interpreter.screenHeight = 479;
    interpreter.runMode = kRunDisplay;
    resetInterpreterState(kHpgl);
  }
  void TearDown() override { settings = saved; }

  // Decodes `input` as the text after a PE mnemonic; returns what is left unread.
  std::string decode(const std::string& input, RecordingOutput& out, int* result = nullptr,
                     bool zoom = false) {
    PlotStream s;
    s.openMemory(input.data(), input.size());
    int r = decodePeCommand(s, out, zoom);
    if (result != nullptr) *result = r;
    std::string left;
    for (int c; (c = s.readByte()) >= 0;) left += static_cast<char>(c);
    return left;
  }
  SettingsRecord saved;
};

TEST_F(PolylineEncodedTest, Numbers) {
  struct Case {
    int base;
    int16_t fractionalBits;
    Bytes input;
    bool complete;
    int32_t value;
    std::string left;
  } cases[] = {
      {64, 0, {71, 194}, true, 100, ""},
      {64, 0, {72, 194}, true, -100, ""},
      {32, 0, {71, 101}, true, 100, ""},
      {64, 2, {71, 194}, true, 25, ""},
      {64, 0, {191}, true, 0, ""},
      {64, 0, {192}, true, 0, ""},                         // 1: odd, -(1 / 2) = 0
      {64, 0, {193, 194}, true, 1, "\xc2"},                // one number only
      {64, 0, {71, 13, 10, 194}, true, 100, ""},           // a CR LF pair is dropped
      {64, 0, {13, 194}, true, -1, ""},                   // a lone CR is a line break too
      {64, 0, {71, 13, 10, 13, 10, 194}, true, 100, ""},  // breaks in a row are dropped whole
      {64, 0, {71, 10, 194}, true, 100, ""},               // a bare LF is a line break too
      {64, 0, {71}, false, 0, ""},                         // the file ends inside the number
      {64, 0, {}, false, 0, ""},
      {64, 3, {72, 194}, true, -12, ""},   // -100 / 8 truncates toward zero
      {64, -2, {71, 194}, true, 400, ""},  // a negative count scales up
      {64, 40, {71, 194}, true, 0, ""},
      {64, -200, {71, 194}, true, INT32_MAX, ""},
      {32, 0, {94, 95}, true, -15, ""},  // 31, then a last digit 0
  };
  for (const auto& c : cases) {
    std::string in = bytes(c.input);
    PlotStream s;
    s.openMemory(in.data(), in.size());
    int32_t v = -777;
    bool complete = decodePeNumber(s, c.base, c.fractionalBits, v);
    std::string context = "base " + std::to_string(c.base) + " f " +
                          std::to_string(c.fractionalBits) + " input \"" + show(in) + "\"";
    EXPECT_EQ(complete, c.complete) << context;
    EXPECT_EQ(v, c.complete ? c.value : -777) << context;
    std::string left;
    for (int ch; (ch = s.readByte()) >= 0;) left += static_cast<char>(ch);
    EXPECT_EQ(show(left), show(c.left)) << context;
  }
}

// Long numbers are read to their last digit in one pass; digits past the sixth
// carry no weight in 32 bits, so the value is that of the first six.
TEST_F(PolylineEncodedTest, NumbersOfAnyLengthReadToTheirLastDigit) {
  std::string in = "G" + std::string(200000, '\x7f') +
                   "\xc2"
                   "G\xc2";
  PlotStream s;
  s.openMemory(in.data(), in.size());
  int32_t v = 0;
  ASSERT_TRUE(decodePeNumber(s, 64, 0, v));
  // 8 + 64 x (64 + 64 x 64 + ... ) with weights beyond 64^5 vanishing.
  uint32_t sum = 8;
  for (uint32_t w = 64, k = 1; k < 6; ++k, w *= 64) sum += 64 * w;
  int32_t expected = static_cast<int32_t>(sum);
  expected = expected % 2 == 1 ? -(expected / 2) : expected / 2;
  EXPECT_EQ(v, expected);
  ASSERT_TRUE(decodePeNumber(s, 64, 0, v));
  EXPECT_EQ(v, 100) << "the next number starts right after the long one";
}

struct CommandCase {
  const char* what;
  bool penDownBefore;
  std::string input;
  std::string log;
  bool penDownAfter;
  int32_t plotX, plotY;  // current plot position afterwards
  std::string left = "";
};

TEST_F(PolylineEncodedTest, Commands) {
  // In base 64, 100 is "G\xc2" and -100 "H\xc2"; in base 32, 100 is "Ge" and 0 "_".
  const CommandCase cases[] = {
      {"semicolon only", false, ";PU;", "", false, 1000, 1000, "PU;"},
      {"semicolon only, pen down", true, ";", "", true, 1000, 1000},
      {"first pair is relative and drawn", false, "G\xc2G\xc2;", "draw 1100,1100; ", false, 1100,
       1100},
      {"pairs chain", true, "G\xc2H\xc2G\xc2G\xc2;", "draw 1100,900; draw 1200,1000; ", true, 1200,
       1000},
      {"pen up moves one pair", true, "<G\xc2G\xc2G\xc2G\xc2;", "move 1100,1100; draw 1200,1200; ",
       true, 1200, 1200},
      {"ends with pen up", true, "G\xc2G\xc2<;", "draw 1100,1100; ", false, 1100, 1100},
      {"absolute pair", false, "=G\xc2G\xc2G\xc2G\xc2;", "draw 100,100; draw 200,200; ", false, 200,
       200},
      {"seven-bit mode", false, "7Ge_;", "draw 1100,1000; ", false, 1100, 1000},
      {"fractional bits", false, ">\xc3G\xc2G\xc2;", "draw 1025,1025; ", false, 1025, 1025},
      {"the end of the file ends it", false, "G\xc2G\xc2", "draw 1100,1100; ", false, 1100, 1100},
      {"a pair cut off is not used", false, "G\xc2G\xc2G\xc2G", "draw 1100,1100; ", false, 1100,
       1100},
      {"CR LF inside a number", false, "G\r\n\xc2G\xc2;", "draw 1100,1100; ", false, 1100, 1100},
      {"rest of the file is left", false, "G\xc2G\xc2;PU", "draw 1100,1100; ", false, 1100, 1100,
       "PU"},
      {"select pen", false, ":\xc3;", "pen 2 thickness 2 selected 1; ", false, 1000, 1000},
      {"select pen -1 changes nothing", false, ":\xc2;", "", false, 1000, 1000},
  };
  for (const auto& c : cases) {
    resetInterpreterState(kHpgl);
    interpreter.plotX = interpreter.plotY = 1000;
    interpreter.penDown = c.penDownBefore;
    interpreter.lineThickness = 0;
    RecordingOutput out;
    int result = 0;
    std::string left = decode(c.input, out, &result);
    std::string context = std::string(c.what) + ": input \"" + show(c.input) + "\"";
    EXPECT_EQ(result, 1) << context;
    EXPECT_EQ(out.log, c.log) << context;
    EXPECT_EQ(interpreter.penDown, c.penDownAfter) << context;
    EXPECT_EQ(interpreter.plotX, c.plotX) << context;
    EXPECT_EQ(interpreter.plotY, c.plotY) << context;
    EXPECT_EQ(show(left), show(c.left)) << context;
  }
}

TEST_F(PolylineEncodedTest, EightBitFlagsActLikeSevenBitFlags) {
  const std::string pairs[][2] = {
      {"7Ge_;", "\xb7Ge_;"},
      {":\xc3G\xc2G\xc2;", "\xba\xc3G\xc2G\xc2;"},
      {"<G\xc2G\xc2<;", "\xbcG\xc2G\xc2\xbc;"},
      {"=G\xc2G\xc2;", "\xbdG\xc2G\xc2;"},
      {">\xc3G\xc2G\xc2;", "\xbe\xc3G\xc2G\xc2;"},
  };
  for (const auto& p : pairs) {
    std::string logs[2];
    bool pens[2];
    for (int i = 0; i < 2; ++i) {
      resetInterpreterState(kHpgl);
      interpreter.plotX = interpreter.plotY = 1000;
      interpreter.penDown = true;
      RecordingOutput out;
      decode(p[i], out);
      logs[i] = out.log;
      pens[i] = interpreter.penDown;
    }
    EXPECT_FALSE(logs[0].empty()) << show(p[0]);
    EXPECT_EQ(logs[0], logs[1]) << show(p[0]) << " against " << show(p[1]);
    EXPECT_EQ(pens[0], pens[1]) << show(p[0]) << " against " << show(p[1]);
  }
}

// The pen flag changes what each kind of run keeps: screen thickness on the
// display, plotter units in a translation, and in a DXF run the pen itself,
// clamped once to 0..8, as the selected pen (its layer comes from its colour).
TEST_F(PolylineEncodedTest, SelectPenByRunMode) {
  settings.penColor[2] = 6;
  settings.penColor[8] = 14;
  struct Case {
    int16_t runMode;
    std::string input;
    std::string log;
  } cases[] = {
      {kRunDisplay, ":\xc3;", "pen 2 thickness 2 selected 1; "},
      {kRunPlotFile, ":\xc3;", "pen 2 thickness 40 selected 1; "},
      {kRunDxf, ":\xc3;", "pen 2 thickness 40 selected 2; "},
      {kRunDxf, ":\xd5;", "pen 11 thickness 40 selected 8; "},  // pens above 8 are pen 8
  };
  for (const auto& c : cases) {
    resetInterpreterState(kHpgl);
    interpreter.runMode = c.runMode;
    RecordingOutput out;
    decode(c.input, out);
    EXPECT_EQ(out.log, c.log) << "run mode " << c.runMode << " input \"" << show(c.input) << "\"";
  }
}

TEST_F(PolylineEncodedTest, PointsGoThroughUserScalingAndCarryTheZoomFlag) {
  interpreter.userScaling = true;
  interpreter.windowXMin = interpreter.windowYMin = 0;
  interpreter.windowXMax = interpreter.windowYMax = 100;
  interpreter.p1X = interpreter.p1Y = 0;
  interpreter.p2X = interpreter.p2Y = 1000;
  interpreter.plotX = interpreter.plotY = 0;
  RecordingOutput out;
  decode("G\xc2G\xc2;", out, nullptr, true);
  EXPECT_EQ(out.log, "draw 1000,1000 zoom; ");
  EXPECT_EQ(interpreter.plotX, 100) << "the plot position stays in user units";
}

TEST_F(PolylineEncodedTest, RefusedPointStopsTheCommandAtOnce) {
  RecordingOutput out;
  out.stopAfter = 1;
  int result = 1;
  std::string left = decode("G\xc2G\xc2G\xc2G\xc2<;PU", out, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out.log, "draw 100,100; ");
  EXPECT_EQ(show(left), show("<;PU"));
}

}  // namespace
}  // namespace kestrova
