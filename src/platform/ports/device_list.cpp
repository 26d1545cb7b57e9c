/*
 * Finds serial and parallel device nodes by scanning the directories of a DeviceTree, and writes
 * the text of the port listing. Two names count as the same device when their real paths are
 * equal, so both the merging of duplicates and the matching of ports to devices go through
 * resolved(). findPortDevices works on the tree it is given, while deviceNote and portListing read
 * the shared one that setDeviceTree replaces. portListing first tries the device behind each port
 * name, then lists what the scan found and marks it with the ports that lead there.
 */
#include "platform/ports/device_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/ports/port_names.h"

namespace kestrova {

namespace {

DeviceTree tree;

// The names in `directory` that start with `prefix` and go on, ttyS2 before ttyS10.
std::vector<std::string> namesIn(const std::string& directory, const std::string& prefix) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > prefix.size())
      names.push_back(name);
  }
  closedir(dir);
  // Length before text gives numeric order for names that differ in their number alone. The by-id
  // names, read with an empty prefix, come out shortest first.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return names;
}

// Follows links to the real node. When realpath fails, as for a missing device, the path comes
// back unchanged, so callers can still compare it as text.
std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return path;
  return buffer;
}

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `prefix` is a length: "ttyS12" with 4 passes, "ttySAC0" fails at the 'A'. The size test is
// needed because a bare "ttyS" has no non-digit after the prefix either.
bool isNumbered(const std::string& name, size_t prefix) {
  return name.size() > prefix && name.find_first_not_of("0123456789", prefix) == std::string::npos;
}

// A ttyS node with no UART behind it opens but reports the type "unknown".
bool hasUart(const std::string& path) {
  // O_NOCTTY keeps the probe from gaining a controlling terminal. An open that fails for whatever
  // reason counts as no UART, which leaves the port out of the list.
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct serial_struct serial = {};
  const bool known = ioctl(fd, TIOCGSERIAL, &serial) == 0;
  ::close(fd);
  return known && serial.type != PORT_UNKNOWN;
}

// Splits the file at white space. If it cannot be read the set is empty and no device is marked as
// a console.
std::set<std::string> consoleNames(const DeviceTree& t) {
  std::set<std::string> names;
  std::ifstream in(t.consoles);
  for (std::string name; in >> name;) names.insert(name);
  return names;
}

bool isUsbName(const std::string& name) {
  return name.compare(0, 6, "ttyUSB") == 0 || name.compare(0, 6, "ttyACM") == 0;
}

}  // namespace

const DeviceTree& deviceTree() { return tree; }

void setDeviceTree(const DeviceTree& t) { tree = t; }

std::vector<FoundDevice> findPortDevices(const DeviceTree& t, bool parallel) {
  std::vector<FoundDevice> devices;
  std::set<std::string> seen;
  const std::set<std::string> consoles = consoleNames(t);
  // The first name to reach a node wins, so the order of the scans below is an order of
  // preference: once a by-id link has entered /dev/ttyUSB0, the later ttyUSB scan skips that node.
  auto add = [&](const std::string& path, DeviceKind kind) {
    const std::string node = resolved(path);
    if (!seen.insert(node).second) return;
    seen.insert(path);
    devices.push_back({path, node, kind, consoles.count(baseName(node)) != 0});
  };
  const std::string byId = t.devices + "/serial/by-id";
  for (const std::string& name : namesIn(byId, "")) add(byId + "/" + name, DeviceKind::kUsbAdapter);
  // Both prefixes are six characters long, which is the 6 given to isNumbered.
  for (const char* prefix : {"ttyUSB", "ttyACM"})
    for (const std::string& name : namesIn(t.devices, prefix))
      if (isNumbered(name, 6)) add(t.devices + "/" + name, DeviceKind::kUsbAdapter);
  for (const std::string& name : namesIn(t.devices, "ttyS")) {
    const std::string path = t.devices + "/" + name;
    // The name is tested first, so hasUart opens no node whose name merely begins with ttyS.
    if (isNumbered(name, 4) && hasUart(path)) add(path, DeviceKind::kSerialPort);
  }
  if (parallel) {
    for (const std::string& name : namesIn(t.devices, "lp"))
      if (isNumbered(name, 2)) add(t.devices + "/" + name, DeviceKind::kParallelPort);
    for (const std::string& name : namesIn(t.devices + "/usb", "lp"))
      if (isNumbered(name, 2)) add(t.devices + "/usb/" + name, DeviceKind::kUsbPrinterPort);
  }
  return devices;
}

