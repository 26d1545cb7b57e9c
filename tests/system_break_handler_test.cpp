#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/break_handler.h"
#include "platform/system/temp_output.h"
#include "test_support.h"

namespace kestrova {
namespace {

constexpr char kBanner[] = "Kestrova test banner";
constexpr char kReset[] = "\x1b[0m\x1b[?25h";

struct ChildRun {
  int status = -1;
  std::string output;  // everything the child wrote to standard output
};

// Runs `body` in a child whose standard output is captured; the body is
// expected to end the child itself (by the break handler).
ChildRun runChild(const std::function<void()>& body) {
  ChildRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    body();
    _exit(99);  // the handler did not end the child
  }
  close(fds[1]);
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
  close(fds[0]);
  waitpid(pid, &run.status, 0);
  return run;
}

std::string expectedMessage(const char* reset) {
  return std::string(reset) + "\n\n\n\n" + kBanner +
         "\n\nKestrova terminated by keyboard interrupt.\n\n";
}

class BreakHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path.empty());
    dir_ = tmp_.path;
  }
  std::string makeFile(const char* name) {
    std::string path = dir_ + "/" + name;
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    return path;
  }

  test::TempDir tmp_{"kestrova-break"};
  std::string dir_;
};

TEST_F(BreakHandlerTest, SigintRemovesRegisteredFilesWritesMessageAndExits130) {
  std::string shared = makeFile("shared.tmp");
  std::string slotted = makeFile("slotted.tmp");
  std::string released = makeFile("released.tmp");
  std::string cleared = makeFile("cleared.tmp");
  ChildRun run = runChild([&] {
    installBreakHandler(kBanner);
    setBreakTerminalReset(kReset);
    setBreakTempFile(cleared.c_str());
    setBreakTempFile(nullptr);
    setBreakTempFile(shared.c_str());
    int slot = registerBreakTempFile(released.c_str());
    unregisterBreakTempFile(slot);
    registerBreakTempFile(slotted.c_str());
    raise(SIGINT);
  });
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 130);
  EXPECT_EQ(run.output, expectedMessage(kReset));
  EXPECT_FALSE(test::fileExists(shared));
  EXPECT_FALSE(test::fileExists(slotted));
  EXPECT_TRUE(test::fileExists(released));
  EXPECT_TRUE(test::fileExists(cleared));
}

