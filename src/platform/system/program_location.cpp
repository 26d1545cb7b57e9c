#include "platform/system/program_location.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/system/file_info.h"

namespace kestrova {

namespace {

std::string readProgramLink() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  std::string path(buffer, static_cast<size_t>(n));
  // A program file replaced while running shows as "PATH (deleted)"; the new
  // file under the old name is the one that counts.
  constexpr char kDeleted[] = " (deleted)";
  constexpr size_t kDeletedLength = sizeof kDeleted - 1;
  if (path.size() > kDeletedLength &&
      path.compare(path.size() - kDeletedLength, kDeletedLength, kDeleted) == 0 &&
      !fileExists(path)) {
    path.resize(path.size() - kDeletedLength);
  }
  return path;
}

}  // namespace

const std::string& programFilePath() {
  static const std::string path = readProgramLink();
  return path;
}

std::string programDirectory() {
  const std::string& path = programFilePath();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

std::string dataFilePath(const char* name) {
  return programDirectory() + name;
}

std::string currentDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return std::string();
  std::string dir(buffer);
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir;
}

std::string userConfigDirectory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/kestrova/";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/kestrova/";
  return "";
}

std::string userOrDataFilePath(const char* name) {
  const std::string directory = userConfigDirectory();
  if (!directory.empty() && isRegularFile(directory + name)) return directory + name;
  return dataFilePath(name);
}

}  // namespace kestrova
