#include "platform/ports/port_names.h"

#include <cstdlib>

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

}  // namespace kestrova