// SIGTERM and SIGHUP take Ctrl-C's path: every cleanup, their own line, and
// 128 + the signal's number.
TEST_F(BreakHandlerTest, TermAndHupDoWhatCtrlCDoes) {
  const struct {
    int signal;
    const char* line;
  } cases[] = {
      {SIGTERM, "Kestrova terminated by SIGTERM."},
      {SIGHUP, "Kestrova terminated: the terminal hung up (SIGHUP)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string temp = makeFile("signalled.tmp");
    ChildRun run = runChild([&] {
      installBreakHandler(kBanner);
      setBreakTerminalReset(kReset);
      registerBreakTempFile(temp.c_str());
      raise(c.signal);
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 128 + c.signal);
    EXPECT_EQ(run.output, std::string(kReset) + "\n\n\n\n" + kBanner + "\n\n" + c.line + "\n\n");
    EXPECT_FALSE(test::fileExists(temp));
  }
}

// A relative temporary path is resolved when it is registered: the handler
// removes that file even after the program has changed directory, and leaves
// a same-named file in the new directory alone.
TEST_F(BreakHandlerTest, RelativePathIsResolvedAtRegistration) {
  ASSERT_EQ(mkdir((dir_ + "/a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir_ + "/b").c_str(), 0755), 0);
  std::string inA = makeFile("a/out.tmp");
  std::string inB = makeFile("b/out.tmp");
  ChildRun run = runChild([&] {
    installBreakHandler(kBanner);
    if (chdir((dir_ + "/a").c_str()) != 0) _exit(98);
    registerBreakTempFile("out.tmp");
    if (chdir((dir_ + "/b").c_str()) != 0) _exit(98);
    raise(SIGINT);
  });
  EXPECT_EQ(WEXITSTATUS(run.status), 130);
  EXPECT_FALSE(test::fileExists(inA));
  EXPECT_TRUE(test::fileExists(inB));
}

TEST_F(BreakHandlerTest, RestoresTheSerialLineTermios) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int line = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(line, 0);
  struct termios original;
  ASSERT_EQ(tcgetattr(line, &original), 0);
  ASSERT_TRUE(original.c_lflag & ICANON);

  ChildRun run = runChild([&] {
    installBreakHandler(kBanner);
    struct termios raw = original;
    cfmakeraw(&raw);
    cfsetospeed(&raw, B9600);
    cfsetispeed(&raw, B9600);
    tcsetattr(line, TCSANOW, &raw);
    setBreakSerialRestore(line, &original);
    raise(SIGINT);
  });
  EXPECT_EQ(WEXITSTATUS(run.status), 130);
  struct termios after;
  ASSERT_EQ(tcgetattr(line, &after), 0);
  EXPECT_EQ(after.c_lflag, original.c_lflag);
  EXPECT_EQ(after.c_iflag, original.c_iflag);
  EXPECT_EQ(after.c_oflag, original.c_oflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&original));
  close(line);
  close(master);
}

TEST_F(BreakHandlerTest, BreakNowDoesWhatTheSignalDoes) {
  std::string temp = makeFile("now.tmp");
  ChildRun run = runChild([&] {
    installBreakHandler(kBanner);
    registerBreakTempFile(temp.c_str());
    breakNow();
  });
  EXPECT_EQ(WEXITSTATUS(run.status), 130);
  EXPECT_EQ(run.output, expectedMessage(""));
  EXPECT_FALSE(test::fileExists(temp));
}

// Every signal that would end the program ends it through the handler: the
// terminal put back, the temporary output gone (a named one, as on a file
// system without unnamed files, and an unnamed one), 128 + the signal.
TEST_F(BreakHandlerTest, EveryFatalSignalRemovesTheTemporaryOutput) {
  const int signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,  SIGUSR2,
                         SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
                         SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
  const std::string out = dir_ + "/out";
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  for (bool named : {true, false}) {
    for (int signal : signals) {
      SCOPED_TRACE(std::string(named ? "named " : "unnamed ") + std::to_string(signal));
      ChildRun run = runChild([&] {
        installBreakHandler(kBanner);
        setBreakTerminalReset(kReset);
        allowUnnamedTempOutput(!named);
        TempOutput output;
        if (!openTempOutput(output, out + "/drawing.dxf")) _exit(98);
        if (named == output.path.empty()) _exit(97);
        for (int i = 0; i < 1000; ++i) std::fputs("  0\r\nLINE\r\n", output.stream);
        std::fflush(output.stream);
        raise(signal);
      });
      ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
      EXPECT_EQ(WEXITSTATUS(run.status), 128 + signal);
      EXPECT_EQ(run.output.rfind(std::string(kReset) + "\n\n\n\n" + kBanner + "\n\nKestrova terminated", 0),
                0u)
          << run.output;
      EXPECT_EQ(test::filesIn(out), std::vector<std::string>{});
    }
  }
}

// A fault puts the same things back, then takes its own course, so that the
// status (and a core file, where kept) tells what happened.
TEST_F(BreakHandlerTest, FaultsPutEverythingBackAndEndByTheirSignal) {
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
    SCOPED_TRACE(signal);
    // A sanitizer's own handler, installed before ours, is left in place.
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    if (now.sa_handler != SIG_DFL) continue;
    std::string temp = makeFile("fault.tmp");
    ChildRun run = runChild([&] {
      struct rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      installBreakHandler(kBanner);
      setBreakTerminalReset(kReset);
      registerBreakTempFile(temp.c_str());
      raise(signal);
    });
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
    EXPECT_EQ(WTERMSIG(run.status), signal);
    EXPECT_EQ(run.output, kReset);
    EXPECT_FALSE(test::fileExists(temp));
  }
}

// nohup, or a shell's background job: a signal ignored when the program
// starts stays ignored.
TEST_F(BreakHandlerTest, SignalsIgnoredAtStartStayIgnored) {
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1}) {
    SCOPED_TRACE(signal);
    std::string temp = makeFile("kept.tmp");
    ChildRun run = runChild([&] {
      ::signal(signal, SIG_IGN);
      installBreakHandler(kBanner);
      registerBreakTempFile(temp.c_str());
      raise(signal);
      _exit(42);
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 42);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(test::fileExists(temp));
  }
}

// A terminal (or input) that is gone is told from one that is only quiet,
// without waiting; the hang-up then ends the program as SIGHUP does.
TEST_F(BreakHandlerTest, TerminalGoneIsToldFromAQuietOne) {
  auto pty = [](int& master, int& line) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    line = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(line, 0);
  };
  int master = -1, line = -1;
  pty(master, line);
  struct termios raw;
  ASSERT_EQ(tcgetattr(line, &raw), 0);
  cfmakeraw(&raw);  // as the screens read keys: one at a time
  ASSERT_EQ(tcsetattr(line, TCSANOW, &raw), 0);
  EXPECT_FALSE(terminalGone(line));  // quiet
  ASSERT_EQ(write(master, "x", 1), 1);
  struct pollfd p = {line, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_FALSE(terminalGone(line));  // a key waiting
  close(master);
  EXPECT_TRUE(terminalGone(line));  // the terminal's other end closed
  close(line);
  EXPECT_TRUE(terminalGone(line));  // closed

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(terminalGone(fds[0]));
  close(fds[1]);
  EXPECT_TRUE(terminalGone(fds[0]));  // end of file
  close(fds[0]);

  std::string temp = makeFile("hangup.tmp");
  ChildRun run = runChild([&] {
    ::signal(SIGHUP, SIG_IGN);  // ignored or not, a terminal that is gone ends the run
    installBreakHandler(kBanner);
    registerBreakTempFile(temp.c_str());
    hangUpNow();
  });
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 128 + SIGHUP);
  EXPECT_EQ(run.output, std::string("\n\n\n\n") + kBanner +
                            "\n\nKestrova terminated: the terminal hung up (SIGHUP).\n\n");
  EXPECT_FALSE(test::fileExists(temp));
}

// A path that does not fit the handler's buffer is refused rather than cut,
// since unlinking a cut path could remove some other file.
TEST_F(BreakHandlerTest, RefusesPathsTooLongToHold) {
  std::string longPath = "/" + std::string(5000, 'x');
  EXPECT_EQ(registerBreakTempFile(longPath.c_str()), -1);
  EXPECT_EQ(registerBreakTempFile(nullptr), -1);
  unregisterBreakTempFile(-1);  // harmless
}

}  // namespace
}  // namespace kestrova
