#include "settings/colour_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings_record.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "settings/settings_dialogs.h"
#include "settings_test_support.h"

namespace kestrova {
namespace {

using test::Key;
using test::script;
using test::Shot;
using test::shots;

constexpr int kBar = 0x30;

class ColourMenuTest : public test::SettingsScreenTest {
 protected:
  void run(const std::vector<Key>& keys) {
    script(keys);
    colourMenu();
  }
};

// The column of pen `pen`'s stroke in the sample's row, found after its number.
int penStroke(const Shot& s, int pen) {
  const std::string& row = s.rows[23];
  const size_t bar = row.find('\xB3', 1);
  const size_t at = row.find(static_cast<char>('0' + pen), bar);
  return at == std::string::npos ? -1 : static_cast<int>(at) + 1;
}

TEST_F(ColourMenuTest, ThreeWindowsSideBySide) {
  run({kKeyF1});
  const Shot& s = onlyShot();
  EXPECT_EQ(s.category, 9);
  EXPECT_TRUE(s.boxAt(3, 0, 21, 26));
  EXPECT_TRUE(s.boxAt(3, 27, 21, 50));
  EXPECT_TRUE(s.boxAt(3, 51, 21, 79));
  EXPECT_NE(s.rows[3].find(" Current Colors "), std::string::npos);
  EXPECT_NE(s.rows[3].find(" Color Menu "), std::string::npos);
  EXPECT_NE(s.rows[3].find(" Color Choices "), std::string::npos);
  EXPECT_EQ(s.text(21, 31, 15), " ESC to Params ");
  EXPECT_EQ(s.bar(3, 27, 21, 50, kBar), "Normal Text Color");

  // Color Choices: each name, then five lines in its colour.
  for (int i = 0; i < kColourChoiceCount; ++i) {
    SCOPED_TRACE(kColourChoiceName[i]);
    EXPECT_EQ(s.text(4 + i, 53, static_cast<int>(std::string(kColourChoiceName[i]).size())),
              kColourChoiceName[i]);
    EXPECT_EQ(s.attr(4 + i, 53), 3);
    for (int c = 68; c < 73; ++c) {
      EXPECT_EQ(s.ch(4 + i, c), 196);
      EXPECT_EQ(s.attr(4 + i, c), kColourChoiceValue[i]);
    }
  }
  // Current Colors: the name of each colour, ending at column 24, in that colour.
  struct Row {
    int row;
    const char* name;
    int attr;
  };
  const Row rows[] = {{0, "Dark Cyan", 3},  {1, "Cyan", 11},   {2, "Dark Magenta", 5},
                      {3, "Dark Red", 4},   {4, "Black", 0},   {5, "Dark Cyan", 3},
                      {6, "Dark Blue", 1},  {8, "Black", 0},   {9, "Red", 12},
                      {11, "Green", 10},    {16, "Dark Gray", 8}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int width = static_cast<int>(std::string(r.name).size());
    EXPECT_EQ(s.text(4 + r.row, 26 - width, width), r.name);
    EXPECT_EQ(s.attr(4 + r.row, 25), r.attr);
  }
  EXPECT_EQ(s.text(11, 1, 25), std::string(25, ' '));
  // Hot keys: the r of "Graphics Background" and the digits of the pens.
  EXPECT_EQ(s.attr(12, 30), 11);
  EXPECT_EQ(s.attr(13, 34), 11);
}

// Pen 3 to "Dark Red" stores the list's index 9; while the bar rests on it
// the sample already draws pen 3 in its colour value, 4.
TEST_F(ColourMenuTest, PenColourWithLiveSample) {
  run({'3', kKeyF1, 'D', 'D', kKeyF1, kKeyEnter, kKeyF1});
  EXPECT_EQ(+settings.penColor[3], 9);
  EXPECT_TRUE(changesMade);
  ASSERT_EQ(shots().size(), 3u);
  const Shot& before = shots()[0];
  const Shot& browsing = shots()[1];
  const Shot& after = shots()[2];
  EXPECT_EQ(before.category, 15);
  EXPECT_EQ(browsing.bar(3, 0, 21, 26, kBar), "Dark Red");
  ASSERT_GT(penStroke(before, 3), 0);
  EXPECT_EQ(before.attr(23, penStroke(before, 3)), 10);    // Green
  EXPECT_EQ(browsing.attr(23, penStroke(browsing, 3)), 4);  // Dark Red, not yet stored
  EXPECT_EQ(browsing.attr(23, penStroke(browsing, 2)), 14);
  EXPECT_EQ(after.attr(23, penStroke(after, 3)), 4);
  EXPECT_EQ(after.text(15, 18, 8), "Dark Red");
  EXPECT_EQ(after.attr(15, 18), 4);
  // The pen's item keeps the menu open: the bar is still on it.
  EXPECT_EQ(after.bar(3, 27, 21, 50, kBar), "Pen #3 Color");
}

TEST_F(ColourMenuTest, SampleShowsTheTextColourBeingChosen) {
  // Highlight Background: the sample's bar takes the colour under the list's bar.
  run({'H', kKeyHome, 'R', kKeyF1, kKeyEsc, kKeyF1});
  ASSERT_EQ(shots().size(), 2u);
  const size_t at = shots()[0].rows[23].find("Selected");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(shots()[0].attr(23, static_cast<int>(at)), 12 * 16 + 0);
  // Esc: the colour and the flag stay, the sample shows the stored colours.
  EXPECT_EQ(+settings.highlightBackground, 3);
  EXPECT_FALSE(changesMade);
  EXPECT_EQ(shots()[1].attr(23, static_cast<int>(at)), kBar);
}

TEST_F(ColourMenuTest, AsksTheParameterMenuToRebuild) {
  parameterMenuRebuild = false;
  run({});
  EXPECT_TRUE(parameterMenuRebuild);
  parameterMenuRebuild = false;
  EXPECT_EQ(activeWindow(), kNoWindow);
}

}  // namespace
}  // namespace kestrova
