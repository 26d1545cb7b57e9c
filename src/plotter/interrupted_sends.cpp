/*
 * Keeps a small text file with one line per plot: bytes reached, file size, modification time in
 * nanoseconds, absolute path. Recording, forgetting and finding each read that file afresh, so
 * nothing is remembered in memory between calls, and a change writes the whole list back. Size and
 * time are taken when the record is made and compared again on lookup. Failures are silent:
 * without a usable path or a writable file, no record is kept or found.
 */
#include "plotter/interrupted_sends.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/system/file_info.h"

namespace kestrova {

namespace {

constexpr size_t kMaxRecords = 100;

struct Record {
  int64_t reached = 0;
  int64_t size = 0;
  int64_t mtime = 0;
  std::string path;
};

// realpath needs an existing file, so a missing plot gives "". Links and relative spellings of one
// plot resolve to the same key.
std::string absolutePath(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(systemPath(path).c_str(), buffer) == nullptr) return "";
  return buffer;
}

bool fileIdentity(const std::string& absolute, int64_t& size, int64_t& mtime) {
  struct stat st;
  if (::stat(absolute.c_str(), &st) != 0) return false;
  size = st.st_size;
  // Nanoseconds tell apart two writes within one second: 3 s and 5 ns become 3000000005.
  mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return true;
}

std::vector<Record> readRecords() {
  std::vector<Record> records;
  const std::string file = interruptedSendsPath();
  if (file.empty()) return records;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line) && records.size() < kMaxRecords) {
    std::istringstream fields(line);
    Record r;
    // A line without three leading numbers is skipped; the lines after it are still read.
    if (!(fields >> r.reached >> r.size >> r.mtime)) continue;
    // Drops the one separating space, so that the path keeps its own spaces: "12 500 9 /tmp/a b"
    // gives "/tmp/a b".
    fields.get();
    std::getline(fields, r.path);
    if (!r.path.empty() && r.path[0] == '/') records.push_back(r);
  }
  return records;
}

// The whole file replaced at once, through a temporary file beside it.
void writeRecords(const std::vector<Record>& records) {
  const std::string file = interruptedSendsPath();
  if (file.empty()) return;
  const size_t slash = file.rfind('/');
  const std::string directory = file.substr(0, slash);
  // The state directory and its parents, as far as they are missing.
  for (size_t at = 1; at <= directory.size(); ++at)
    if (at == directory.size() || directory[at] == '/') ::mkdir(directory.substr(0, at).c_str(), 0700);
  // Being in the same directory, the temporary file can be renamed over the old one in a single
  // step.
  std::string temporary = file + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return;
  std::string text;
  for (const Record& r : records)
    text += std::to_string(r.reached) + " " + std::to_string(r.size) + " " + std::to_string(r.mtime) + " " +
            r.path + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  // After a short write or a failed rename the earlier records stay as they were.
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) ::unlink(temporary.c_str());
}

}  // namespace

std::string interruptedSendsPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/kestrova/interrupted-sends";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/kestrova/interrupted-sends";
  return "";
}

void recordInterruptedSend(const std::string& path, int64_t reached) {
  Record r;
  r.path = absolutePath(path);
  // A newline in the path would split the record over two lines.
  if (r.path.empty() || r.path.find('\n') != std::string::npos || !fileIdentity(r.path, r.size, r.mtime))
    return;
  r.reached = reached < 0 ? 0 : reached;
  std::vector<Record> records;
  // Leaving out the plot's old record and appending the new one keeps the list oldest first, which
  // the erase below relies on.
  for (const Record& old : readRecords())
    if (old.path != r.path) records.push_back(old);
  // The oldest go first when there are many.
  if (records.size() >= kMaxRecords) records.erase(records.begin());
  records.push_back(r);
  writeRecords(records);
}

void forgetInterruptedSend(const std::string& path) {
  const std::string absolute = absolutePath(path);
  if (absolute.empty()) return;
  std::vector<Record> records = readRecords();
  const size_t before = records.size();
  std::erase_if(records, [&](const Record& r) { return r.path == absolute; });
  // The plot must still exist under this name, or its record is not found and stays.
  if (records.size() != before) writeRecords(records);
}

bool findInterruptedSend(const std::string& path, int64_t& reached) {
  const std::string absolute = absolutePath(path);
  int64_t size = 0, mtime = 0;
  if (absolute.empty() || !fileIdentity(absolute, size, mtime)) return false;
  for (const Record& r : readRecords()) {
    if (r.path == absolute && r.size == size && r.mtime == mtime && r.reached <= size) {
      reached = r.reached;
      return true;
    }
  }
  return false;
}

}  // namespace kestrova
