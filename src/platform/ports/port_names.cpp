#include "platform/ports/port_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kestrova {

bool isParallelPort(int port) {
  return port == kFirstParallelPort || port == kFirstParallelPort + 1;
}

std::string portName(int port) {
  if (port >= 1 && port < kFirstParallelPort) return "COM" + std::to_string(port);
  if (isParallelPort(port)) return "LPT" + std::to_string(port - kFirstParallelPort + 1);
  return "";
}

std::string portDevice(int port) {
  const std::string name = portName(port);
  if (name.empty()) return "";
  const std::string variable = "KESTROVA_" + name;
  if (const char* value = std::getenv(variable.c_str()); value != nullptr && *value != '\0')
    return value;
  if (isParallelPort(port)) return "/dev/lp" + std::to_string(port - kFirstParallelPort);
  return "/dev/ttyS" + std::to_string(port - 1);
}

std::string portListing() {
  std::string out;
  for (int port = 1; port <= kLastPlotterPort; ++port) {
    const std::string device = portDevice(port);
    std::string line = portName(port) + "  " + device;
    if (line.size() < 28) line.resize(28, ' ');
    // Opened without waiting and closed at once: nothing is sent.
    const int flags = (isParallelPort(port) ? O_WRONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(device.c_str(), flags);
    if (fd < 0) {
      line += std::string("  cannot be opened: ") + std::strerror(errno);
    } else {
      const bool tty = isatty(fd) != 0;
      ::close(fd);
      if (!isParallelPort(port) && !tty)
        line += "  opens, but is not a serial line";
      else
        line += "  can be opened";
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace kestrova