// The console test comes first, so an adapter that carries the console is noted as "console". The
// by-id test looks at the name as given, which still recognises an adapter whose link no longer
// resolves.
std::string deviceNote(const std::string& device) {
  if (device.empty()) return "";
  const std::string node = resolved(device);
  if (consoleNames(tree).count(baseName(node)) != 0) return "console";
  if (isUsbName(baseName(node)) || device.find("/serial/by-id/") != std::string::npos)
    return "USB";
  return "";
}

std::string portListing(int plotterPort) {
  std::ostringstream out;
  for (int port = 1; port <= kLastPlotterPort; ++port) {
    const std::string device = portDevice(port);
    std::string line = portName(port) + "  " + device;
    // Pads short lines into a column: "COM1  /dev/ttyS0" has 16 characters and gets 12 spaces.
    // Longer lines are left whole.
    if (line.size() < 28) line.resize(28, ' ');
    // Opened without waiting and closed at once: nothing is sent.
    const int flags = (isParallelPort(port) ? O_WRONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(device.c_str(), flags);
    if (fd < 0) {
      // Kept at once, because the string work that follows may change errno.
      const int error = errno;
      line += std::string("  cannot be opened: ") + std::strerror(error);
      if (error == EACCES || error == EPERM) line += deviceAccessHint(device, error);
    } else {
      // Must be asked while the descriptor is still open. The answer counts for COM ports alone,
      // since a parallel port is no tty.
      const bool tty = isatty(fd) != 0;
      ::close(fd);
      if (!isParallelPort(port) && !tty)
        line += "  opens, but is not a serial line";
      else
        line += "  can be opened";
    }
    const std::string note = deviceNote(device);
    if (note == "console") line += "; the system console is on it";
    if (note == "USB") line += "; a USB adapter";
    out << line << "\n";
  }

  const std::vector<FoundDevice> found = findPortDevices(tree, false);
  out << "\n";
  if (found.empty()) {
    out << "No serial devices found (" << tree.devices
        << ": no serial/by-id, ttyUSB or ttyACM, no ttyS with a UART)\n";
    return out.str();
  }
  out << "Serial devices here (* the plotter port):\n";
  // Stays empty when the setting names no port, and then matches no device. An LPT port gets no
  // star either, because the scan above left parallel ports out.
  const std::string plotterNode =
      portName(plotterPort).empty() ? "" : resolved(portDevice(plotterPort));
  for (const FoundDevice& d : found) {
    std::string line = (d.node == plotterNode ? "* " : "  ") + d.path + "  ";
    if (d.kind == DeviceKind::kUsbAdapter)
      line += d.path != d.node ? "USB adapter on " + baseName(d.node) : "USB adapter";
    else
      line += "serial port";
    if (d.console) line += ", the system console";
    // Several COM names can be set to one device, so the loop goes on after a match and appends
    // each of them.
    for (int port = 1; port < kFirstParallelPort; ++port)
      if (resolved(portDevice(port)) == d.node) line += ", " + portName(port);
    // Asks for the permissions without opening the device.
    if (::access(d.node.c_str(), R_OK | W_OK) != 0) {
      const int error = errno;
      line += std::string(", cannot be opened: ") + std::strerror(error);
      if (error == EACCES || error == EPERM) line += deviceAccessHint(d.node, error);
    }
    out << line << "\n";
  }
  return out.str();
}

}  // namespace kestrova
