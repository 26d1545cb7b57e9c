#include "platform/ports/port_names.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kestrova {

bool isParallelPort(int port) {
  return port == kFirstParallelPort || port == kFirstParallelPort + 1;
}

std::string portName(int port) {
  if (port >= 1 && port < kFirstParallelPort) return "COM" + std::to_string(port);
  if (isParallelPort(port)) return "LPT" + std::to_string(port - kFirstParallelPort + 1);
  return "";
}

namespace {
std::string givenDevice[kLastPlotterPort + 1];
}  // namespace

void setPortDevice(int port, const std::string& device) {
  if (port >= 1 && port <= kLastPlotterPort) givenDevice[port] = device;
}

std::string portDeviceSource(int port) {
  const std::string name = portName(port);
  if (name.empty()) return "";
  if (!givenDevice[port].empty()) return "--port";
  const std::string variable = "KESTROVA_" + name;
  if (const char* value = std::getenv(variable.c_str()); value != nullptr && *value != '\0')
    return variable;
  return "";
}

std::string portDevice(int port) {
  const std::string name = portName(port);
  if (name.empty()) return "";
  if (!givenDevice[port].empty()) return givenDevice[port];
  const std::string variable = "KESTROVA_" + name;
  if (const char* value = std::getenv(variable.c_str()); value != nullptr && *value != '\0')
    return value;
  if (isParallelPort(port)) return "/dev/lp" + std::to_string(port - kFirstParallelPort);
  return "/dev/ttyS" + std::to_string(port - 1);
}

std::string accessHintFor(int error, const std::string& group, bool processHasGroup,
                          bool userListed) {
  if (error == ENOENT || error == ENXIO || error == ENODEV) return " (see kestrova --ports)";
  if ((error != EACCES && error != EPERM) || group.empty() || group == "root") return "";
  // With the group in hand the refusal is the device's own mode: nothing a
  // group membership changes.
  if (processHasGroup) return "";
  if (userListed) return " (log in again to join the " + group + " group)";
  return " (add yourself to the " + group + " group)";
}

std::string deviceAccessHint(const std::string& device, int error) {
  struct stat st;
  std::string group;
  bool processHasGroup = false, userListed = false;
  if ((error == EACCES || error == EPERM) && ::stat(device.c_str(), &st) == 0) {
    processHasGroup = getegid() == st.st_gid;
    const int count = getgroups(0, nullptr);
    if (count > 0) {
      std::vector<gid_t> groups(static_cast<size_t>(count));
      const int got = getgroups(count, groups.data());
      for (int i = 0; i < got; ++i) processHasGroup = processHasGroup || groups[i] == st.st_gid;
    }
    std::vector<char> buffer(16384);
    struct group entry, *found = nullptr;
    if (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
      group = found->gr_name;
      struct passwd user, *me = nullptr;
      std::vector<char> userBuffer(16384);
      if (getpwuid_r(geteuid(), &user, userBuffer.data(), userBuffer.size(), &me) == 0 && me) {
        userListed = me->pw_gid == st.st_gid;
        for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member)
          userListed = userListed || std::strcmp(*member, me->pw_name) == 0;
      }
    }
  }
  return accessHintFor(error, group, processHasGroup, userListed);
}

}  // namespace kestrova
