#include "settings/parameter_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/settings_record.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "settings_test_support.h"

namespace kestrova {
namespace {

using test::Key;
using test::script;
using test::Shot;
using test::shots;

constexpr int kBar = 0x30;  // the built-in selection bar: black on dark cyan

// The panel's value on item row `row`: the 17 cells that end at its column 16.
std::string panelValue(const Shot& s, int row) {
  return s.text(4 + row, 1, 17);
}
std::string rightAligned(const std::string& text) {
  return std::string(17 - text.size(), ' ') + text;
}

void setText(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::memcpy(field, text, std::min(std::strlen(text), size - 1));
}

class ParameterMenuTest : public test::SettingsScreenTest {
 protected:
  // Runs the menu on `keys`, then leaves it (an empty script reads as Esc).
  void run(const std::vector<Key>& keys) {
    script(keys);
    parameterMenu(programFile);
  }
};

TEST_F(ParameterMenuTest, MenuAndPanelAsBuilt) {
  run({kKeyF1});
  const Shot& s = onlyShot();
  EXPECT_EQ(s.category, 22);
  EXPECT_TRUE(s.boxAt(3, 20, 22, 58));
  EXPECT_TRUE(s.boxAt(3, 0, 22, 19));
  EXPECT_EQ(s.text(3, 31, 16), " Parameter Menu ");
  EXPECT_EQ(s.text(3, 1, 18), " Current Settings ");
  EXPECT_EQ(s.text(22, 32, 13), " ESC to Main ");
  for (int c : {31, 32, 1}) EXPECT_EQ(s.attr(3, c), 11) << c;
  EXPECT_EQ(s.attr(22, 32), 11);
  EXPECT_EQ(s.attr(3, 20), 5);
  EXPECT_EQ(s.attr(10, 0), 5);

  const char* const items[] = {"Screen Type",
                               "Screen Aspect Correction",
                               "Printer Port",
                               "Page Orientation",
                               "Printer Aspect Ratio",
                               "Plot File Extension",
                               "Beep When Display Is Complete",
                               "Log Ignored Commands",
                               "Make Binary DXF Files",
                               "DXF Scale Factor",
                               "Plot Header File",
                               "Plot Trailer File",
                               "Delete When Plotting",
                               "Import Fat Lines as Polylines",
                               "Del/Rename Continuous Plots",
                               "Change Screen Colors",
                               "Change Installed Printer",
                               "Change Communications Settings"};
  const char* const values[] = {"  Auto Detect", "1.000000", "LPT1:",       "Portrait",
                                "1.000000",      ".PLT",     "No",          "No",
                                "No",            "0.001000", "<None>",      "<None>",
                                "No",            "Yes",      "Rename",      nullptr,
                                "Epson FX-85",   "9600-E-7-1"};
  for (int row = 0; row < 18; ++row) {
    SCOPED_TRACE(items[row]);
    std::string item = items[row];
    item.resize(31, ' ');
    EXPECT_EQ(s.text(4 + row, 24, 31), item);
    if (values[row] != nullptr) {
      EXPECT_EQ(panelValue(s, row), rightAligned(values[row]));
    }
  }
  // The bar lies on the first item; the others are in the normal text colour
  // with their hot-key letter in the bold one: the n of "Printer", the i of
  // "Trailer", the X of "DXF".
  EXPECT_EQ(s.bar(3, 20, 22, 58, kBar), "Screen Type");
  EXPECT_EQ(s.attr(4, 24 + 30), kBar);
  EXPECT_EQ(s.attr(6, 24 + 3), 11);
  EXPECT_EQ(s.attr(6, 24), 3);
  EXPECT_EQ(s.attr(15, 24 + 8), 11);
  EXPECT_EQ(s.attr(13, 24 + 1), 11);
  // Sixteen blocks: the seven text colours, the graphics background and the
  // eight pens, each in its colour.
  const int colours[] = {3, 5, 11, 4, 0, 3, 1, 0, 12, 14, 10, 11, 9, 13, 15, 8};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(s.ch(19, 2 + i), 219) << i;
    EXPECT_EQ(s.attr(19, 2 + i), colours[i]) << i;
  }
  EXPECT_EQ(s.ch(19, 1), ' ');
  EXPECT_EQ(s.ch(19, 18), ' ');
}

TEST_F(ParameterMenuTest, PanelShowsEachValueAsItStands) {
  struct Case {
    const char* name;
    std::function<void()> set;
    int row;
    const char* shown;
  };
  const Case cases[] = {
      {"8514 low", [] { settings.screenType = 1; }, 0, " IBM 8514 Low"},
      {"8514 high", [] { settings.screenType = 2; }, 0, "IBM 8514 High"},
      {"unknown screen type", [] { settings.screenType = 7; }, 0, ""},
      {"aspect", [] { settings.screenAspect = 2.5; }, 1, "2.500000"},
      {"aspect too wide for the panel", [] { settings.screenAspect = 1e30; }, 1, "1e+30"},
      {"printer to the file", [] { settings.printerPort = 6; }, 2, " File"},
      {"printer on COM2", [] { settings.printerPort = 3; }, 2, "COM2:"},
      {"printer to the spooler", [] { settings.printerPort = 7; }, 2, "Spooler"},
      {"landscape", [] { settings.pageOrientation = 1; }, 3, "Landscape"},
      {"extension", [] { setText(settings.plotExtension, 6, ".HPG"); }, 5, ".HPG"},
      {"binary", [] { settings.binaryDxf = 1; }, 8, "Yes"},
      {"a yes/no that is neither", [] { settings.binaryDxf = 2; }, 8, ""},
      {"scale", [] { settings.dxfScale = 0.025f; }, 9, "0.025000"},
      {"short header", [] { setText(settings.headerFile, 80, "pens.hpgl"); }, 10, "pens.hpgl"},
      {"delete", [] { settings.continuousDelete = 1; }, 14, "Delete"},
      {"printer name cut to 17",
       [] { setText(settings.printer.name, 25, "Very Long Printer Name  "); }, 16,
       "Very Long Printer"},
      {"38400 none 8 two stop bits",
       [] {
         settings.baudRate = 38400;
         settings.parity = 0;
         settings.dataBits = 8;
         settings.stopBits = 0;
       },
       17, "38400-N-8-0"},
      {"odd", [] { settings.parity = 1; }, 17, "9600-O-7-1"},
      {"a parity without a letter", [] { settings.parity = 2; }, 17, "9600-7-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings = builtInDefaults();
    shots().clear();
    c.set();
    run({kKeyF1});
    EXPECT_EQ(panelValue(onlyShot(), c.row), rightAligned(c.shown));
  }
  // A long header name is shortened to fit, keeping its file name.
  settings = builtInDefaults();
  shots().clear();
  setText(settings.trailerFile, 80, "/home/plotter/trailers/eject.hpgl");
  run({kKeyF1});
  const std::string shown = panelValue(onlyShot(), 11);
  EXPECT_NE(shown.find("eject.hpgl"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("plotter"), std::string::npos) << shown;
}

// Every list opens in its own window with the bar on the value now stored,
// and the item's help category current.
TEST_F(ParameterMenuTest, ChoiceListsOpenAtTheirWindowOnTheCurrentValue) {
  struct Case {
    const char* name;
    std::function<void()> set;
    std::vector<Key> open;
    int top, left, bottom, right;
    const char* bar;
    int category;
  };
  const auto none = [] {};
  const Case cases[] = {
      {"screen type", none, {'t'}, 3, 59, 7, 71, "Auto Detect", 22},
      {"screen type 2", [] { settings.screenType = 2; }, {'T'}, 3, 59, 7, 71, "8514 High", 22},
      {"screen type unknown", [] { settings.screenType = 9; }, {'T'}, 3, 59, 7, 71,
       "Auto Detect", 22},
      {"printer port", [] { settings.printerPort = 6; }, {'N'}, 5, 59, 14, 71, "KESTRV.PRN", 24},
      {"printer spooler", [] { settings.printerPort = 7; }, {'N'}, 5, 59, 14, 71, "Spooler", 24},
      {"orientation", [] { settings.pageOrientation = 1; }, {'O'}, 6, 59, 9, 71, "Landscape", 25},
      {"beep", none, {'B'}, 9, 59, 12, 65, "No", 28},
      {"log", none, {'L'}, 10, 59, 13, 65, "No", 29},
      {"binary", [] { settings.binaryDxf = 1; }, {'M'}, 11, 59, 14, 65, "Yes", 30},
      {"delete when plotting", none, {'W'}, 15, 59, 18, 65, "No", 118},
      {"fat lines", none, {'F'}, 16, 59, 19, 65, "Yes", 106},
      {"continuous rename", none, {'D'}, 17, 59, 20, 68, "Rename", 108},
      {"continuous delete", [] { settings.continuousDelete = 5; }, {'D'}, 17, 59, 20, 68,
       "Delete", 108},
      {"port", [] { settings.plotterPort = 6; }, {'S', 'C'}, 3, 59, 10, 67, "LPT2:", 17},
      {"baud not in the list", [] { settings.baudRate = 14400; }, {'S', 'B'}, 4, 59, 11, 66,
       "300", 18},
      {"baud", [] { settings.baudRate = 19200; }, {'S', 'B'}, 4, 59, 11, 66, "19200", 18},
      {"data bits", none, {'S', 'D'}, 5, 59, 8, 63, "7", 19},
      {"parity", none, {'S', 'A'}, 6, 59, 10, 66, "Even", 20},
      {"stop bits", none, {'S', 'S'}, 7, 59, 10, 63, "1", 21},
      {"protocol", [] { settings.plottingProtocol = 3; }, {'S', 'P'}, 11, 59, 18, 72,
       "DSR High", 33},
      {"buffer query", [] { settings.plottingProtocol = 5; }, {'S', 'P'}, 11, 59, 18, 72,
       "Buffer Query", 33},
      {"normal text", none, {'C', 'N'}, 3, 0, 21, 26, "Dark Cyan", 9},
      {"a text colour outside the palette", [] { settings.boldTextColor = 99; }, {'C', 'B'}, 3,
       0, 21, 26, "Black", 10},
      {"graphics background", none, {'C', 'R'}, 3, 0, 21, 26, "Black", 14},
      {"pen 3", none, {'C', '3'}, 3, 0, 21, 26, "Green", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings = builtInDefaults();
    shots().clear();
    c.set();
    std::vector<Key> keys = c.open;
    keys.push_back(kKeyF1);
    run(keys);
    const Shot& s = onlyShot();
    EXPECT_TRUE(s.boxAt(c.top, c.left, c.bottom, c.right));
    EXPECT_EQ(s.bar(c.top, c.left, c.bottom, c.right, kBar), c.bar);
    EXPECT_EQ(s.category, c.category);
    EXPECT_FALSE(changesMade);
  }
}

TEST_F(ParameterMenuTest, ChoicesStoreTheEntryChosen) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::function<int()> field;
    int stored;
    bool changed;
  };
  const Case cases[] = {
      {"8514 low", {'T', kKeyDown, kKeyEnter}, [] { return settings.screenType; }, 1, true},
      {"Esc stores nothing", {'T', kKeyDown, kKeyEsc}, [] { return settings.screenType; }, 0,
       false},
      {"the file", {'N', kKeyEnd, kKeyUp, kKeyEnter}, [] { return settings.printerPort; }, 6, true},
      {"the spooler", {'N', kKeyEnd, kKeyEnter}, [] { return settings.printerPort; }, 7, true},
      {"landscape", {'O', kKeyDown, kKeyEnter}, [] { return settings.pageOrientation; }, 1,
       true},
      {"binary by its letter", {'M', 'y', kKeyEnter}, [] { return settings.binaryDxf; }, 1, true},
      {"log", {'L', 'Y', kKeyEnter}, [] { return settings.logIgnoredCommands; }, 1, true},
      {"beep", {'B', 'Y', kKeyEnter}, [] { return settings.beepWhenComplete; }, 1, true},
      {"delete when plotting", {'W', 'Y', kKeyEnter},
       [] { return settings.deleteWhenPlotting; }, 1, true},
      {"no fat lines", {'F', 'n', kKeyEnter}, [] { return settings.fatLinesAsPolylines; }, 0,
       true},
      {"delete", {'D', kKeyUp, kKeyEnter}, [] { return settings.continuousDelete; }, 1, true},
      {"the value already there", {'D', kKeyEnter}, [] { return settings.continuousDelete; }, 0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings = builtInDefaults();
    run(c.keys);
    EXPECT_EQ(c.field(), c.stored);
    EXPECT_EQ(changesMade, c.changed);
    EXPECT_EQ(scriptLength(), 0u);
  }
}

TEST_F(ParameterMenuTest, EntriesStoreWhatWasTyped) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::function<bool()> holds;
    bool changed;
  };
  const Case cases[] = {
      {"hpg", {'E', "hpg", kKeyEnter}, [] { return std::string(settings.plotExtension) == ".HPG"; },
       true},
      {".p", {'E', ".p", kKeyEnter}, [] { return std::string(settings.plotExtension) == ".P"; },
       true},
      {"at most four characters", {'E', "plotx", kKeyEnter},
       [] { return std::string(settings.plotExtension) == ".PLOT"; }, true},
      {"empty", {'E', kKeyEnter}, [] { return std::string(settings.plotExtension) == ".PLT"; },
       false},
      {"blanks", {'E', "  ", kKeyEnter},
       [] { return std::string(settings.plotExtension) == ".PLT"; }, false},
      {"Esc", {'E', "hpg", kKeyEsc}, [] { return std::string(settings.plotExtension) == ".PLT"; },
       false},
      {"aspect", {'A', "2.5", kKeyEnter}, [] { return settings.screenAspect == 2.5; }, true},
      {"printer aspect with a tail", {'R', "0.75xyz", kKeyEnter},
       [] { return settings.printerAspect == 0.75; }, true},
      {"scale", {'X', "0.025", kKeyEnter}, [] { return settings.dxfScale == 0.025f; }, true},
      {"empty scale", {'X', kKeyEnter}, [] { return settings.dxfScale == 0.001f; }, false},
      // A unit's name stores its exact factor: plotter units of 0.025 mm.
      {"scale in mm", {'X', "mm", kKeyEnter}, [] { return settings.dxfScale == 0.025f; }, true},
      {"scale in inches", {'X', " Inch ", kKeyEnter},
       [] { return settings.dxfScale == static_cast<float>(1.0 / 1016.0); }, true},
      {"scale in plotter units", {'X', "plotter", kKeyEnter},
       [] { return settings.dxfScale == 1.0f; }, true},
      {"header, blanks trimmed, case kept", {'H', "  /plots/Pen.hpgl  ", kKeyEnter},
       [] { return std::string(settings.headerFile) == "/plots/Pen.hpgl"; }, true},
      {"trailer", {'I', "eject.hpgl", kKeyEnter},
       [] { return std::string(settings.trailerFile) == "eject.hpgl"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings = builtInDefaults();
    run(c.keys);
    EXPECT_TRUE(c.holds());
    EXPECT_EQ(changesMade, c.changed);
  }
}

// A ratio or scale of 0 (what text that is no number reads as), below 0, or
// out of the field's range is refused with a word; the old value stays.
TEST_F(ParameterMenuTest, ScalesAndRatiosAboveZeroOnly) {
  struct Case {
    char item;
    const char* typed;
    const char* firstLine;
    const char* secondLine;
  };
  const Case cases[] = {
      {'X', "abc", "The DXF Scale Factor must be a number above 0.",
       "\"abc\" reads as 0.000000: it stays 0.001000."},
      {'X', "0", nullptr, nullptr},
      {'X', "-2", nullptr, "\"-2\" reads as -2.000000: it stays 0.001000."},
      {'X', "nan", nullptr, nullptr},
      {'X', "1e39", nullptr, nullptr},   // beyond a float
      {'X', "1e-50", nullptr, nullptr},  // a float reads it as 0
      {'A', "0", "The Screen Aspect Correction must be a number above 0.", nullptr},
      {'A', "1e999", nullptr, nullptr},
      {'R', "-0.5", "The Printer Aspect Ratio must be a number above 0.", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    settings = builtInDefaults();
    shots().clear();
    run({c.item, c.typed, kKeyEnter, kKeyF1, kKeyEsc});
    EXPECT_EQ(+settings.dxfScale, 0.001f);
    EXPECT_EQ(+settings.screenAspect, 1.0);
    EXPECT_EQ(+settings.printerAspect, 1.0);
    EXPECT_FALSE(changesMade);
    const Shot& s = onlyShot();
    EXPECT_TRUE(s.boxAt(10, 4, 15, 75));
    EXPECT_NE(s.rows[10].find(" Not Changed "), std::string::npos);
    if (c.firstLine != nullptr) {
      EXPECT_NE(s.rows[12].find(c.firstLine), std::string::npos);
    }
    if (c.secondLine != nullptr) {
      EXPECT_NE(s.rows[13].find(c.secondLine), std::string::npos) << s.rows[13];
    }
  }
}

TEST_F(ParameterMenuTest, NumberEntryWindows) {
  struct Case {
    char item;
    int top;
    const char* prompt;
    int category;
  };
  const Case cases[] = {
      {'A', 6, "Enter new aspect ratio: ", 23},
      {'R', 9, "Enter new printer aspect ratio: ", 26},
      {'E', 10, "Enter new plot extension: ", 27},
      {'X', 14, "Enter new scale factor: ", 114},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    shots().clear();
    run({c.item, kKeyF1});
    const Shot& s = onlyShot();
    EXPECT_TRUE(s.boxAt(c.top, 7, c.top + 2, 71));
    EXPECT_EQ(s.text(c.top + 1, 9, static_cast<int>(std::strlen(c.prompt))), c.prompt);
    EXPECT_EQ(s.category, c.category);
  }
}

TEST_F(ParameterMenuTest, HeaderAndTrailerFields) {
  // The field holds the current name, in the bar's colours, and both dialogs
  // explain themselves with the header's help page.
  setText(settings.headerFile, 80, "/old.hpgl");
  run({'H', kKeyF1, 'x', kKeyEsc, 'I', kKeyF1});
  ASSERT_EQ(shots().size(), 2u);
  const Shot& header = shots()[0];
  EXPECT_TRUE(header.boxAt(15, 7, 18, 71));
  EXPECT_NE(header.rows[16].find("Specify Plot Header File:"), std::string::npos);
  EXPECT_EQ(header.text(17, 10, 9), "/old.hpgl");
  EXPECT_EQ(header.attr(17, 10), kBar);
  EXPECT_EQ(header.category, 104);
  const Shot& trailer = shots()[1];
  EXPECT_TRUE(trailer.boxAt(16, 7, 19, 71));
  EXPECT_NE(trailer.rows[17].find("Specify Plot Trailer File:"), std::string::npos);
  EXPECT_EQ(trailer.category, 104);
  // Esc kept the old name.
  EXPECT_STREQ(settings.headerFile, "/old.hpgl");
  EXPECT_FALSE(changesMade);

  // Enter on a field cleared to blanks: no header any more.
  std::vector<Key> keys = {'H'};
  for (int i = 0; i < 9; ++i) keys.push_back(kKeyBackspace);
  keys.push_back("   ");
  keys.push_back(kKeyEnter);
  run(keys);
  EXPECT_STREQ(settings.headerFile, "");
  EXPECT_TRUE(changesMade);
}

// The question comes only when something changed, once, and also after a
// change made in a sub-menu.
TEST_F(ParameterMenuTest, SaveIsOfferedOnlyAfterAChange) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    bool asked;
  };
  const Case cases[] = {
      {"nothing done", {}, false},
      {"the bar moved", {kKeyDown, kKeyDown, kKeyUp}, false},
      {"the value already there chosen", {'T', kKeyEnter}, false},
      {"Esc in a colour list", {'C', 'N', kKeyEsc, kKeyEsc}, false},
      {"a value changed", {'T', kKeyDown, kKeyEnter}, true},
      {"a change in the communications menu", {'S', 'B', kKeyDown, kKeyEnter, kKeyEsc}, true},
      {"only a colour, with the menus rebuilt between", {'C', 'N', 'Y', kKeyEnter, kKeyEsc}, true},
      {"a pen colour", {'C', '5', kKeyHome, kKeyEnter, kKeyEsc}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings = builtInDefaults();
    shots().clear();
    clearScript();
    std::vector<Key> keys = c.keys;
    // Leave the menu; a question takes F1 and Esc, a second one would take
    // the next two.
    for (Key k : {Key(kKeyEsc), Key(kKeyF1), Key(kKeyEsc), Key(kKeyF1), Key(kKeyEsc)})
      keys.push_back(k);
    run(keys);
    int questions = 0;
    for (const Shot& s : shots()) {
      if (s.category != 89) continue;
      ++questions;
      EXPECT_NE(s.rows[8].find(" Changes Made "), std::string::npos);
    }
    EXPECT_EQ(questions, c.asked ? 1 : 0);
    EXPECT_EQ(scriptLength(), c.asked ? 2u : 4u);
  }
}

TEST_F(ParameterMenuTest, ColourChangeRebuildsTheMenusInTheNewColours) {
  run({'C', 'N', 'Y', kKeyEnter, kKeyF1, kKeyEsc, kKeyF1, kKeyEsc, kKeyEsc});
  EXPECT_EQ(+settings.normalTextColor, 14);
  ASSERT_EQ(shots().size(), 2u);
  // The colour menu comes back at once in yellow, the bar where it was, and
  // "Current Colors" names the new colour in it.
  const Shot& colours = shots()[0];
  EXPECT_EQ(colours.category, 9);
  EXPECT_EQ(colours.bar(3, 27, 21, 50, kBar), "Normal Text Color");
  EXPECT_EQ(colours.text(5, 29, 4), "Bold");
  EXPECT_EQ(colours.attr(5, 30), 14);
  EXPECT_EQ(colours.text(4, 20, 6), "Yellow");
  EXPECT_EQ(colours.attr(4, 20), 14);
  // Back in the parameter menu: rebuilt in yellow, its panel too, the bar on
  // the colour item.
  const Shot& parameters = shots()[1];
  EXPECT_EQ(parameters.bar(3, 20, 22, 58, kBar), "Change Screen Colors");
  EXPECT_EQ(parameters.text(5, 24, 6), "Screen");
  EXPECT_EQ(parameters.attr(5, 25), 14);
  EXPECT_EQ(parameters.attr(5, 10), 14);
  EXPECT_EQ(parameters.attr(19, 2), 14);
}

TEST_F(ParameterMenuTest, FrameColourChangeRedrawsTheFrames) {
  // Dark Red is value 4.
  run({'C', 'G', kKeyHome, 'D', 'D', kKeyEnter, kKeyF1, kKeyEsc, kKeyF1, kKeyEsc, kKeyEsc});
  EXPECT_EQ(+settings.menuGraphicsColor, 4);
  ASSERT_EQ(shots().size(), 2u);
  for (int c : {0, 27, 51}) EXPECT_EQ(shots()[0].attr(3, c), 4) << c;
  for (int c : {0, 20}) EXPECT_EQ(shots()[1].attr(3, c), 4) << c;
}

// "Change Installed Printer" lists the library beside the program; the
// printer chosen is the panel's and the change is offered for saving.
TEST_F(ParameterMenuTest, InstalledPrinterComesFromTheLibrary) {
  run({'P', kKeyF1, kKeyDown, kKeyEnter, kKeyF1, kKeyEsc, kKeyF1, kKeyEsc});
  ASSERT_EQ(shots().size(), 3u);
  EXPECT_NE(shots()[0].rows[3].find(" Available Printers "), std::string::npos);
  EXPECT_EQ(shots()[0].category, 81);
  std::string name(settings.printer.name, strnlen(settings.printer.name, 25));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  EXPECT_NE(name, "Epson FX-85");
  EXPECT_EQ(panelValue(shots()[1], 16), rightAligned(name.substr(0, 17)));
  EXPECT_EQ(shots()[2].category, 89);
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// Saving into a copy of the program: the copy starts with the new values, and
// its -D finds plots by the new extension and writes binary DXF.
TEST_F(ParameterMenuTest, SavedCopyOfTheProgramStartsWithTheNewValues) {
  const std::string exe = tmp.file("kestrova");
  const std::vector<uint8_t> original = test::readFileBytes(KESTROVA_EXE);
  test::writeWholeFile(exe, std::string(original.begin(), original.end()), 0755);
  const std::vector<size_t> at = test::settingsMarkerOffsets(original);
  ASSERT_EQ(at.size(), 1u);

  script({'S', 'B', kKeyDown, kKeyEnter, 'P', kKeyEnd, kKeyEnter, kKeyEsc,  // 19200, buffer query
          'E', "hpg", kKeyEnter, 'M', 'y', kKeyEnter,                       // .HPG, binary
          'C', '3', 'D', 'D', kKeyEnter, kKeyEsc,                           // pen 3 dark red
          kKeyEsc, 'y', kKeyEnter});                                        // leave, Yes
  parameterMenu(exe);
  EXPECT_EQ(scriptLength(), 0u);
  EXPECT_EQ(lastErrorCode(), -1) << lastErrorText();

  const std::vector<uint8_t> saved = test::readFileBytes(exe);
  ASSERT_EQ(saved.size(), original.size());
  SettingsRecord r{};
  std::memcpy(&r, saved.data() + at[0], sizeof r);
  EXPECT_EQ(+r.baudRate, 19200);
  EXPECT_EQ(+r.plottingProtocol, 5);
  EXPECT_STREQ(r.plotExtension, ".HPG");
  EXPECT_EQ(+r.binaryDxf, 1);
  EXPECT_EQ(+r.penColor[3], 9);
  EXPECT_EQ(+r.markerPosition, static_cast<int32_t>(at[0]));

  test::writeWholeFile(tmp.file("part.hpg"), "IN;SP1;PU0,0;PD1000,0,1000,1000;PU;");
  int status = -1;
  const std::string cd = "cd " + test::shellQuote(tmp.path) + " && ";
  // The program as built looks for part.PLT and finds none.
  test::runShell(cd + test::shellQuote(KESTROVA_EXE) + " -D part </dev/null >/dev/null 2>&1",
                 &status);
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(test::fileExists(tmp.file("part.dxf")));
  const std::string out =
      test::runShell(cd + "./kestrova -D part </dev/null 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  const std::string dxf = test::readWholeFile(tmp.file("part.dxf"));
  EXPECT_EQ(dxf.substr(0, 22), std::string("AutoCAD Binary DXF\r\n\x1a\0", 22));
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// A program file whose record holds nonsense (every byte 0xFF: no NUL in the
// texts, NaN numbers, colours and indexes off every list): each menu and list
// still opens and shows what it can.
TEST_F(ParameterMenuTest, RecordOfNonsenseIsShownWithoutHarm) {
  for (unsigned char fill : {0xFF, 0x80, 0x7F}) {
    SCOPED_TRACE(static_cast<int>(fill));
    shots().clear();
    clearScript();
    std::memset(&settings, fill, sizeof settings);
    run({kKeyF1, 'S', kKeyF1, 'C', kKeyF1, kKeyEsc, 'P', kKeyF1, kKeyEsc, kKeyEsc, 'C', kKeyF1,
         '3', kKeyF1, kKeyEsc, kKeyEsc, 'T', kKeyF1, kKeyEsc, 'H', kKeyF1, kKeyEsc});
    EXPECT_EQ(shots().size(), 8u);
    EXPECT_EQ(scriptLength(), 0u);
  }
}

}  // namespace
}  // namespace kestrova
