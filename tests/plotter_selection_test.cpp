#include "emulation/plotter_selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "emulation/emulation_file.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::readWholeFile;
using test::screenRows;
using test::TempDir;
using test::writeWholeFile;

struct CapturedErrors : ErrorPresenter {
  std::vector<std::string> errors;
  void presentError(int, const std::string& message) override { errors.push_back(message); }
  void presentStatus(const char*) override {}
};

// Keys as typed: every character of `text`, then Enter when asked.
void type(const std::string& text, bool enter = true) {
  for (char c : text) scriptKeys({static_cast<unsigned char>(c)});
  if (enter) scriptKeys({kKeyEnter});
}

PlotterDefinition definitionOf(const char* line) {
  PlotterDefinition d{};
  EXPECT_EQ(readEmulationLine(line, d), nullptr) << line;
  return d;
}

int redraws = 0;
void countRedraw() { ++redraws; }

class PlotterSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    settings = builtInDefaults();
    startHeadlessScreen();
    resetHelpContext();
    setErrorPresenter(&captured);
    emulation = dir.file("KESTRV.EMU");
    setEmulationFilePath(emulation);
    setPlotterPanelRedraw(countRedraw);
    redraws = 0;
  }
  void TearDown() override {
    clearScript();
    setPlotterPanelRedraw(nullptr);
    setEmulationFilePath("");
    setErrorPresenter(nullptr);
    settings = builtInDefaults();
  }

  TempDir dir;
  CapturedErrors captured;
  std::string emulation;
};

TEST(PlotterRow, ColumnsOfTheList) {
  EXPECT_EQ(plotterRowText(definitionOf("HP7475 H A 0 0 0 10 10")),
            " HP7475" + std::string(16, ' ') + "A" + std::string(5, ' ') + "  No      HPGL" +
                std::string(5, ' '));
  EXPECT_EQ(plotterRowText(definitionOf("SP1 S B4 1 0 0 10 10")),
            " SP1                   B4      Yes     SPGL     ");
  EXPECT_EQ(plotterRowText(definitionOf("M234567890123456789 D ABCD 0 0 0 10 10")),
            " M234567890123456789   ABCD    No      DM/PL    ");
  for (const char* line : {"HP7475 H A 0 0 0 10 10", "M234567890123456789 D ABCD 1 0 0 10 10"})
    EXPECT_EQ(plotterRowText(definitionOf(line)).size(), 48u) << line;
}

