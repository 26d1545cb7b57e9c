#include "platform/system/temp_output.h"

#include <fcntl.h>
#include <stdio.h>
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

bool unnamedAllowed = true;

// A unique hidden name in `directory` for a temporary file.
std::string temporaryName(const std::string& directory) {
  return directory + ".KESTRV-" + uniqueTag() + ".T$$";
}

// An unnamed file in `directory`: nothing of it stays on the disk if the
// program dies before it has a name, however it dies. -1 where the file
// system (or the kernel) has no such files.
int openUnnamed(const std::string& directory, mode_t mode) {
#ifdef O_TMPFILE
  if (!unnamedAllowed) return -1;
  return open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#else
  (void)directory;
  (void)mode;
  return -1;
#endif
}

// Gives the open unnamed file `fd` a unique hidden name beside the target,
// registered with the break handler; false (errno set) when it cannot.
bool nameUnnamed(TempOutput& out, int fd) {
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  const std::string directory = directoryPart(out.target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = temporaryName(directory);
    if (linkat(AT_FDCWD, procPath, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    out.path = path;
    out.breakSlot = registerBreakTempFile(path.c_str());
    return true;
  }
  errno = EEXIST;
  return false;
}

void forget(TempOutput& out) {
  unregisterBreakTempFile(out.breakSlot);
  out.breakSlot = -1;
  out.path.clear();
  out.target.clear();
  out.unnamed = false;
}

}  // namespace

TempOutput::~TempOutput() {
  if (stream != nullptr || !path.empty()) discardTempOutput(*this);
}

bool openTempOutput(TempOutput& out, const std::string& target, mode_t mode) {
  if (out.stream != nullptr || !out.path.empty()) discardTempOutput(out);
  std::string finalName = systemPath(target);
  std::string directory = directoryPart(finalName);
  const int unnamedFd = openUnnamed(directory, mode);
  if (unnamedFd >= 0) {
    out.stream = fdopen(unnamedFd, "wb");
    if (out.stream == nullptr) {
      int saved = errno;
      close(unnamedFd);
      errno = saved;
      return false;
    }
    out.target = finalName;
    out.unnamed = true;
    return true;
  }
  // Elsewhere a named file, which the break handler removes.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = temporaryName(directory);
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
  // An unnamed file takes a unique name only now, complete and synced, and
  // then the target's name like a named one.
  if (ok && out.unnamed) ok = nameUnnamed(out, fileno(out.stream));
  ok = (fclose(out.stream) == 0) && ok;
  out.stream = nullptr;
  ok = ok && rename(out.path.c_str(), out.target.c_str()) == 0;
  if (!ok && !out.path.empty()) {
    int saved = errno;
    unlink(out.path.c_str());
    errno = saved;
  }
  forget(out);
  return ok;
}

void allowUnnamedTempOutput(bool allowed) {
  unnamedAllowed = allowed;
}

void discardTempOutput(TempOutput& out) {
  if (out.stream != nullptr) fclose(out.stream);
  out.stream = nullptr;
  if (!out.path.empty()) unlink(out.path.c_str());
  forget(out);
}

}  // namespace kestrova
