/*
 * Finds the devices a plotter can be attached to and words each one as a line for CUPS.
 * findPlotterDevices takes what the ports layer reports first and the paths in the KESTROVA_
 * environment variables second; a device already met is dropped, so the earlier name is the one
 * offered. deviceListingLine then formats one entry, with deviceUriFor building its URI and the
 * shared settings supplying the serial speed and protocol.
 */
#include "cups/device_listing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "core/settings_record.h"
#include "cups/device_uri.h"
#include "platform/ports/device_list.h"
#include "platform/ports/port_names.h"

namespace kestrova {

namespace {

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool isParallelDevice(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // At least one digit must follow "lp": lp0 passes, while lp and lpx do not.
  if (name.size() < 3 || name.compare(0, 2, "lp") != 0) return false;
  return name.find_first_not_of("0123456789", 2) == std::string::npos;
}

std::vector<PlotterDevice> findPlotterDevices(const std::string& deviceRoot) {
  std::vector<PlotterDevice> devices;
  // Each device once, however many names lead to it.
  std::set<std::pair<dev_t, ino_t>> seen;
  auto add = [&](const std::string& path, bool parallel, const std::string& info) {
    struct stat st;
    // stat follows links, so a by-id link and the ttyUSB0 behind it give the same device and inode
    // pair, and whichever is added second is dropped.
    if (::stat(path.c_str(), &st) == 0 && !seen.insert({st.st_dev, st.st_ino}).second) return;
    devices.push_back({path, parallel, info});
  };
  // The ports layer finds them, as "kestrova --ports" lists them.
  DeviceTree tree;
  tree.devices = deviceRoot;
  for (const FoundDevice& d : findPortDevices(tree, true)) {
    const std::string name = baseName(d.path);
    switch (d.kind) {
      case DeviceKind::kUsbAdapter:
        add(d.path, false, "Plotter on serial adapter " + name);
        break;
      case DeviceKind::kSerialPort:
        add(d.path, false, "Plotter on serial port " + name);
        break;
      case DeviceKind::kParallelPort:
        add(d.path, true, "Plotter on parallel port " + name);
        break;
      case DeviceKind::kUsbPrinterPort:
        add(d.path, true, "Plotter on USB printer port " + name);
        break;
    }
  }
  // The program's own port names, when they are set: a user's COM1 is
  // offered under that name too.
  for (int port = 1; port <= kLastPlotterPort; ++port) {
    const std::string variable = "KESTROVA_" + portName(port);
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr || *value == '\0') continue;
    if (::access(value, F_OK) != 0) continue;
    // The kind follows from the port number here, not from the path the variable holds.
    add(value, isParallelPort(port), "Plotter on " + portName(port) + " (" + value + ")");
  }
  return devices;
}

std::string deviceListingLine(const PlotterDevice& device) {
  std::string query;
  if (!device.parallel) {
    query = "baud=" + std::to_string(settings.baudRate) + "&protocol=" +
            protocolUriName(settings.plottingProtocol);
  }
  std::string info;
  // A quote would end the field early and a line break would end the line, so these become '_'.
  for (char c : device.info) info.push_back(c == '"' || c < ' ' ? '_' : c);
  return std::string(device.parallel ? "direct " : "serial ") + deviceUriFor(device.path, query) +
         " \"Unknown\" \"" + info + "\" \"\" \"\"";
}

}  // namespace kestrova