TEST_F(PlotterSelectionTest, ANewDefinitionIsCheckedFieldByField) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;  // typed with Enter, in order
    const char* error;                 // nullptr: accepted
  };
  // The language and yes/no answers are single keys: H/D/S and Y/N below.
  const Case cases[] = {
      {"blank name", {""}, "Plotter information is invalid: Plotter name blank"},
      {"space in the name", {"HP 7475"}, "Plotter information is invalid: Plotter name contains a space"},
      // The emulation file reads such a line as a comment: the plotter would vanish.
      {"name starting with !", {"!HP7475"}, "Plotter information is invalid: Plotter name starts with !"},
      {"blank size", {"P", "h", ""}, "Plotter information is invalid: Size code blank"},
      // The emulation file would read "A" as the size and "4" as the rotation.
      {"space in the size", {"P", "h", "A 4"}, "Plotter information is invalid: Size code contains a space"},
      {"no low point", {"P", "h", "A", "n", ""}, "Plotter information is invalid: Low range not entered"},
      {"no high point", {"P", "h", "A", "n", "0,0", ""},
       "Plotter information is invalid: High range not entered"},
      {"same corners", {"P", "h", "A", "n", "5,5", "5,5", "", ""},
       "Plotter information is invalid: Range points identical"},
      {"same scaling points", {"P", "h", "A", "n", "0,0", "9,9", "3,3", "3,3"},
       "Plotter information is invalid: Scaling points identical"},
      {"complete", {"P", "h", "A", "n", "0,0", "9,9", "", "", "n"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    captured.errors.clear();
    clearScript();
    for (size_t i = 0; i < c.answers.size(); ++i) {
      const std::string& a = c.answers[i];
      // The second, fourth and last answers are keys, not lines.
      const bool key = i == 1 || i == 3 || i == 8;
      type(a, !key);
    }
    PlotterDefinition d;
    const bool accepted = newPlotterDefinition(d);
    EXPECT_EQ(accepted, c.error == nullptr);
    if (c.error != nullptr) {
      EXPECT_EQ(captured.errors, std::vector<std::string>{c.error});
    } else {
      EXPECT_TRUE(captured.errors.empty());
    }
    // The window is gone and the cursor hidden however it ended.
    EXPECT_EQ(activeWindow(), kNoWindow);
    EXPECT_FALSE(cursorVisible());
    EXPECT_EQ(scriptLength(), 0u) << "a prompt after the refusal read a key";
  }
}

TEST_F(PlotterSelectionTest, ACompletedDefinitionIsSavedWhenAskedAndSelectedEitherWay) {
  // Keys the prompts refuse sound the bell and are ignored.
  type("DMP-99");
  scriptKeys({'x', 'd'});
  type("E");
  scriptKeys({'q', 'y'});
  type("100");
  type("43000,33000");
  type("1,2");
  type("3,4");
  scriptKeys({'Y'});
  const int bells = bellCount();
  PlotterDefinition d;
  ASSERT_TRUE(newPlotterDefinition(d));
  EXPECT_EQ(bellCount(), bells + 2);
  EXPECT_STREQ(d.model, "DMP-99");
  EXPECT_STREQ(d.interfaceLetter, "D");
  EXPECT_STREQ(d.paperSize, "E");
  EXPECT_EQ(int{d.rotation}, 1);
  EXPECT_EQ(int{d.lowX}, 100);
  EXPECT_EQ(int{d.lowY}, 0);
  // A DM/PL plotter's scaling points are its range, as the file reads them.
  EXPECT_EQ(int{d.p1X}, 100);
  EXPECT_EQ(int{d.p2Y}, 33000);
  EXPECT_EQ(readWholeFile(emulation), "DMP-99 D E 1 100 0 43000 33000 100 0 43000 33000\n");

  // N: selected all the same, the file untouched.
  type("HP2", true);
  scriptKeys({'h'});
  type("A");
  scriptKeys({'n'});
  type("0,0");
  type("9,9");
  type("");
  type("");
  scriptKeys({'n'});
  ASSERT_TRUE(newPlotterDefinition(d));
  EXPECT_STREQ(d.model, "HP2");
  EXPECT_EQ(int{d.p1X}, 0);
  EXPECT_EQ(readWholeFile(emulation), "DMP-99 D E 1 100 0 43000 33000 100 0 43000 33000\n");
}

TEST_F(PlotterSelectionTest, EscAbandonsTheDialog) {
  type("HP2");
  scriptKeys({kKeyEsc});
  PlotterDefinition d;
  EXPECT_FALSE(newPlotterDefinition(d));
  EXPECT_TRUE(captured.errors.empty());
  EXPECT_EQ(activeWindow(), kNoWindow);
}

TEST_F(PlotterSelectionTest, TheListOpensOnTheSelectedPlotterAndCopiesTheChoice) {
  writeWholeFile(emulation,
                 "! three\n"
                 "FIRST H A 0 0 0 10 10\n"
                 "HP7475 H A 0 0 0 10720 8168 250 596 10250 7796\n"
                 "THIRD S B 1 -5 -5 50 50\n");
  // Down from the selected plotter is the third; Esc answers the offer to save.
  scriptKeys({kKeyDown, kKeyEnter, kKeyEsc});
  selectPlotter();
  EXPECT_STREQ(settings.plotter.model, "THIRD");
  EXPECT_STREQ(settings.plotter.interfaceLetter, "S");
  EXPECT_EQ(int{settings.plotter.lowX}, -5);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(scriptLength(), 0u);
  EXPECT_EQ(activeWindow(), kNoWindow);

  // Esc in the list changes nothing and asks nothing: the key after it stays.
  const PlotterDefinition before = settings.plotter;
  scriptKeys({kKeyEsc, 'X'});
  selectPlotter();
  EXPECT_EQ(std::memcmp(&settings.plotter, &before, sizeof before), 0);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(scriptLength(), 1u);
}

TEST_F(PlotterSelectionTest, TheListShowsItsRowsTitleAndNotes) {
  writeWholeFile(emulation, "FIRST H A 0 0 0 10 10\n");
  std::vector<std::string> rows;
  // F1 in the list: the screen is read while the list waits.
  static std::vector<std::string>* shown;
  static int category;
  shown = &rows;
  setHelpHook([] {
    *shown = screenRows();
    category = currentHelpCategory();
  });
  scriptKeys({kKeyF1, kKeyEsc});
  selectPlotter();
  setHelpHook(nullptr);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(category, kPlotterSelectionHelpCategory);
  EXPECT_EQ(rows[3].substr(14, 53).find("     Model           Size Rotation Interface "), 4u)
      << rows[3];
  EXPECT_NE(rows[24].find(" ESC Aborts "), std::string::npos) << rows[24];
  EXPECT_NE(rows[4].find(plotterRowText(definitionOf("FIRST H A 0 0 0 10 10"))), std::string::npos);
  EXPECT_NE(rows[5].find(" Enter New Plotter"), std::string::npos) << rows[5];
}

TEST_F(PlotterSelectionTest, NoUsableFileSkipsTheListButStillOffersToSave) {
  // Missing: error 15; the offer to save reads the Esc.
  scriptKeys({kKeyEsc, 'X'});
  selectPlotter();
  ASSERT_EQ(captured.errors.size(), 1u);
  EXPECT_EQ(captured.errors[0].rfind("Can't find emulation file: ", 0), 0u);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(scriptLength(), 1u);
  EXPECT_STREQ(settings.plotter.model, "HP7475");
}

}  // namespace
}  // namespace kestrova
