#include "settings/communications_menu.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/ports/device_list.h"
#include "platform/ports/port_names.h"
#include "platform/textwin/text_menu.h"
#include "platform/textwin/text_window.h"
#include "settings/settings_dialogs.h"
#include "ui/pick_list.h"

namespace kestrova {

namespace {

constexpr int kMenuTop = 3, kMenuLeft = 20, kMenuBottom = 14, kMenuRight = 58;
constexpr int kItemColumn = 3, kBarWidth = 31;
constexpr int kNoteColumn = 11;
constexpr int kNumberLength = 40;
constexpr int kLongestTimeout = 32000;

enum Row {
  kPortRow,
  kBaudRow,
  kDataBitsRow,
  kParityRow,
  kStopBitsRow,
  kTimeoutRow,
  kXonRow,
  kXoffRow,
  kProtocolRow,
  kPenTravelRow,
};

// The port list and, to its left while it is open, the device of each name.
constexpr int kPortTop = 3, kPortLeft = 59, kPortBottom = 10, kPortRight = 67;
constexpr int kDeviceLeft = 33, kDeviceRight = 58;

const char* const kPortNames[] = {"COM1:", "COM2:", "COM3:", "COM4:", "LPT1:", "LPT2:"};
const std::vector<int> kPortValues = {1, 2, 3, 4, 5, 6};
const std::vector<int> kBaudRates = {300, 1200, 2400, 9600, 19200, 38400};
const char* const kProtocolNames[] = {"Blind Send", "Xon/Xoff", "CTS High",
                                      "DSR High",   "DCD High", "Buffer Query"};

WindowId panel = kNoWindow;

int protocolCount() { return bufferQueryOffered() ? 6 : 5; }

std::string portName(int value) {
  return value >= 1 && value <= 6 ? kPortNames[value - 1] : "";
}


void drawPanel() {
  if (!windowOpen(panel)) return;
  clearWindow(panel);
  writePanelValue(panel, kPortRow, portName(settings.plotterPort));
  writePanelValue(panel, kBaudRow, std::to_string(settings.baudRate));
  writePanelValue(panel, kDataBitsRow, std::to_string(settings.dataBits));
  writePanelValue(panel, kParityRow,
                  settings.parity == 0   ? "None"
                  : settings.parity == 1 ? " Odd"
                  : settings.parity == 3 ? "Even"
                                         : "");
  writePanelValue(panel, kStopBitsRow, std::to_string(settings.stopBits));
  writePanelValue(panel, kTimeoutRow, std::to_string(settings.plotterTimeout));
  writePanelValue(panel, kXonRow, std::to_string(settings.xonCharacter));
  writePanelValue(panel, kXoffRow, std::to_string(settings.xoffCharacter));
  const int protocol = settings.plottingProtocol;
  writePanelValue(panel, kProtocolRow,
                  protocol >= 0 && protocol < protocolCount() ? kProtocolNames[protocol] : "");
  const PenTravel travel = penTravelSetting();
  writePanelValue(panel, kPenTravelRow,
                  travel == kPenTravelOptimised ? "Yes"
                  : travel == kPenTravelOneWay  ? "One way"
                                                : "No");
}

void runItem(int helpCategory, const std::function<bool()>& dialog) {
  pushHelpCategory(helpCategory);
  const bool changed = dialog();
  popHelpCategory();
  if (changed) changesMade = true;
  drawPanel();
}

// A list whose entries store `values`; the bar starts on the entry of the
// current value, else on the first.
template <typename T>
bool chooseValue(RecordField<T> field, int top, int left, int bottom, int right,
                 const std::vector<std::string>& names, const std::vector<int>& values,
                 const PickMove& onMove = {}) {
  int initial = 0;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i] == field.get()) initial = static_cast<int>(i);
  const int chosen = chooseFrom(top, left, bottom, right, names, initial, onMove);
  if (chosen < 0 || values[static_cast<std::size_t>(chosen)] == field.get()) return false;
  field.set(static_cast<T>(values[static_cast<std::size_t>(chosen)]));
  return true;
}

bool choosePort() {
  // Each entry's device stands on the entry's own row; the one under the bar
  // in the bold colour.
  const WindowId devices = openWindow(kPortTop, kDeviceLeft, kPortBottom, kDeviceRight);
  if (devices != kNoWindow) setWindowTitle(devices, " Device ", settings.boldTextColor & 0xFF);
  const int width = kDeviceRight - kDeviceLeft - 1;
  const auto show = [&](int current) {
    if (devices == kNoWindow) return;
    for (int i = 0; i < 6; ++i) {
      // Which device is the console and which a USB adapter, after its name.
      const std::string note = deviceNote(portDevice(i + 1));
      const std::string tag = note.empty() ? "" : " (" + note + ")";
      const std::string device =
          cellText(cutToWidth(portDevice(i + 1), width - 1 - static_cast<int>(tag.size()))) + tag;
      writeChars(devices, i, 0, ' ', width);
      writeText(devices, i, width - 1 - static_cast<int>(device.size()), device,
                i == current ? settings.boldTextColor & 0xFF : kWindowAttr);
    }
  };
  std::vector<std::string> names(std::begin(kPortNames), std::end(kPortNames));
  const bool changed = chooseValue(KESTROVA_FIELD(plotterPort), kPortTop, kPortLeft, kPortBottom,
                                   kPortRight, names, kPortValues, show);
  closeWindow(devices);
  return changed;
}

