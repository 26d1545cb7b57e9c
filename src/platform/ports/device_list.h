// The serial and parallel devices this machine has, as Linux names them: USB
// serial adapters by their stable /dev/serial/by-id/ names (and ttyUSB, ttyACM
// nodes that have none), serial ports with a UART behind them, parallel
// ports; which of them carries the system console; and the listing of
// "kestrova --ports". The device directory can be pointed elsewhere for tests.
#pragma once

#include <string>
#include <vector>

namespace kestrova {

// Where the devices are looked for.
struct DeviceTree {
  std::string devices = "/dev";
  // The kernel's list of active consoles ("tty0 ttyS0").
  std::string consoles = "/sys/class/tty/console/active";
  // The kernel's character devices by number ("4:64"), each with its driver.
  std::string characterDevices = "/sys/dev/char";
};
// The tree the listing, the notes and the menus use (the system's, unless a
// test set another).
const DeviceTree& deviceTree();
void setDeviceTree(const DeviceTree& tree);

enum class DeviceKind { kUsbAdapter, kSerialPort, kParallelPort, kUsbPrinterPort };

struct FoundDevice {
  std::string path;  // the name to use: /dev/serial/by-id/... for an adapter that has one
  std::string node;  // the device node it stands for (/dev/ttyUSB0), its real path
  DeviceKind kind = DeviceKind::kSerialPort;
  bool console = false;  // the system console is on it
};

// The devices of `tree`, each once (a by-id name hides the node it points
// at), in the order: by-id names, ttyUSB and ttyACM nodes, ttyS ports that
// answer as a UART, then (with `parallel`) lp and usb/lp ports.
std::vector<FoundDevice> findPortDevices(const DeviceTree& tree, bool parallel);

// What a device is, for the menus: "console" when the system console is on
// it, "USB" for a USB serial adapter, "" otherwise (deviceTree()).
std::string deviceNote(const std::string& device);

// "kestrova --ports": one line per port name with its device and whether this
// user can open it (and what to do when not), then the serial devices there
// are, marked with the port names that point at them, the one `plotterPort`
// (the setting) uses, the console and the USB adapters.
std::string portListing(int plotterPort);

}  // namespace kestrova
