#include "cups/device_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

#include "core/settings_record.h"
#include "cups/device_uri.h"
#include "platform/ports/port_names.h"

namespace kestrova {

namespace {

std::vector<std::string> namesIn(const std::string& directory, const std::string& prefix) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > prefix.size()) names.push_back(name);
  }
  closedir(dir);
  // ttyS2 before ttyS10.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return names;
}

std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return path;
  return buffer;
}

// A ttyS node with no UART behind it opens but reports the type "unknown";
// one that does not open is no port this user can plot to.
bool hasUart(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct serial_struct serial = {};
  const bool known = ioctl(fd, TIOCGSERIAL, &serial) == 0;
  ::close(fd);
  return known && serial.type != PORT_UNKNOWN;
}

}  // namespace

bool isParallelDevice(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.size() < 3 || name.compare(0, 2, "lp") != 0) return false;
  return name.find_first_not_of("0123456789", 2) == std::string::npos;
}

std::vector<PlotterDevice> findPlotterDevices(const std::string& deviceRoot) {
  std::vector<PlotterDevice> devices;
  std::set<std::string> seen;
  auto add = [&](const std::string& path, bool parallel, const std::string& info) {
    const std::string target = resolved(path);
    if (!seen.insert(target).second) return;
    seen.insert(path);
    devices.push_back({path, parallel, info});
  };
  const std::string byId = deviceRoot + "/serial/by-id";
  for (const std::string& name : namesIn(byId, ""))
    if (name != "." && name != "..") add(byId + "/" + name, false, "Plotter on serial adapter " + name);
  for (const char* prefix : {"ttyUSB", "ttyACM"})
    for (const std::string& name : namesIn(deviceRoot, prefix))
      add(deviceRoot + "/" + name, false, "Plotter on serial adapter " + name);
  for (const std::string& name : namesIn(deviceRoot, "ttyS")) {
    const std::string path = deviceRoot + "/" + name;
    if (hasUart(path)) add(path, false, "Plotter on serial port " + name);
  }
  for (const std::string& name : namesIn(deviceRoot, "lp"))
    if (isParallelDevice(name)) add(deviceRoot + "/" + name, true, "Plotter on parallel port " + name);
  for (const std::string& name : namesIn(deviceRoot + "/usb", "lp"))
    if (isParallelDevice(name))
      add(deviceRoot + "/usb/" + name, true, "Plotter on USB printer port " + name);
  // The program's own port names, when they are set: a user's COM1 is
  // offered under that name too.
  for (int port = 1; port <= kLastPlotterPort; ++port) {
    const std::string variable = "KESTROVA_" + portName(port);
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr || *value == '\0') continue;
    struct stat st;
    if (::stat(value, &st) != 0) continue;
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
  for (char c : device.info) info.push_back(c == '"' || c < ' ' ? '_' : c);
  return std::string(device.parallel ? "direct " : "serial ") + deviceUriFor(device.path, query) +
         " \"Unknown\" \"" + info + "\" \"\" \"\"";
}

}  // namespace kestrova
