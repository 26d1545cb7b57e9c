// Running the real program from a benchmark: spawned, waited for, timed
// from the spawn to the exit, with the peak resident memory of its process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace kestrova::bench {

inline double now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Outcome {
  int status = -1;  // exit status, -1 when it did not exit
  double seconds = 0;
  double peakMegabytes = 0;
};

// Runs argv to its end; without a terminal (output to /dev/null) or on a
// pseudo-terminal whose output is read and thrown away, as a terminal would.
inline Outcome runCommand(const std::vector<std::string>& args, bool terminal,
                   const std::vector<std::string>& extraEnvironment = {}) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envText(extraEnvironment);
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "TERM=", 5) != 0) envText.emplace_back(*e);
  envText.emplace_back(terminal ? "TERM=xterm" : "TERM=dumb");
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  Outcome outcome;
  const double start = now();
  pid_t pid = -1;
  int master = -1;
  if (terminal) {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  } else {
    // fork, not posix_spawn: a child that shares the benchmark's memory until
    // its exec (vfork) inherits the benchmark's peak as its own.
    pid = fork();
    if (pid == 0) {
      const int devNull = open("/dev/null", O_RDWR);
      dup2(devNull, 0);
      dup2(devNull, 1);
      dup2(devNull, 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  if (pid < 0) return outcome;
  if (master >= 0) {
    // Read what the program shows until it closes the terminal.
    char buffer[65536];
    for (;;) {
      struct pollfd p {
        master, POLLIN, 0
      };
      if (poll(&p, 1, 1000) < 0) break;
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
    }
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status))
    outcome.status = WEXITSTATUS(status);
  outcome.seconds = now() - start;
  if (master >= 0) close(master);
  outcome.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return outcome;
}

}  // namespace kestrova::bench
