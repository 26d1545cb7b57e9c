#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "shell/error_report.h"
#include "shell/settings_record.h"
#include "translate/output_options.h"

namespace kestrova {
namespace {

void scriptText(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) scriptKeys({static_cast<unsigned char>(*p)});
}

// What F1 saw: the screen rows and the help category of the moment.
std::vector<std::string> screenAtHelp;
std::vector<int> categoriesAtHelp;
int titleAttrAtHelp = -1;  // the Output Options title's attribute
void recordHelp() {
  titleAttrAtHelp = screenAttribute(5, 35);
  screenAtHelp.clear();
  for (int r = 0; r < kScreenRows; ++r) screenAtHelp.push_back(screenRowText(r));
  categoriesAtHelp.push_back(currentHelpCategory());
}

class OutputOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = builtInDefaults();
    startHeadlessScreen();
    resetHelpContext();
    setHelpCategory(1);
    setHelpHook(recordHelp);
    screenAtHelp.clear();
    categoriesAtHelp.clear();
  }
  void TearDown() override {
    setHelpHook(nullptr);
    clearScript();
  }
};

TEST_F(OutputOptionsTest, AnswersSetFitRotationAndRange) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    const char* low;   // typed at the low-point prompt (nullptr: not asked)
    const char* high;  // typed at the high-point prompt
    bool fit;
    uint8_t rotation;
    int32_t lowX, lowY, highX, highY;
  } cases[] = {
      {"no fit", {'n'}, nullptr, nullptr, false, 0, 0, 0, 10720, 8168},
      {"fit, plotter parameters kept", {'Y', 'N'}, nullptr, nullptr, true, 0, 0, 0, 10720, 8168},
      {"low point entered, empty high line keeps it",
       {'y', 'y', 'y'},
       "1000,2000",
       "",
       true,
       1,
       1000,
       2000,
       10720,
       8168},
      {"both points, not rotated",
       {'y', 'y', 'n'},
       "-5, 7",
       "9000,6000",
       true,
       0,
       -5,
       7,
       9000,
       6000},
      {"only the first number parses",
       {'y', 'y', 'n'},
       "300 ,400",
       "x,1",
       true,
       0,
       300,
       0,
       10720,
       8168},
      {"a value beyond 32 bits is not taken",
       {'y', 'y', 'n'},
       "99999999999,5",
       "",
       true,
       0,
       0,
       0,
       10720,
       8168},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearScript();
    for (int k : c.keys) scriptKeys({k});
    if (c.low != nullptr) {
      scriptText(c.low);
      scriptKeys({kKeyEnter});
      scriptText(c.high);
      scriptKeys({kKeyEnter});
    }
    OutputOptions options = plotterOutputOptions();
    askOutputOptions(options);
    EXPECT_EQ(options.fit, c.fit);
    EXPECT_EQ(options.fitRotation, c.rotation);
    EXPECT_EQ(options.lowX, c.lowX);
    EXPECT_EQ(options.lowY, c.lowY);
    EXPECT_EQ(options.highX, c.highX);
    EXPECT_EQ(options.highY, c.highY);
    EXPECT_EQ(scriptLength(), 0u);
    EXPECT_EQ(currentHelpCategory(), 1);
    EXPECT_FALSE(cursorVisible());
    EXPECT_EQ(screenRowText(5), std::string(80, ' '));  // the window is gone
  }
}

TEST_F(OutputOptionsTest, WindowPromptsEchoesAndHelpCategories) {
  // F1 in every wait shows what stands in the window at that moment.
  scriptKeys({kKeyF1, 'x', 'y', kKeyF1, 'Y', kKeyF1, 'n', kKeyF1});
  scriptText("1,2");
  scriptKeys({kKeyEnter, kKeyF1, kKeyEnter});
  OutputOptions options = plotterOutputOptions();
  askOutputOptions(options);
  EXPECT_EQ(categoriesAtHelp, (std::vector<int>{2, 85, 4, 39, 39}));
  EXPECT_EQ(bellCount(), 1);  // 'x' is no answer
  ASSERT_EQ(screenAtHelp.size(), 25u);
  const auto inner = [](int row) { return screenAtHelp[6 + row].substr(6, 69); };
  EXPECT_EQ(screenAtHelp[5].substr(5, 71), "\xDA" + std::string(26, '\xC4') + " Output Options " +
                                               std::string(27, '\xC4') + "\xBF");
  EXPECT_EQ(inner(1).substr(0, 36), " Scale plot to fill drawing [Y/N]? Y");
  EXPECT_EQ(inner(3).substr(0, 50), " Do you wish to modify plotter parameters [Y/N]? Y");
  EXPECT_EQ(inner(5).substr(0, 44), " Are plots to be rotated 90 degrees [Y/N]? N");
  EXPECT_EQ(inner(7).substr(0, 45), " Enter low point of plotting range [0,0]: 1,2");
  EXPECT_EQ(inner(8).substr(0, 50), " Enter high point of plotting range [10720,8168]: ");
  EXPECT_EQ(titleAttrAtHelp, settings.boldTextColor);
  EXPECT_EQ(options.lowX, 1);
  EXPECT_EQ(options.lowY, 2);
}

TEST(ScanPointPairTest, ReadsLikePercentLdCommaPercentLd) {
  struct Case {
    const char* text;
    int stored;
    int32_t x, y;
  } cases[] = {
      {"1000,2000", 2, 1000, 2000},
      {"  -3,+4", 2, -3, 4},
      {"12", 1, 12, 9},
      {"12 ,5", 1, 12, 9},
      {"12,", 1, 12, 9},
      {",5", 0, 8, 9},
      {"abc", 0, 8, 9},
      {"", 0, 8, 9},
      {"2147483647,-2147483648", 2, 2147483647, -2147483647 - 1},
      {"2147483648,1", 0, 8, 9},
      {"1,-2147483649", 1, 1, 9},
      {"7,8xyz", 2, 7, 8},
      {"- 5,1", 0, 8, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t x = 8, y = 9;
    EXPECT_EQ(scanPointPair(c.text, x, y), c.stored);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

}  // namespace
}  // namespace kestrova
