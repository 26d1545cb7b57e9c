#include "platform/system/temp_output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/system/break_handler.h"
#include "platform/system/file_info.h"

namespace kestrova {

namespace {

// Twelve random letters and digits; the clock and a counter stand in when the
// kernel has no randomness to give, and O_EXCL catches any collision.
std::string uniqueTag() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static uint64_t counter = 0;
  uint8_t bytes[12];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t x = static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 20) ^
                 (static_cast<uint64_t>(getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ull);
    for (uint8_t& b : bytes) {
      x ^= x >> 33;
      x *= 0xFF51AFD7ED558CCDull;
      b = static_cast<uint8_t>(x >> 56);
    }
  }
  std::string tag;
  for (uint8_t b : bytes) tag.push_back(kAlphabet[b % (sizeof kAlphabet - 1)]);
  return tag;
}

std::string directoryPart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void forget(TempOutput& out) {
  unregisterBreakTempFile(out.breakSlot);
  out.breakSlot = -1;
  out.path.clear();
  out.target.clear();
}

}  // namespace

TempOutput::~TempOutput() {
  if (stream != nullptr || !path.empty()) discardTempOutput(*this);
}

bool openTempOutput(TempOutput& out, const std::string& target, mode_t mode) {
  if (out.stream != nullptr || !out.path.empty()) discardTempOutput(out);
  std::string finalName = systemPath(target);
  std::string directory = directoryPart(finalName);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = directory + ".KESTRV-" + uniqueTag() + ".T$$";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    out.stream = fdopen(fd, "wb");
    if (out.stream == nullptr) {
      int saved = errno;
      close(fd);
      unlink(path.c_str());
      errno = saved;
      return false;
    }
    out.path = path;
    out.target = finalName;
    out.breakSlot = registerBreakTempFile(path.c_str());
    return true;
  }
  errno = EEXIST;
  return false;
}

bool commitTempOutput(TempOutput& out) {
  if (out.stream == nullptr) return false;
  bool ok = fflush(out.stream) == 0 && ferror(out.stream) == 0;
  // The data must be on the disk before the name is: a crash after the rename
  // must not leave an empty target in place of the old one.
  ok = ok && fsync(fileno(out.stream)) == 0;
  ok = (fclose(out.stream) == 0) && ok;
  out.stream = nullptr;
  ok = ok && rename(out.path.c_str(), out.target.c_str()) == 0;
  if (!ok) {
    int saved = errno;
    unlink(out.path.c_str());
    errno = saved;
  }
  forget(out);
  return ok;
}

void discardTempOutput(TempOutput& out) {
  if (out.stream != nullptr) fclose(out.stream);
  out.stream = nullptr;
  if (!out.path.empty()) unlink(out.path.c_str());
  forget(out);
}

}  // namespace kestrova
