// The colours pens draw in: the colour settings, or the colours the plot sets
// (PC, NP's palette, its PCL's palette), each legible on the background.
#include "display/pen_colours.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "core/settings_record.h"
#include "display/graphics_startup.h"
#include "display_test_support.h"
#include "platform/graphics/framebuffer.h"
#include "test_support.h"

namespace kestrova {
namespace {

// `s` with its control bytes as \xNN, for a message.
std::string shown(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// The commonest colour other than the background along screen rows `row`
// - 1 to `row` + 1, from x 20 to 280.
int rowColour(int row) {
  const Framebuffer& fb = graphicsScreen();
  std::map<int, int> count;
  for (int y = row - 1; y <= row + 1; ++y)
    for (int x = 20; x < 280; ++x) ++count[fb.getPixel(x, y)];
  int best = 0, most = 0;
  for (auto [colour, n] : count)
    if (colour != fb.getPixel(0, 0) && n > most) {
      best = colour;
      most = n;
    }
  return best;
}

// The colour of the stroke that `plot` ends with (from (100, 100) to
// (5000, 100): row 473 of the screen).
int strokeColour(const std::string& plot) {
  test::openInitialView();
  EXPECT_EQ(test::drawPlotText(plot + "PU100,100;PD5000,100;"), 1) << shown(plot);
  return rowColour(473);
}

TEST(PenColoursTest, PlotColoursAndTheSettingsEachLegibleOnTheBackground) {
  test::DisplaySettings s;
  struct Case {
    const char* plot;
    int colour;
  };
  const Case cases[] = {
      {"IN;SP7;", kWhite},
      {"IN;SP8;", kLightGrey},               // dark grey on black: lifted, still a grey
      {"IN;PC1,0,170,0;SP1;", kGreen},       // legible as asked
      {"IN;PC1,255,0,0;SP1;", kLightRed},    // the screen's red is too dark on black
      {"IN;PC1,0,0,255;SP1;", kLightBlue},
      {"IN;SP1;PC1,0,255,0;", kGreen},       // the pen in use changes at once
      {"IN;PC1,0,0,255;SP1;PU;IN;SP1;", kLightRed},  // IN: the setting's colour again
      // PC's numbers read through the colour range CR sets, until IN.
      {"IN;CR0,1,0,1,0,1;PC1,0,0.67,0;SP1;", kGreen},
      {"IN;CR0,1,0,1,0,1;IN;PC1,0,170,0;SP1;", kGreen},
      {"IN;PC1,0,0,255;PC1;SP1;", kLightRed},         // PC with a pen alone: its default
      {"IN;NP8;SP1;", kLightGrey},           // HP-GL/2's black pen 1, on a black screen
      {"IN;NP8;SP2;", kLightRed},            // its red pen 2
      {"IN;NP8;SP11;", kYellow},             // past the 8th the pens go round: 11 is 4
      {"IN;PC12,0,255,255;SP12;", kLightCyan},  // any pen number, not only 0..8
  };
  for (const Case& c : cases) EXPECT_EQ(strokeColour(c.plot), c.colour) << c.plot;
  // On a white background dark ink is what stands out: yellow and white go dark.
  settings.graphicsBackground = 7;  // White in the colour choice list
  EXPECT_EQ(strokeColour("IN;SP2;"), legibleColour(kYellow));
  EXPECT_NE(legibleColour(kYellow), kYellow);
  const int white = strokeColour("IN;SP7;");
  EXPECT_NE(white, kWhite);
  EXPECT_NE(white, 0) << "drawn at all";
}

// The palette a plot's PCL sets is HP-GL/2's pens: simple colour's fixed
// palettes, CID's (short and long form) with the colour indices assigned
// through its references; what a real printer ignores is ignored here too.
TEST(PenColoursTest, PclPalettesColourThePens) {
  using namespace std::string_literals;
  test::DisplaySettings s;
  const std::string cid8 = "\x1b*v6W\0\1\3\x08\x08\x08"s;  // device RGB, 8 entries
  const std::string hpgl2 = "\x1b%1B";
  struct Case {
    std::string plot;
    int colour;
  };
  const Case cases[] = {
      {cid8 + "\x1b*v0a170b0c1I" + hpgl2 + "SP1;", kGreen},
      {cid8 + "\x1b*v0a0b255C\x1b*v2I" + hpgl2 + "SP2;", kLightBlue},  // one component at a time
      {cid8 + hpgl2 + "SP3;", kYellow},   // an entry not assigned keeps the default
      {cid8 + hpgl2 + "SP10;", kYellow},  // beyond the palette the pens go round: 10 is 3
      // The long form's references: white at 100 for each primary.
      {"\x1b*v18W\0\1\3\x08\x08\x08\0\x64\0\x64\0\x64\0\0\0\0\0\0"s + "\x1b*v0a67b0c1I" + hpgl2 +
           "SP1;",
       kGreen},
      // One bit a primary: 1 is full.
      {"\x1b*v6W\0\1\3\1\1\1"s + "\x1b*v1a0b1c1I" + hpgl2 + "SP1;", kLightMagenta},
      // Device CMY: full cyan and yellow are green.
      {"\x1b*v6W\1\1\3\x08\x08\x08"s + "\x1b*v255a0b255c1I" + hpgl2 + "SP1;", kGreen},
      // A palette of two (one bit an index): an index beyond it is ignored.
      {"\x1b*v6W\0\1\1\x08\x08\x08"s + "\x1b*v0a170b0c5I" + hpgl2 + "SP1;", kWhite},
      // Simple colour: RGB, CMY, black and white; fixed against the colour
      // indices, PC and NP, until IN.
      {"\x1b*r3U" + hpgl2 + "SP6;", kLightCyan},
      {"\x1b*r-3U" + hpgl2 + "SP2;", kLightMagenta},
      {"\x1b*r1U" + hpgl2 + "SP1;", kLightGrey},  // black ink, on a black screen
      {"\x1b*r3U\x1b*v0a170b0c6I" + hpgl2 + "PC6,0,170,0;NP2;SP6;", kLightCyan},
      // In a PCL part too; its raster data is read past by its count,
      // whatever it holds.
      {"IN;\x1b%1A" + cid8 + "\x1b*b13V\x1b*v0a170b0c2I\x1b*v255a0b0c2I" + hpgl2 + "SP2;",
       kLightRed},
  };
  for (const Case& c : cases) EXPECT_EQ(strokeColour(c.plot), c.colour) << shown(c.plot);
  // What leaves the pens the settings' colours: IN, ESC E in a PCL part, a
  // CID or a simple colour no printer knows.
  const int setting = strokeColour("IN;SP6;");
  ASSERT_NE(setting, kLightCyan) << "the setting tells apart from simple colour's pen 6";
  for (const std::string& plot :
       {"\x1b*r3U" + hpgl2 + "IN;SP6;", "\x1b*r3U" + hpgl2 + "\x1b%1A\033E" + hpgl2 + "SP6;",
        "\x1b*v6W\0\x09\3\x08\x08\x08"s + hpgl2 + "SP6;", "\x1b*r2U" + hpgl2 + "SP6;"})
    EXPECT_EQ(strokeColour(plot), setting) << shown(plot);
}

// A plot as a Windows driver writes it: PJL, PCL's CID and colour indices,
// HP-GL/2 strokes, the palette changed again in a PCL part between them.
TEST(PenColoursTest, AWrappedPlotDrawsInThePaletteItsPclSets) {
  test::DisplaySettings s;
  test::openInitialView();
  const std::string plot =
      test::readWholeFile(std::string(KESTROVA_TEST_DATA) + "/display/pcl_palette.plt");
  ASSERT_FALSE(plot.empty());
  ASSERT_EQ(test::drawPlotText(plot), 1);
  EXPECT_TRUE(s.errors.messages.empty());
  // The strokes at y 100, 2000, 4000 and 6000: rows 473, 361, 244 and 127.
  EXPECT_EQ(rowColour(473), kGreen);         // pen 1 as assigned
  EXPECT_EQ(rowColour(361), kLightBlue);     // pen 2 as assigned
  EXPECT_EQ(rowColour(244), kYellow);        // pen 3 the palette's default
  EXPECT_EQ(rowColour(127), kLightMagenta);  // pen 3 assigned in the PCL part
}

}  // namespace
}  // namespace kestrova
