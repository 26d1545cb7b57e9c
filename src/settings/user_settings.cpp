#include "settings/user_settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/system/program_location.h"
#include "platform/system/temp_output.h"

namespace kestrova {

namespace {

bool inForce = false;

// Makes `directory` (ending in '/') and those above it that are missing,
// readable by the user alone: the settings name the user's ports and files.
bool makeDirectories(const std::string& directory) {
  for (std::size_t at = 1; at < directory.size(); ++at) {
    if (directory[at] != '/') continue;
    const std::string part = directory.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string userSettingsPath() {
  const std::string directory = userConfigDirectory();
  return directory.empty() ? "" : directory + "settings";
}

int readUserSettings(SettingsRecord& record, std::string& problem, const std::string& path) {
  const std::string file = path.empty() ? userSettingsPath() : path;
  problem.clear();
  if (file.empty()) return kUserSettingsAbsent;
  FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) return kUserSettingsAbsent;
    problem = std::strerror(errno);
    return kUserSettingsDamaged;
  }
  // One byte more than a record: a longer file is not one.
  char bytes[sizeof(SettingsRecord) + 1];
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, in);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  const std::size_t markerLength = std::strlen(record.marker) + 1;
  if (failed) {
    problem = "it cannot be read";
  } else if (got != sizeof(SettingsRecord)) {
    problem = got > sizeof(SettingsRecord) ? "it is longer than a settings record"
                                           : "it holds " + std::to_string(got) + " of the " +
                                                 std::to_string(sizeof(SettingsRecord)) +
                                                 " bytes of a settings record";
  } else if (std::memcmp(bytes, record.marker, markerLength) != 0) {
    problem = "it does not begin as a settings record";
  }
  if (!problem.empty()) return kUserSettingsDamaged;
  std::memcpy(&record, bytes, sizeof(SettingsRecord));
  return kUserSettingsRead;
}

bool writeUserSettings(const SettingsRecord& record, std::string& reason, const std::string& path) {
  const std::string file = path.empty() ? userSettingsPath() : path;
  if (file.empty()) {
    reason = "neither XDG_CONFIG_HOME nor HOME names a directory";
    return false;
  }
  const std::string directory = file.substr(0, file.rfind('/') + 1);
  if (!makeDirectories(directory)) {
    reason = directory + ": " + std::strerror(errno);
    return false;
  }
  TempOutput out;
  if (!openTempOutput(out, file, 0600)) {
    reason = file + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(&record, sizeof record, 1, out.stream) == 1;
  if (!written) {
    reason = file + ": " + std::strerror(errno);
    discardTempOutput(out);
    return false;
  }
  if (!commitTempOutput(out)) {
    reason = file + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool userSettingsInForce() { return inForce; }
void setUserSettingsInForce(bool value) { inForce = value; }

}  // namespace kestrova
