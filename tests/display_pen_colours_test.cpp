// The colours pens draw in: the colour settings, or the colours the plot sets
// (PC, NP's palette), each legible on the background.
#include "display/pen_colours.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/settings_record.h"
#include "display/graphics_startup.h"
#include "display_test_support.h"
#include "platform/graphics/framebuffer.h"

namespace kestrova {
namespace {

// The commonest colour other than the background along the stroke that
// `plot` ends with (from (100, 100) to (5000, 100): row 473 of the screen).
int strokeColour(const std::string& plot) {
  test::openInitialView();
  EXPECT_EQ(test::drawPlotText(plot + "PU100,100;PD5000,100;"), 1) << plot;
  const Framebuffer& fb = graphicsScreen();
  std::map<int, int> count;
  for (int x = 20; x < 280; ++x) ++count[fb.getPixel(x, 473)];
  int best = 0, most = 0;
  for (auto [colour, n] : count)
    if (colour != fb.getPixel(0, 0) && n > most) {
      best = colour;
      most = n;
    }
  return best;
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

}  // namespace
}  // namespace kestrova
