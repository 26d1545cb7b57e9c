// The build-time compilers' one way of writing their output: through a
// temporary file beside the target, renamed into place only when every byte
// is written, so a failed run never leaves a half-written file behind.
#pragma once

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kestrova::tools {

// True when `path` now holds the `size` bytes at `data` (mode 0644); false,
// with the reason on standard error, when it could not be written.
inline bool writeAtomically(const std::string& path, const void* data, size_t size) {
  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot create a temporary file: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == size;
  ok = fchmod(fd, 0644) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (ok) ok = std::rename(name.data(), path.c_str()) == 0;
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write: %s\n", path.c_str(), std::strerror(errno));
    unlink(name.data());
  }
  return ok;
}

}  // namespace kestrova::tools
