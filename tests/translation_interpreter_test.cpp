// The translation interpreter: what each command becomes in a DXF run, how a
// run ends, the ignored-command log, the hooks, and whole plot files read by ezdxf.
#include "translate/translation_interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "translate/stroke_output.h"
#include "translate/translation_log.h"
#include "plotlang/dialect_table.h"
#include "translate_test_support.h"

namespace kestrova {
namespace {

using namespace translate_test;

class TranslationInterpreterTest : public TranslateTest {};

struct DxfCase {
  char dialect;  // interface letter
  const char* input;
  const char* entities;  // dxfEntities, one per line
};

// Full DXF runs with the built-in HP7475 definition: P1 (250,596), P2 (10250,7796).
const DxfCase kDxfCases[] = {
    // coordinate pairs, absolute and relative, truncated toward zero
    {'H', "PU;PA100,100;PD;PA200,100,200,200;", "LINE 1 100,100 200,100\nLINE 1 200,100 200,200\n"},
    {'H', "PU;PA100,100;PR;PD10,10;", "LINE 1 100,100 110,110\n"},
    {'H', "PD;PA10.9,-10.9;", "LINE 1 0,0 10,-10\n"},
    // relative moves keep their fractions: 0.6 then 1.2
    {'H', "PD;PR0.6,0.6,0.6,0.6;", "LINE 1 0,0 0,0\nLINE 1 0,0 1,1\n"},
    {'S', "MA100,100;DA200,200;", "LINE 1 100,100 200,200\n"},
    {'S', "MR100,100;DR10,-10;", "LINE 1 100,100 110,90\n"},
    {'D', "U 100 100 D 200 200 R 10 0 ", "LINE 1 100,100 200,200\nLINE 1 200,200 210,200\n"},
    // nothing is clipped in a full DXF run, not even far outside the plotting range
    {'H', "PD;PA-50000,90000;", "LINE 1 0,0 -50000,90000\n"},
    // user scaling: the window's 50,50 lands half-way between P1 and P2
    {'H', "SC0,100,0,100;PU;PA0,0;PD;PA50,50;", "LINE 1 250,596 5250,4196\n"},
    // the point-factor form: 10 and 20 plotter units a user unit from P1
    {'H', "SC0,10,0,20,2;PU;PA0,0;PD;PA25625,36;", "LINE 1 250,596 256500,1316\n"},
    {'H', "IP0,0,1000,1000;SC0,10,0,10;PD;PA5,5;", "LINE 1 0,0 500,500\n"},
    // pens and line types
    {'H', "SP3;PD;PA10,10;SP;PA20,20;", "LINE 3 0,0 10,10\nLINE 1 10,10 20,20\n"},
    {'H', "SP12;PD;PA10,10;SP-1;PA0,0;", "LINE 8 0,0 10,10\nLINE 8 10,10 0,0\n"},
    {'H', "LT2,4;PD;PA10,10;LT;PA20,20;", "LINE 1 0,0 10,10 HIDDEN\nLINE 1 10,10 20,20\n"},
    // an adaptive line type takes its pattern's DXF line type
    {'H', "LT9;PD;PA10,10;LT-1;PA0,0;", "LINE 1 0,0 10,10\nLINE 1 10,10 0,0 DOT\n"},
    {'H', "LT4,2PD;PA10,10;", "LINE 1 0,0 10,10 DASHDOT\n"},
    // a type beyond the integers is held to the one nearest that can be negated
    {'H', "LT-3e9;PD;PA10,10;LT-2147483648;PA0,0;", "LINE 1 0,0 10,10 DOT\nLINE 1 10,10 0,0 DOT\n"},
    {'D', "L3 D 10 10 ", "LINE 1 0,0 10,10 DASHED\n"},
    // fat lines: their width is the pen's width (millimetres) in plotter
    // units, in force at once for the pen in use
    {'H', "PW0.5,2;SP2;PD;PA10,10;", "POLYLINE 2 w20 0,0 10,10\n"},
    {'H', "SP2;PW0.5,2;PD;PA10,10;", "POLYLINE 2 w20 0,0 10,10\n"},
    {'H', "PW0.3,-4;PW0.2,99;SP0;PD;PA1,1;SP30;PA2,2;",
     "POLYLINE 0 w12 0,0 1,1\nPOLYLINE 8 w8 1,1 2,2\n"},
    // circles: the radius takes the X scale, never the offset; the pen ends up
    {'H', "PU;PA1000,1000;CI50;", "CIRCLE 1 1000,1000 r50\n"},
    {'H', "SC0,100,0,100;IP0,0,1000,1000;PU;PA50,50;PD;CI5,10;PA60,60;", "CIRCLE 1 500,500 r50\n"},
    {'H', "PU;PA10,10;CI-7;CI0;", "CIRCLE 1 10,10 r7\nCIRCLE 1 10,10 r0\n"},
    {'D', "D CC 100 100 50 10 10 ", "CIRCLE 1 100,100 r50\n"},
    {'D', "R U 10 10 CC 5 5 7 D 1 1 ", "CIRCLE 1 15,15 r7\nLINE 1 15,15 16,16\n"},
    {'S', "SP2;CI300,400,25;", "CIRCLE 2 300,400 r25\n"},
    // arcs: counter-clockwise from start to end; the pen continues from the arc's end
    {'H', "PU;PA100,0;PD;AA0,0,-90;PA0,0;", "ARC 1 0,0 r100 -90..0\nLINE 1 0,-100 0,0\n"},
    {'H', "PU;PA0,100;PD;AA0,0,90,5;PA0,0;", "ARC 1 0,0 r100 90..180\nLINE 1 -100,0 0,0\n"},
    {'H', "PU;PA100,100;PD;AA100,100,90;PA0,0;", "LINE 1 100,100 0,0\n"},
    {'H', "PU;PA100,0;AA0,0,90;PD;PA0,0;", "LINE 1 0,100 0,0\n"},
    {'H', "PU;PA40000,0;PD;AA0,0,720;", "ARC 1 0,0 r40000 0..360\n"},
    {'S', "PU;MA100,0;PD;AA0,0,45;", "ARC 1 0,0 r100 0..45\n"},
    // labels, their height and direction
    {'H', "PU;PA100,200;LBHELLO\x03", "TEXT 1 100,200 h150 'HELLO'\n"},
    // a label leaves the pen where the next character would go: 1.5 widths on
    {'H', "SI0.2,0.25;DI0,1;LBA\x03PD;PA1,1;", "TEXT 1 0,0 h100 @90 'A'\nLINE 1 0,120 1,1\n"},
    {'H',
     "SR1,2;DI1,0;LBA\x03"
     "DI;LBB\x03",
     "TEXT 1 0,0 h144 'A'\nTEXT 1 150,0 h144 'B'\n"},
    // a label running left is not turned to run right
    {'H',
     "DI-1,-1;LBA\x03"
     "DI-1,1;LBB\x03"
     "DI1,-1;LBC\x03",
     "TEXT 1 0,0 h150 @225 'A'\nTEXT 1 -121,-121 h150 @135 'B'\nTEXT 1 -242,0 h150 @-45 "
     "'C'\n"},
    {'H', "DT*;LBA;B*LBC*", "TEXT 1 0,0 h150 'A;B'\nTEXT 1 513,0 h150 'C'\n"},
    {'S', "TD42;TXhi*CS1,2;TXho*", "TEXT 1 0,0 h150 'hi'\nTEXT 1 342,0 h196 'ho'\n"},
    // DM/PL: S2 is 14 units high from its own label on, and the widths follow the height
    {'D', "U 5 5 S(S2)one_ S two_", "TEXT 1 5,5 h14 'one'\nTEXT 1 53,5 h14 ' two'\n"},
    // DM/PL: ET and EC are their own commands, not members of the E group
    {'D', "ET 42 S hi*", "TEXT 1 0,0 h150 ' hi'\n"},
    {'D', "D EC1 5 5 ", "LINE 1 0,0 5,5\n"},
    // ticks: a stroke about the pen, which stays where it was, raised
    {'H', "PU;PA1000,1000;XT;PA2000,1000;", "LINE 1 1000,964 1000,1036\n"},
    {'H', "PU;PA1000,1000;YT;PD;PA1000,0;", "LINE 1 950,1000 1050,1000\nLINE 1 1000,1000 1000,0\n"},
    {'H', "PU;PA1000,1000;TL2,1;XT;", "LINE 1 1000,928 1000,1144\n"},
    {'H', "PU;PA1000,1000;TL2;TL;XT;", "LINE 1 1000,964 1000,1036\n"},
    {'H', "PU;PA1000,1000;TL2XT;", "LINE 1 1000,1000 1000,1144\n"},
    {'H', "SC0,10000,0,10000;PU;PA1000,1000;XT;", "LINE 1 1250,1280 1250,1352\n"},
    // home
    {'S', "PD;DA100,100;HO;PD;DA5,5;", "LINE 1 0,0 100,100\nLINE 1 0,0 5,5\n"},
    {'D', "D 100 100 H 7 7 ", "LINE 1 0,0 100,100\n"},
    // device-control sequences are skipped
    {'H', "\x1b.I81;;17:\x1b.Y\x1b.N;19:PD;PA10,10;", "LINE 1 0,0 10,10\n"},
    {'H', "\x1b.Q1234567890123PD;PA10,10;IN;PD;PA20,20;", "LINE 1 0,0 20,20\n"},
    {'D', "\x1b.(D 5 5 \x1b.I81;;17:D 6 6 ", "LINE 1 0,0 5,5\nLINE 1 5,5 6,6\n"},
    // commands without a handler: their parameters are skipped in every dialect
    {'H', "IN;DF;VS10;IW0,0,10,10;PD;PA1,1;OI;OS;PA2,2;", "LINE 1 0,0 1,1\nLINE 1 1,1 2,2\n"},
    {'D', "U 0 0 D V 100 200 ", ""},
    {'D', "U 0 0 D V 5 A 100 300 ", "LINE 1 0,0 100,300\n"},
    {'S', "PD;DS1,2;", ""},
    {'S', "PD;VS10;DA20,0;", "LINE 1 0,0 20,0\n"},
    // polyline encoded: an absolute pair from (0,0), pen down for the command
    {'H', "PU;PE=\x47\xc2\x47\xc2;PA0,0;", "LINE 1 0,0 100,100\n"},
    // PE pen selection: pen 2 draws on pen 2's layer
    {'H', "PE:\xc3=\x47\xc2\x47\xc2;", "LINE 2 0,0 100,100\n"},
};

TEST_F(TranslationInterpreterTest, FullDxfCommands) {
  std::vector<std::string> drawings;
  for (const DxfCase& c : kDxfCases) {
    setDialect(c.dialect);
    for (bool binary : {false, true}) {
      Options o;
      o.binary = binary;
      Outcome r = translate(c.input, o);
      EXPECT_EQ(joined(dxfEntities(r.out, binary)), c.entities)
          << c.dialect << (binary ? " binary: " : ": ") << show(c.input);
      EXPECT_EQ(r.end, kTranslationCompleted) << show(c.input);
      EXPECT_EQ(r.error, -1) << show(c.input);
      drawings.push_back(wrapInDrawing(r.out, binary));
    }
  }
  if (!ezdxfAvailable()) GTEST_SKIP() << "/usr/bin/python3 lacks ezdxf";
  int status;
  std::string report = checkWithEzdxf(drawings, &status);
  EXPECT_EQ(status, 0) << report;
}

TEST_F(TranslationInterpreterTest, CountersCountPairsPolylinesAndWhatIsWritten) {
  FakeHooks hooks;
  Options o;
  o.hooks = &hooks;
  Outcome r = translate("PU;PA100,100;PD;PA200,100,200,200;", o);
  EXPECT_EQ(r.commands, 3);
  EXPECT_EQ(r.vectors, 2);

  // a pen-up move writes nothing and counts nothing; circles, arcs (even an
  // empty one) and labels count; a PE command counts once however many points
  r = translate("PU;PA5,5;PA6,6;CI5;PD;AA6,6,90;AA0,0,90;LBX\x03PE=\x47\xc2\x47\xc2\xbf\xbf;", o);
  EXPECT_EQ(r.commands, 3);
  EXPECT_EQ(r.vectors, 6);
}

TEST_F(TranslationInterpreterTest, SelectedPenUsesItsPenColourLayer) {
  settings.penColor[2] = 5;
  settings.penColor[5] = 9;
  Outcome r = translate("SP2;PD;PA1,1;PE:\xc3=\x47\xc2\x47\xc2;");
  // the select-pen command and the PE pen flag both give pen 2 layer 5
  EXPECT_EQ(joined(dxfEntities(r.out)), "LINE 5 0,0 1,1\nLINE 5 1,1 100,100\n");
}

// Group 72 of each TEXT entity of an ASCII run.
std::vector<int> justifications(const std::string& dxf) {
  std::vector<int> out;
  for (const Group& g : dxfGroups(dxf))
    if (g.code == 72) out.push_back(std::atoi(g.value.c_str()));
  return out;
}

// Group 72 follows the label origin's column: 1-3 and 11-13 left, 4-6 and
// 14-16 centred, 7-9 and 17-19 right; origins beyond the table are 1.
TEST_F(TranslationInterpreterTest, LabelOriginsBeyondTheTableAreLeftJustified) {
  Outcome r = translate(
      "LO3;LBA\x03LO13;LBA\x03LO19;LBA\x03LO20;LBA\x03LO255;LBA\x03LO-1;LBA\x03LO5;LBA\x03");
  EXPECT_EQ(justifications(r.out), (std::vector<int>{0, 0, 2, 0, 0, 0, 1}));
}

TEST_F(TranslationInterpreterTest, RunEnds) {
  using namespace std::string_literals;
  struct Case {
    char dialect;
    std::string input;
    TranslationEnd end;
    int error;
    std::string rest;  // left unread
  };
  const Case cases[] = {
      {'H', "PA1,1;", kTranslationCompleted, -1, ""},
      // A command no table knows is skipped with its parameters, as a
      // plotter skips it, unless the file does not look like plot language:
      // its first command unknown, or more than half of those read so far.
      {'H', "PA1,1;ZZ;PA2,2;", kTranslationCompleted, -1, ""},
      {'H', "BP;IN;", kTranslationCompleted, -1, ""},  // HP-GL/2's begin plot is read
      {'H', "BP;QQ;", kTranslationCompleted, -1, ""},
      {'H', "ZZ;PA1,1;", kTranslationFailed, 18, ";PA1,1;"},
      {'H', "PA1,1;ZZ;YY;XX;PA2,2;", kTranslationFailed, 18, ";PA2,2;"},
      {'D', "U 0 0 D 10 10 @ 20 20 ", kTranslationCompleted, -1, " 20 20 "},
      {'H', "PA1,1;\x1aPA2,2;", kTranslationCompleted, -1, "A2,2;"},
      {'H', "PA1,1;\0\0PA2,2;"s, kTranslationCompleted, -1, "PA2,2;"},
      {'D', "U 1 1 \0 D 2 2 "s, kTranslationCompleted, -1, " D 2 2 "},
      {'S', "MA1,1;\xff", kTranslationCompleted, -1, ""},
  };
  for (const Case& c : cases) {
    setDialect(c.dialect);
    Outcome r = translate(c.input);
    EXPECT_EQ(r.end, c.end) << show(c.input);
    EXPECT_EQ(r.error, c.error) << show(c.input);
    EXPECT_EQ(show(r.rest), show(c.rest)) << show(c.input);
  }
  // The message says where the command stands, and when the file looks
  // like another dialect than the one read, which.
  const struct {
    char dialect;
    const char* input;
    const char* message;
    bool strict;  // the strict vocabulary stops at every unknown command
  } messages[] = {
      {'H', "PA1,1;ZZ;", "Unrecognized plot command: ZZ at byte 6", true},
      {'H', ";:H A U 10,10 ", "Unrecognized plot command: :H at byte 1; the file looks like DM/PL",
       false},
      {'D', "IN;SP1;PA10,10;", "Unrecognized plot command: I at byte 0; the file looks like HPGL",
       false},
      {'H', "IN;SP1;ZZ;", "Unrecognized plot command: ZZ at byte 7", true},
  };
  for (const auto& m : messages) {
    setDialect(m.dialect);
    setStrictVocabulary(m.strict);
    translate(m.input);
    setStrictVocabulary(false);
    EXPECT_EQ(lastErrorText(), m.message) << m.input;
  }
  setDialect('H');
}

// A command no table knows is skipped with its parameters, as a plotter
// skips it: logged like an ignored command, and counted with the first named
// at the end of the log.
TEST_F(TranslationInterpreterTest, UnknownCommandsAreSkippedCountedAndNamed) {
  const struct {
    char dialect;
    const char* input;
    const char* entities;
    const char* log;
  } cases[] = {
      // Stray settings between two blocks: X0, Y0, MA (of MaxY) and XY.
      {'H', "IN;PU;PA10,10;X0=0;Y0=0;MaxY=1729;PD;PA20,20;", "LINE 1 10,10 20,20\n",
       "\nX0: \nY0: \nMA: \nXY: \n4 unknown commands skipped; first: X0 at byte 14"},
      // A typo: the colon starts no command, the P after it does.
      {'H', "PU;PA10,10;PD:PA20,20;", "LINE 1 10,10 20,20\n",
       "\n:: \n1 unknown command skipped; first: : at byte 13"},
      {'D', "U 0 0 Q 5 5 D 10 10 ", "LINE 1 0,0 10,10\n",
       "\nQ: \n1 unknown command skipped; first: Q at byte 6"},
  };
  for (const auto& c : cases) {
    setDialect(c.dialect);
    Options o;
    o.log = true;
    const Outcome r = translate(c.input, o);
    EXPECT_EQ(r.end, kTranslationCompleted) << c.input;
    EXPECT_EQ(joined(dxfEntities(r.out)), c.entities) << c.input;
    EXPECT_EQ(show(r.log), show(c.log)) << c.input;
  }
  setDialect('H');
}

// A NUL byte where a mnemonic or a sequence has its letter takes none of the
// bytes after it for its own.
TEST_F(TranslationInterpreterTest, NulBytesInCommandsLeaveTheNextCommandWhole) {
  using namespace std::string_literals;
  struct Case {
    char dialect;
    std::string input;
    const char* entities;
    std::string log;
  };
  const Case cases[] = {
      // a device-control sequence whose character is a NUL has parameters up to its colon
      {'H', "\x1b.\0005:PD;PA10,10;"s, "LINE 1 0,0 10,10\n", ""},
      // an output group cut short by a NUL reads the NUL as its second letter
      {'H', "O\0PA10,10;PD;PA20,20;"s, "LINE 1 10,10 20,20\n", "\nO: \0O"s},
      {'D', "D E\0U 5 5 D 6 6 "s, "LINE 1 5,5 6,6\n", "\nE: \0"s},
  };
  for (const Case& c : cases) {
    setDialect(c.dialect);
    Options o;
    o.log = true;
    Outcome r = translate(c.input, o);
    EXPECT_EQ(r.end, kTranslationCompleted) << show(c.input);
    EXPECT_EQ(joined(dxfEntities(r.out)), c.entities) << show(c.input);
    EXPECT_EQ(show(r.log), show(c.log)) << show(c.input);
  }
  // and a clipped plot copies the sequence whole, NUL included
  setDialect('H');
  Options o;
  o.output = TranslationOutput::kPlot;
  o.zoom = true;
  Outcome r = translate("\x1b.\0005:PD;PA10,10;"s, o);
  EXPECT_EQ(show(r.out), show("\x1b.\0005:PU;PA0,0;PD;PA10,10;"s));
}

TEST_F(TranslationInterpreterTest, ScalingWithoutScalingPointsShowsErrorThreeAndGoesOn) {
  settings.plotter.p1X = settings.plotter.p1Y = settings.plotter.p2X = settings.plotter.p2Y = 0;
  Outcome r = translate("SC0,100,0,100;PD;PA10,10;");
  EXPECT_EQ(r.error, 3);
  EXPECT_EQ(r.end, kTranslationCompleted);
  // the parameters stayed behind and were read as coordinate pairs (pen up)
  EXPECT_EQ(joined(dxfEntities(r.out)), "LINE 1 100,0 10,10\n");
  // a bare SC is no error: the window becomes the (zero) scaling points
  r = translate("SC;PD;PA10,10;");
  EXPECT_EQ(r.error, -1);
}

// Each run starts with the pen at 0,0, fractions and all: the last run's
// 0.5 would take a relative 10.6 to 11.1.
TEST_F(TranslationInterpreterTest, EachRunStartsThePenAtTheOrigin) {
  translate("PU;PA0.5,0.5;");
  EXPECT_EQ(joined(dxfEntities(translate("PD;PR10.6,10.6;").out)), "LINE 1 0,0 10,10\n");
}

TEST_F(TranslationInterpreterTest, HooksCheckTheKeyboardBeforeEachCommand) {
  FakeHooks hooks;
  hooks.keys = {0, 'x', kKeyHelp, 0, kKeyEscape};
  Options o;
  o.hooks = &hooks;
  Outcome r = translate("PD;PA1,1,2,2,3,3,4,4;", o);
  EXPECT_EQ(r.end, kTranslationAborted);
  EXPECT_EQ(hooks.helps, 1);
  EXPECT_EQ(hooks.polls, 5u);
  // PD, PA and two pairs ran before Esc was seen at the third pair
  EXPECT_EQ(joined(dxfEntities(r.out)), "LINE 1 0,0 1,1\nLINE 1 1,1 2,2\n");
}

// ---- zoomed DXF ----

void windowOf1000(TranslationRun&) {
  interpreter.clipXMin = 0;
  interpreter.clipYMin = 0;
  interpreter.clipXMax = 1000;
  interpreter.clipYMax = 1000;
}

TEST_F(TranslationInterpreterTest, ZoomedDxfKeepsWhatTheViewShows) {
  Options o;
  o.zoom = true;
  o.log = true;
  o.setUp = windowOf1000;
  // A stroke cut at the window, a circle and a label inside kept whole; a
  // circle, a label and an arc wholly outside left out (and logged).
  Outcome r = translate(
      "PU;PA-100,500;PD;PA1100,500;PA2000,2000;PU;PA500,500;CI100;PA2000,2000;CI100;"
      "PA10,20;LB AB\x03PD;PA20,20;PU;PA3000,3000;LBOUT\x03PU;PA2000,0;PD;AA2000,1000,90;",
      o);
  EXPECT_EQ(joined(dxfEntities(r.out)),
            "LINE 1 0,500 1000,500\nCIRCLE 1 500,500 r100\nTEXT 1 10,20 h150 ' AB'\n"
            "LINE 1 523,20 20,20\n");
  EXPECT_EQ(show(r.log), show("\nFollowing circle at 2000,2000:\nLB at 3000,3000: OUT"));
  EXPECT_EQ(r.vectors, 5);  // an arc counts, written or not

  // An arc the window cuts: its chords, each inside the window.
  r = translate("PU;PA1200,500;PD;AA1000,500,180;", o);
  const std::vector<std::string> chords = dxfEntities(r.out);
  EXPECT_GE(chords.size(), 18u);
  for (const std::string& e : chords) {
    int x1, y1, x2, y2;
    ASSERT_EQ(std::sscanf(e.c_str(), "LINE 1 %d,%d %d,%d", &x1, &y1, &x2, &y2), 4) << e;
    EXPECT_TRUE(x1 <= 1000 && x2 <= 1000 && y1 >= 500 && y2 >= 500) << e;
  }

  // DM/PL circles take their centre and radius along in every mode.
  setDialect('D');
  r = translate("U 10 20 D CC 500 500 100 30 30 ", o);
  EXPECT_EQ(joined(dxfEntities(r.out)), "CIRCLE 1 500,500 r100\n");
  r = translate("U 10 20 CC 500 500 100 D 30 30 ", o);
  EXPECT_EQ(joined(dxfEntities(r.out)), "CIRCLE 1 500,500 r100\nLINE 1 10,20 30,30\n");
  // DM/PL's label options count in a zoomed run too: 14 high (spaces of
  // 15.96), turned up; the next label goes on two spaces up.
  r = translate("U 100 100 S(S2,X0,Y1)Up_ S b_", o);
  EXPECT_EQ(joined(dxfEntities(r.out)), "TEXT 1 100,100 h14 @90 'Up'\nTEXT 1 100,132 h14 @90 ' b'\n");
}

TEST_F(TranslationInterpreterTest, ZoomedDxfFitsStrokesAndArcs) {
  Options o;
  o.zoom = true;
  o.setUp = [](TranslationRun& run) {
    windowOf1000(run);
    run.fit.enabled = true;
    run.fit.range = OutputRange{0, 0, 10000, 5000};
    run.fit.rotate = false;
    chooseFitFactor(run.fit);
  };
  Outcome r = translate("PU;PA0,0;PD;PA1000,1000;PU;PA200,100;PD;AA100,100,90;", o);
  EXPECT_EQ(joined(dxfEntities(r.out)), "LINE 1 0,0 5000,5000\nARC 1 500,500 r500 0..90\n");
  // rotated a quarter turn clockwise: the angles turn with the drawing
  o.setUp = [](TranslationRun& run) {
    windowOf1000(run);
    run.fit.enabled = true;
    run.fit.range = OutputRange{0, 0, 10000, 5000};
    run.fit.rotate = true;
    chooseFitFactor(run.fit);
  };
  r = translate("PU;PA0,1000;PD;PA1000,0;PU;PA200,100;PD;AA100,100,90;", o);
  EXPECT_EQ(joined(dxfEntities(r.out)), "LINE 1 10000,5000 5000,0\nARC 1 5500,4500 r500 -90..0\n");
}

// ---- the log ----

TEST_F(TranslationInterpreterTest, LogEntries) {
  struct Case {
    char dialect;
    bool zoom;
    const char* input;
    const char* log;
  };
  const Case cases[] = {
      // IN initialises, DF restores the defaults and IW clips: none is ignored
      {'H', false, "IN;DF;VS10,2;PD;PA1,1;", "\nVS: VS10,2"},
      {'H', false, "OI;OS", "\nO: IO\nO: SO"},
      {'H', false, "IW0,0\r\n,5,5PU;", ""},
      {'H', false, "CO\"a;b\";CS1;", "\nCO: CO\"a;b\"\nCS: CS1"},
      {'D', false, "V 5 D 1 1 ", "\nV: "},
      {'D', false, "ED 5 ", "\nE: D"},
      {'S', false, "DS1,2;", "\nDS: DS1,2"},
      // labels and circles are logged only when they are left out
      {'H', false, "PU;PA3,4;CI5;LBX\x03", ""},
      {'H', true, "PU;PA3000,4;CI5,2;", "\nFollowing circle at 3000,4:"},
      {'H', true, "IN;SP1;PA3000,0;LB TEXT\x03", "\nLB at 3000,0:  TEXT"},
      {'S', true, "PU;MA7000,8;TXab;", "\nTX at 7000,8: ab"},
  };
  for (const Case& c : cases) {
    setDialect(c.dialect);
    Options o;
    o.log = true;
    o.zoom = c.zoom;
    o.setUp = windowOf1000;
    Outcome r = translate(c.input, o);
    EXPECT_EQ(show(r.log), show(c.log)) << c.dialect << ": " << show(c.input);
  }
}

TEST_F(TranslationInterpreterTest, LogOpeningAndClosingLines) {
  std::string text;
  {
    OutputSink log(&text);
    writeLogOpening(log, "plots/part7.dxf");
    writeLogClosing(log, kTranslationCompleted);
    writeLogClosing(log, kTranslationAborted);
    writeLogClosing(log, kTranslationFailed);
  }
  EXPECT_EQ(text,
            "Commands ignored during creation of: plots/part7.dxf\nCompleted.\n\nAborted.\n"
            "\nError termination.\n");
}

// ---- whole files, read back by ezdxf ----

std::vector<std::string> wholeFiles() {
  std::vector<std::string> files;
  for (const char* dir : {"/data/samples", "/tests/data/plotlang"}) {
    for (const auto& e :
         std::filesystem::directory_iterator(std::string(KESTROVA_SOURCE_DIR) + dir)) {
      const std::string ext = e.path().extension().string();
      if (ext == ".plt" || ext == ".hpgl") files.push_back(e.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(TranslationInterpreterTest, WholePlotFilesGiveDxfThatEzdxfReads) {
  if (!ezdxfAvailable()) GTEST_SKIP() << "/usr/bin/python3 lacks ezdxf";
  const std::vector<std::string> files = wholeFiles();
  ASSERT_FALSE(files.empty());
  std::vector<std::string> drawings;
  for (const std::string& path : files) {
    // the DM/PL sample is named for its dialect
    setDialect(path.find("dmpl") != std::string::npos ? 'D' : 'H');
    const std::string input = readWholeFile(path);
    for (bool binary : {false, true}) {
      TranslationEnd end;
      clearLastError();
      drawings.push_back(dxfDrawing(input, binary, &end));
      bool inStep;
      dxfGroups(drawings.back(), &inStep);
      EXPECT_TRUE(inStep) << path;
      if (end != kTranslationCompleted) {
        // Files that stop at a command no dialect table holds; the entities
        // before it are still a drawing ezdxf reads.
        std::printf("%s stops: %s\n", path.c_str(), lastErrorText().c_str());
      }
    }
  }
  int status;
  std::string report = checkWithEzdxf(drawings, &status);
  EXPECT_EQ(status, 0) << report;
}

TEST_F(TranslationInterpreterTest, SamplesTranslateToTheirWholeDrawing) {
  const std::string house =
      readWholeFile(std::string(KESTROVA_SOURCE_DIR) + "/data/samples/house.plt");
  Outcome r = translate(house);
  EXPECT_EQ(r.end, kTranslationCompleted);
  const std::vector<std::string> entities = dxfEntities(r.out);
  ASSERT_FALSE(entities.empty());
  int lines = 0, circles = 0, arcs = 0, texts = 0;
  for (const std::string& e : entities) {
    lines += e.rfind("LINE", 0) == 0;
    circles += e.rfind("CIRCLE", 0) == 0;
    arcs += e.rfind("ARC", 0) == 0;
    texts += e.rfind("TEXT", 0) == 0;
  }
  EXPECT_GT(lines, 20);
  EXPECT_EQ(circles, 4);
  EXPECT_GE(arcs, 1);
  EXPECT_GE(texts, 1);

  setDialect('D');
  const std::string plan =
      readWholeFile(std::string(KESTROVA_SOURCE_DIR) + "/data/samples/plan_dmpl.plt");
  r = translate(plan);
  EXPECT_EQ(r.end, kTranslationCompleted);
  EXPECT_EQ(r.rest, "\n");  // everything up to the at sign
}

// The palette a plot's PCL sets colours the screen, not the DXF: its layers
// follow the pen numbers, as for the bare HP-GL/2 of the same strokes.
TEST_F(TranslationInterpreterTest, APclPaletteLeavesTheDxfAsThePensGiveIt) {
  const std::string wrapped =
      readWholeFile(std::string(KESTROVA_TEST_DATA) + "/display/pcl_palette.plt");
  ASSERT_FALSE(wrapped.empty());
  Outcome r = translate(wrapped);
  EXPECT_EQ(r.end, kTranslationCompleted);
  const Outcome bare = translate(
      "SP1;PU100,100;PD5000,100;SP2;PU100,2000;PD5000,2000;SP3;PU100,4000;PD5000,4000;"
      "SP3;PU100,6000;PD5000,6000;");
  EXPECT_EQ(joined(dxfEntities(r.out)), joined(dxfEntities(bare.out)));
  EXPECT_EQ(joined(dxfEntities(r.out)),
            "LINE 1 100,100 5000,100\nLINE 2 100,2000 5000,2000\nLINE 3 100,4000 5000,4000\n"
            "LINE 3 100,6000 5000,6000\n");
}

}  // namespace
}  // namespace kestrova
