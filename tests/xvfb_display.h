// A private X server for the window tests and benchmarks (shared by
// tests/test_support.h and bench/), with no other test helpers attached.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kestrova::test {

// A private X server (Xvfb) on a display number it picks itself, for the
// window tests; killed when the object goes. `display` is ":N", or empty when
// Xvfb is not installed or did not come up (the test then skips).
class XvfbDisplay {
 public:
  XvfbDisplay() {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      FILE* devnull = std::fopen("/dev/null", "w");
      if (devnull != nullptr) {
        dup2(fileno(devnull), 1);
        dup2(fileno(devnull), 2);
      }
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display number once it listens.
    std::string number;
    for (int waited = 0; waited < 30000 && pid_ > 0;) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 250) <= 0) {
        waited += 250;
        continue;
      }
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) display = ":" + number;
  }
  ~XvfbDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  std::string display;

 private:
  pid_t pid_ = -1;
};


}  // namespace kestrova::test