// A whole number typed into the entry on `top`, held at `highest` and within
// the field's range.
bool enterWhole(RecordField<int16_t> field, int top, const char* prompt, long long highest,
                const char* positiveName = nullptr) {
  std::string typed;
  if (!enterLine(top, prompt, kNumberLength, typed)) return false;
  long long value = readInteger(typed);
  // A count that must be above 0 (a timeout of 0 would time every send out
  // at once) is refused with a word, as the scale factors are.
  if (positiveName != nullptr && value <= 0) {
    showNotice(" Not Changed ", std::string("The ") + positiveName +
                                    " must be a number above 0.\n\"" +
                                    cutToWidth(trimBlanks(typed), 16) + "\" reads as " +
                                    std::to_string(value) + ": it stays " +
                                    std::to_string(field.get()) + ".");
    return false;
  }
  if (value > highest) value = highest;
  if (value < INT16_MIN) value = INT16_MIN;
  if (value == field.get()) return false;
  field.set(static_cast<int16_t>(value));
  return true;
}

std::vector<MenuItem> communicationsItems() {
  auto item = [](int row, const char* text, char key, int help, std::function<void()> action) {
    return menuItem(row, kItemColumn, text, key, help, std::move(action));
  };
  std::vector<MenuItem> items;
  items.push_back(item(kPortRow, "Plotter Communications Port", 'C', 17,
                       [] { runItem(17, choosePort); }));
  items.push_back(item(kBaudRow, "Baud Rate", 'B', 18, [] {
    runItem(18, [] {
      return chooseValue(KESTROVA_FIELD(baudRate), 4, 59, 11, 66,
                         {"300", "1200", "2400", "9600", "19200", "38400"}, kBaudRates);
    });
  }));
  items.push_back(item(kDataBitsRow, "Data Bits", 'D', 19, [] {
    runItem(19, [] { return chooseValue(KESTROVA_FIELD(dataBits), 5, 59, 8, 63, {"7", "8"}, {7, 8}); });
  }));
  items.push_back(item(kParityRow, "Parity", 'A', 20, [] {
    runItem(20, [] {
      return chooseValue(KESTROVA_FIELD(parity), 6, 59, 10, 66, {"None", "Odd", "Even"}, {0, 1, 3});
    });
  }));
  items.push_back(item(kStopBitsRow, "Stop Bits", 'S', 21, [] {
    runItem(21, [] { return chooseValue(KESTROVA_FIELD(stopBits), 7, 59, 10, 63, {"0", "1"}, {0, 1}); });
  }));
  items.push_back(item(kTimeoutRow, "Plotter Timeout", 'T', 31, [] {
    runItem(31, [] {
      return enterWhole(KESTROVA_FIELD(plotterTimeout), 10, "Enter new plotter timeout: ",
                        kLongestTimeout, "Plotter Timeout");
    });
  }));
  items.push_back(item(kXonRow, "XON Character", 'X', 32, [] {
    runItem(32, [] {
      return enterWhole(KESTROVA_FIELD(xonCharacter), 11, "Enter new XON chracater: ", INT16_MAX);
    });
  }));
  items.push_back(item(kXoffRow, "XOFF Character", 'F', 32, [] {
    runItem(32, [] {
      return enterWhole(KESTROVA_FIELD(xoffCharacter), 12, "Enter new XOFF chracater: ", INT16_MAX);
    });
  }));
  items.push_back(item(kProtocolRow, "Plotting Protocol to Use", 'P', 33, [] {
    runItem(33, [] {
      const int count = protocolCount();
      std::vector<std::string> names(kProtocolNames, kProtocolNames + count);
      std::vector<int> values;
      for (int i = 0; i < count; ++i) values.push_back(i);
      // One row more when the list has a sixth protocol, so all stand in view.
      return chooseValue(KESTROVA_FIELD(plottingProtocol), 11, 59, 11 + count + 1, 72, names, values);
    });
  }));
  // Send plot and continuous plotting send the plot with its strokes
  // reordered; "One way" draws each stroke from the end the plot starts it at.
  items.push_back(item(kPenTravelRow, "Optimise Pen Travel", 'O', 33, [] {
    runItem(33, [] {
      const int was = penTravelSetting();
      const int chosen = chooseFrom(12, 59, 16, 69, {"No", "Yes", "One way"}, was);
      if (chosen < 0 || chosen == was) return false;
      setPenTravelSetting(static_cast<PenTravel>(chosen));
      return true;
    });
  }));
  return items;
}

}  // namespace

// The port output asks an HP-GL plotter for its free buffer space under the
// protocol value 5.
bool bufferQueryOffered() {
  return true;
}

void communicationsMenu() {
  Menu menu;
  menu.window = openMenuWindow(kMenuTop, kMenuLeft, kMenuBottom, kMenuRight,
                               " Communications Menu ", " ESC to Params ", kNoteColumn);
  if (menu.window == kNoWindow) return;
  panel = openSettingsPanel(kMenuTop, kMenuBottom);
  menu.items = communicationsItems();
  menu.barWidth = kBarWidth;
  drawPanel();
  runMenu(menu);
  closeWindow(panel);
  panel = kNoWindow;
  closeWindow(menu.window);
}

}  // namespace kestrova
