#include "settings/communications_menu.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "core/settings_record.h"
#include "platform/ports/device_list.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "plotter/send_plot.h"
#include "plotter_simulator.h"
#include "settings_test_support.h"

namespace kestrova {
namespace {

using test::Key;
using test::script;
using test::Shot;
using test::shots;

constexpr int kBar = 0x30;

std::string panelValue(const Shot& s, int row) {
  return s.text(4 + row, 1, 17);
}
std::string rightAligned(const std::string& text) {
  return std::string(17 - text.size(), ' ') + text;
}

class CommunicationsMenuTest : public test::SettingsScreenTest {
 protected:
  void run(const std::vector<Key>& keys) {
    script(keys);
    communicationsMenu();
  }
};

TEST_F(CommunicationsMenuTest, MenuAndPanelAsBuilt) {
  run({kKeyF1});
  const Shot& s = onlyShot();
  EXPECT_EQ(s.category, 17);
  EXPECT_TRUE(s.boxAt(3, 20, 14, 58));
  EXPECT_TRUE(s.boxAt(3, 0, 14, 19));
  EXPECT_NE(s.rows[3].find(" Communications Menu "), std::string::npos);
  EXPECT_EQ(s.text(3, 1, 18), " Current Settings ");
  EXPECT_EQ(s.text(14, 31, 15), " ESC to Params ");
  EXPECT_EQ(s.bar(3, 20, 14, 58, kBar), "Plotter Communications Port");
  const char* const items[] = {"Plotter Communications Port", "Baud Rate", "Data Bits",
                               "Parity", "Stop Bits", "Plotter Timeout", "XON Character",
                               "XOFF Character", "Plotting Protocol to Use",
                               "Optimise Pen Travel"};
  const char* const values[] = {"COM1:", "9600", "7", "Even", "1", "10", "17", "19", "Xon/Xoff",
                                "No"};
  for (int row = 0; row < 10; ++row) {
    SCOPED_TRACE(items[row]);
    std::string item = items[row];
    item.resize(31, ' ');
    EXPECT_EQ(s.text(4 + row, 24, 31), item);
    EXPECT_EQ(panelValue(s, row), rightAligned(values[row]));
  }
  // The a of "Parity" and the F of "XOFF" are the highlighted letters.
  EXPECT_EQ(s.attr(7, 25), 11);
  EXPECT_EQ(s.attr(11, 26), 11);
}

TEST_F(CommunicationsMenuTest, PanelRowsOfValuesOutsideTheLists) {
  settings.plotterPort = 9;
  settings.parity = 2;
  settings.plottingProtocol = 7;
  settings.baudRate = 14400;
  settings.parity = 1;
  run({kKeyF1});
  const Shot& s = onlyShot();
  EXPECT_EQ(panelValue(s, 0), rightAligned(""));
  EXPECT_EQ(panelValue(s, 1), rightAligned("14400"));
  EXPECT_EQ(panelValue(s, 3), rightAligned(" Odd"));
  EXPECT_EQ(panelValue(s, 8), rightAligned(""));
}

TEST_F(CommunicationsMenuTest, ItemsStoreTheirValues) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::function<int()> field;
    int stored;
    bool changed;
  };
  const Case cases[] = {
      {"LPT2", {'C', kKeyEnd, kKeyEnter}, [] { return settings.plotterPort; }, 6, true},
      {"38400", {'B', kKeyEnd, kKeyEnter}, [] { return settings.baudRate; }, 38400, true},
      {"8 data bits", {'D', kKeyDown, kKeyEnter}, [] { return settings.dataBits; }, 8, true},
      {"no parity", {'A', kKeyHome, kKeyEnter}, [] { return settings.parity; }, 0, true},
      {"odd parity", {'A', 'O', kKeyEnter}, [] { return settings.parity; }, 1, true},
      {"two stop bits", {'S', kKeyUp, kKeyEnter}, [] { return settings.stopBits; }, 0, true},
      {"DCD High", {'P', kKeyEnd, kKeyUp, kKeyEnter}, [] { return settings.plottingProtocol; }, 4,
       true},
      {"Buffer Query", {'P', kKeyEnd, kKeyEnter}, [] { return settings.plottingProtocol; }, 5,
       true},
      {"Esc in a list", {'P', kKeyEnd, kKeyEsc}, [] { return settings.plottingProtocol; }, 1,
       false},
      {"timeout 45", {'T', "45", kKeyEnter}, [] { return settings.plotterTimeout; }, 45, true},
      {"pen travel one way", {'O', kKeyEnd, kKeyEnter}, [] { return int{penTravelSetting()}; },
       kPenTravelOneWay, true},
      {"pen travel as given", {'O', kKeyEnter}, [] { return int{penTravelSetting()}; },
       kPenTravelAsGiven, false},
      {"timeout 500", {'T', "500", kKeyEnter}, [] { return settings.plotterTimeout; }, 500, true},
      {"timeout 99999", {'T', "99999", kKeyEnter}, [] { return settings.plotterTimeout; }, 32000,
       true},
      {"timeout far beyond", {'T', "99999999999999999999999", kKeyEnter},
       [] { return settings.plotterTimeout; }, 32000, true},
      {"timeout empty", {'T', kKeyEnter}, [] { return settings.plotterTimeout; }, 10, false},
      {"timeout Esc", {'T', "45", kKeyEsc}, [] { return settings.plotterTimeout; }, 10, false},
      // A timeout of 0 or less would time every send out at once: refused.
      {"timeout not a number", {'T', "abc", kKeyEnter}, [] { return settings.plotterTimeout; }, 10,
       false},
      {"timeout 0", {'T', "0", kKeyEnter}, [] { return settings.plotterTimeout; }, 10, false},
      {"timeout -5", {'T', "-5", kKeyEnter}, [] { return settings.plotterTimeout; }, 10, false},
      {"timeout far below", {'T', "-99999999999999999999999", kKeyEnter},
       [] { return settings.plotterTimeout; }, 10, false},
      {"XON", {'X', "21", kKeyEnter}, [] { return settings.xonCharacter; }, 21, true},
      {"XOFF", {'F', "23", kKeyEnter}, [] { return settings.xoffCharacter; }, 23, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings = builtInDefaults();
    changesMade = false;
    run(c.keys);
    EXPECT_EQ(c.field(), c.stored);
    EXPECT_EQ(changesMade, c.changed);
    EXPECT_EQ(scriptLength(), 0u);
  }
}

TEST_F(CommunicationsMenuTest, ATimeoutOfZeroIsRefusedWithAWord) {
  run({'T', "0", kKeyEnter, kKeyF1, kKeyEsc});
  const Shot& s = onlyShot();
  std::string screen;
  for (const std::string& row : s.rows) screen += row + "\n";
  EXPECT_NE(screen.find(" Not Changed "), std::string::npos) << screen;
  EXPECT_NE(screen.find("The Plotter Timeout must be a number above 0."), std::string::npos) << screen;
  EXPECT_NE(screen.find("\"0\" reads as 0: it stays 10."), std::string::npos) << screen;
  EXPECT_EQ(+settings.plotterTimeout, 10);
  EXPECT_FALSE(changesMade);
}

TEST_F(CommunicationsMenuTest, ChosenValuesShowOnThePanel) {
  run({'C', kKeyEnd, kKeyEnter, 'P', kKeyEnd, kKeyEnter, kKeyF1});
  EXPECT_EQ(panelValue(onlyShot(), 0), rightAligned("LPT2:"));
  EXPECT_EQ(panelValue(onlyShot(), 8), rightAligned("Buffer Query"));
}

TEST_F(CommunicationsMenuTest, NumberEntryWindows) {
  struct Case {
    char item;
    int top;
    const char* prompt;
    int category;
  };
  const Case cases[] = {
      {'T', 10, "Enter new plotter timeout: ", 31},
      {'X', 11, "Enter new XON chracater: ", 32},
      {'F', 12, "Enter new XOFF chracater: ", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    shots().clear();
    run({c.item, kKeyF1});
    const Shot& s = onlyShot();
    EXPECT_TRUE(s.boxAt(c.top, 7, c.top + 2, 71));
    EXPECT_EQ(s.text(c.top + 1, 9, static_cast<int>(std::string(c.prompt).size())), c.prompt);
    EXPECT_EQ(s.category, c.category);
  }
}

// Beside the port list stands the device each name means here, from the
// environment or the usual device files.
TEST_F(CommunicationsMenuTest, PortListShowsTheDeviceOfEachName) {
  setenv("KESTROVA_COM1", "/dev/ttyUSB0", 1);
  unsetenv("KESTROVA_COM2");
  setenv("KESTROVA_LPT2", "/dev/usb/lp0", 1);
  // The system console on ttyS1 here.
  test::TempDir sys;
  test::writeWholeFile(sys.file("active"), "tty0 ttyS1\n");
  setDeviceTree({"/dev", sys.file("active")});
  run({'C', kKeyF1});
  setDeviceTree({});
  unsetenv("KESTROVA_COM1");
  unsetenv("KESTROVA_LPT2");
  const Shot& s = onlyShot();
  EXPECT_TRUE(s.boxAt(3, 33, 10, 58));
  EXPECT_TRUE(s.boxAt(3, 59, 10, 67));
  const char* const devices[] = {"/dev/ttyUSB0 (USB)", "/dev/ttyS1 (console)", "/dev/ttyS2",
                                 "/dev/ttyS3",   "/dev/lp0",   "/dev/usb/lp0"};
  const char* const names[] = {"COM1:", "COM2:", "COM3:", "COM4:", "LPT1:", "LPT2:"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(names[i]);
    const std::string row = s.rows[static_cast<size_t>(4 + i)];
    EXPECT_NE(row.substr(34, 24).find(devices[i]), std::string::npos) << row;
    EXPECT_NE(row.substr(60, 7).find(names[i]), std::string::npos) << row;
  }
  // The device of the entry under the bar stands out.
  EXPECT_EQ(s.attr(4, 55), 11);
  EXPECT_EQ(s.attr(5, 55), 3);
}

// A send goes to the port and under the protocol chosen here: the plotter on
// COM3 is asked for its free buffer space and gets the plot whole, while
// COM1, where nothing listens, is never opened.
TEST_F(CommunicationsMenuTest, SendUsesThePortAndProtocolChosen) {
  test::PlotterModel model;
  model.answersQuery = true;
  model.xonXoff = false;
  test::SimulatedPlotter plotter(model);
  ASSERT_TRUE(plotter.ok());
  setenv("KESTROVA_COM1", tmp.file("nothing-here").c_str(), 1);
  setenv("KESTROVA_COM3", plotter.slaveName().c_str(), 1);
  run({'C', kKeyDown, kKeyDown, kKeyEnter, 'B', kKeyEnd, kKeyEnter, 'D', '8', kKeyEnter, 'A',
       'N', kKeyEnter, 'P', kKeyEnd, kKeyEnter});
  EXPECT_EQ(+settings.plotterPort, 3);
  EXPECT_EQ(+settings.plottingProtocol, 5);

  const std::string plot = "IN;SP1;PA0,0;PD1000,0,1000,1000,0,1000,0,0;PU;SP0;";
  test::writeWholeFile(tmp.file("square.plt"), plot);
  const int sent = sendPlot(tmp.file("square.plt"), false, false);
  unsetenv("KESTROVA_COM1");
  unsetenv("KESTROVA_COM3");
  EXPECT_EQ(sent, 1) << lastErrorText();
  ASSERT_TRUE(plotter.waitForArrived(plot.size()));
  const std::vector<uint8_t> got = plotter.received();
  EXPECT_EQ(std::string(got.begin(), got.end()), plot);
  EXPECT_GE(plotter.queries(), 1u);
  EXPECT_EQ(plotter.overflows(), 0u);
}

}  // namespace
}  // namespace kestrova
