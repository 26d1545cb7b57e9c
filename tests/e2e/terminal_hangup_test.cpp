// The whole program on a terminal that goes away under it without a SIGHUP
// reaching it (the signal blocked, or a terminal that is not the controlling
// one, as after setsid): it must end as a hang-up ends it, at once, and not
// spin on a terminal that answers every read with nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace kestrova::e2e {
namespace {

// Processor time of process `pid` so far, in clock ticks (user + system).
long processorTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::vector<std::string> fields;
  std::string field;
  for (size_t i = close + 2; i <= stat.size(); ++i) {
    if (i == stat.size() || stat[i] == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += stat[i];
    }
  }
  // After the name: state is field 0, utime field 11, stime field 12.
  return fields.size() > 12 ? std::stol(fields[11]) + std::stol(fields[12]) : -1;
}

struct PtyProgram {
  pid_t pid = -1;
  int master = -1;
  int line = -1;  // the terminal's own end, held by the test to read its modes
};

// Starts the program on a new terminal of 80x25 in `dir`, in a session of its
// own. `controlling`: the terminal is the session's controlling terminal
// (with SIGHUP blocked, so its hang-up signal never arrives); otherwise it is
// opened as an ordinary file, as a program started with setsid has it.
PtyProgram startOnTerminal(const std::string& dir, const std::vector<std::string>& args,
                           bool controlling, bool holdLine = false,
                           const std::string& term = "xterm-256color") {
  PtyProgram p;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return p;
  struct winsize size = {25, 80, 0, 0};
  ioctl(master, TIOCSWINSZ, &size);
  const std::string line = ptsname(master);
  std::vector<std::string> words = {KESTROVA_EXE};
  words.insert(words.end(), args.begin(), args.end());
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int fd = open(line.c_str(), O_RDWR | (controlling ? 0 : O_NOCTTY));
    if (fd < 0) _exit(120);
    if (controlling) {
      ioctl(fd, TIOCSCTTY, 0);
      sigset_t hup;
      sigemptyset(&hup);
      sigaddset(&hup, SIGHUP);
      sigprocmask(SIG_BLOCK, &hup, nullptr);
    }
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    if (fd > 2) close(fd);
    if (chdir(dir.c_str()) != 0) _exit(121);
    setenv("TERM", term.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(122);
  }
  p.pid = pid;
  p.master = master;
  if (holdLine) p.line = open(line.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  return p;
}

// Reads the terminal's output while the program starts, answering the
// device-attributes question as a plain VT220 would, until the program waits
// for input; then `then` runs, after which the program `endsNow` (its last
// output read, the terminal kept) or the terminal goes away. Returns the
// processor time the program had used by then (ticks), -1 when it never came
// to wait.
template <typename Then>
long runUntilWaiting(PtyProgram& p, Then then, bool endsNow) {
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    std::string seen;
    char buffer[4096];
    while (!stop) {
      struct pollfd fd = {p.master, POLLIN, 0};
      if (poll(&fd, 1, 20) <= 0) continue;
      const ssize_t n = read(p.master, buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<size_t>(n));
      for (size_t at; (at = seen.find("\x1b[c")) != std::string::npos;) {
        seen.erase(0, at + 3);
        (void)!write(p.master, "\x1b[?62;22c", 9);
      }
      if (seen.size() > 16) seen.erase(0, seen.size() - 16);
    }
  });
  const bool waiting = waitsForInput(std::to_string(p.pid));
  const long ticks = waiting ? processorTicks(p.pid) : -1;
  if (waiting) then();
  // What the program writes on its way out is read too, so that it never
  // waits on a full terminal.
  for (int i = 0; i < 500 && waiting && endsNow; ++i) {
    siginfo_t info = {};
    if (waitid(P_PID, static_cast<id_t>(p.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == p.pid)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop = true;
  reader.join();
  if (!endsNow) {
    close(p.master);  // the terminal goes away
    p.master = -1;
  }
  return ticks;
}

long runUntilWaitingThenHangUp(PtyProgram& p) {
  return runUntilWaiting(p, [] {}, false);
}

// Waits up to `ms` for the program to end; its status and its processor time.
bool ended(const PtyProgram& p, int ms, int& status, long& ticks) {
  for (int waited = 0; waited <= ms; waited += 10) {
    struct rusage usage = {};
    const pid_t r = wait4(p.pid, &status, WNOHANG, &usage);
    if (r == p.pid) {
      const long hz = sysconf(_SC_CLK_TCK);
      ticks = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * hz +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * hz / 1000000;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(p.pid, SIGKILL);
  waitpid(p.pid, &status, 0);
  return false;
}

TEST(TerminalHangUp, TheProgramEndsAsOnSighupAndSpendsNoProcessorTime) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  writeWholeFile(dir.file("house.plt"), "IN;SP1;PU;PA2000,1000;PD;PA7000,1000,7000,4500;PU;\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  std::vector<Case> cases = {
      {"the opening page", {}},
      {"the main menu", {"-q"}},
  };
#if defined(KESTROVA_HAVE_CHAFA)
  cases.push_back({"the viewer in the terminal", {"-q", "house"}});
#endif
  for (const Case& c : cases) {
    for (bool controlling : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (controlling ? ", SIGHUP blocked" : ", after setsid"));
      PtyProgram p = startOnTerminal(dir.path, c.args, controlling);
      ASSERT_GT(p.pid, 0);
      const long before = runUntilWaitingThenHangUp(p);
      EXPECT_GE(before, 0) << "the program never waited for input";
      int status = 0;
      long total = 0;
      ASSERT_TRUE(ended(p, 5000, status, total)) << "still running 5 s after the terminal went away";
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
      // A few milliseconds for the way out; a spinning program would use it all.
      EXPECT_LE(total - before, sysconf(_SC_CLK_TCK) / 4) << total << " ticks, " << before << " before";
    }
  }
}

// Ctrl-\\ and the other signals that would end the program: the terminal's
// modes come back, the screen is left, and the status is 128 + the signal.
TEST(TerminalHangUp, FatalSignalsAtTheMenuGiveTheTerminalBack) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  for (int signal : {SIGQUIT, SIGUSR1, SIGALRM, SIGTERM}) {
    SCOPED_TRACE(signal);
    PtyProgram p = startOnTerminal(dir.path, {"-q"}, false, true);
    ASSERT_GT(p.pid, 0);
    ASSERT_GE(p.line, 0);
    const long waited = runUntilWaiting(p, [&] { kill(p.pid, signal); }, true);
    int status = 0;
    long ticks = 0;
    ASSERT_TRUE(ended(p, 5000, status, ticks));
    ASSERT_GE(waited, 0) << "ended before it waited, status " << status;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    struct termios modes;
    ASSERT_EQ(tcgetattr(p.line, &modes), 0);
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(modes.c_lflag & ICANON);
    close(p.line);
    close(p.master);
  }
}

// A terminal the text screen refuses (TERM=dumb, or one the terminal
// database does not know) is no terminal for the graphics either: the viewer
// writes no escape sequence to it, says there is no graphics mode and ends.
TEST(TerminalHangUp, ATerminalTheScreensRefuseGetsNoGraphicsEither) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  writeWholeFile(dir.file("house.plt"), "IN;SP1;PU;PA2000,1000;PD;PA7000,1000,7000,4500;PU;\n");
  for (const char* term : {"dumb", "no-such-terminal-kestrova"}) {
    SCOPED_TRACE(term);
    PtyProgram p = startOnTerminal(dir.path, {"-q", "house"}, false, false, term);
    ASSERT_GT(p.pid, 0);
    std::string output;
    char buffer[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      struct pollfd fd = {p.master, POLLIN, 0};
      if (poll(&fd, 1, 50) <= 0) {
        siginfo_t info = {};
        if (waitid(P_PID, static_cast<id_t>(p.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == p.pid)
          break;  // ended (and not reaped yet)
        continue;
      }
      const ssize_t n = read(p.master, buffer, sizeof buffer);
      if (n <= 0) break;  // the program ended and let go of the terminal
      output.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    long ticks = 0;
    const bool done = ended(p, 100, status, ticks);
    close(p.master);
    ASSERT_TRUE(done) << "still running; it wrote: " << output;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    EXPECT_NE(output.find("No supported graphics mode found."), std::string::npos) << output;
  }
}

// nohup: a SIGHUP ignored when the program starts stays ignored, and the
// translation runs to its end however many arrive.
TEST(TerminalHangUp, ATranslationUnderNohupIgnoresSighup) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  std::string block = "PA";
  for (int i = 0; i < 1000; ++i)
    block += std::to_string(i * 7 % 10000) + "," + std::to_string(i * 13 % 7500) + ",";
  block.back() = ';';
  std::string plot = "IN;SP1;PU;";
  while (plot.size() < 20000000) plot += block;
  writeWholeFile(dir.file("big.plt"), plot);
  // Held back until the child ignores it, so that none ends it before.
  sigset_t hup, before;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  sigprocmask(SIG_BLOCK, &hup, &before);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(dir.path.c_str()) != 0) _exit(121);
    execl(KESTROVA_EXE, KESTROVA_EXE, "-D", "big", static_cast<char*>(nullptr));
    _exit(122);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  ASSERT_GT(pid, 0);
  int status = 0;
  for (int i = 0; i < 20000; ++i) {
    kill(pid, SIGHUP);
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string dxf = readWholeFile(dir.file("big.dxf"));
  EXPECT_EQ(dxf.substr(dxf.size() < 5 ? 0 : dxf.size() - 5), "EOF\r\n");
}

}  // namespace
}  // namespace kestrova::e2e
