// The curses backend on a real pseudo-terminal: a child process runs the
// screen under TERM=xterm-256color, the test types escape sequences at it and
// reads back the DOS key codes the key reader made of them.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system/break_handler.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"

namespace kestrova {
namespace {

constexpr int kHelpMarker = 1000;
int reportFd = -1;

void report(int value) {
  if (write(reportFd, &value, sizeof value) < 0) _exit(3);
}

void markHelp() { report(kHelpMarker); }

struct Child {
  pid_t pid = -1;
  int master = -1;
  int codes = -1;  // read end of the pipe the child reports on
  std::string output;
  rusage usage{};
  int status = 0;

  // Starts the screen in a child on a fresh pty of `rows` x `columns`, then
  // reports every key until 'q'.
  bool start(int rows, int columns) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return false;
    if (pid == 0) {
      close(fds[0]);
      reportFd = fds[1];
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      installBreakHandler("Kestrova test");
      if (startTextScreen() != ScreenMode::kCurses) _exit(2);
      setHelpHook(markHelp);
      WindowId w = openWindow(0, 0, 24, 79);
      writeText(w, 0, 0, "ready");
      report(0);
      for (;;) {
        int key = readKey();
        report(key);
        if (key == 'q') break;
      }
      endTextScreen();
      _exit(0);
    }
    close(fds[1]);
    codes = fds[0];
    return true;
  }

  void type(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The next reported code; drains the terminal output meanwhile. -999 on timeout.
  int next(int timeoutMs = 3000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p[2] = {{codes, POLLIN, 0}, {master, POLLIN, 0}};
      if (poll(p, 2, 50) < 0) break;
      if (p[1].revents & POLLIN) drain();
      if (p[0].revents & POLLIN) {
        int value = 0;
        if (read(codes, &value, sizeof value) == sizeof value) return value;
        return -998;
      }
      if (p[0].revents & POLLHUP) return -997;
    }
    return -999;
  }

  void drain() {
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) output.append(buf, static_cast<size_t>(n));
  }

  // Waits for the child to end; `modes` receives the terminal's modes as the
  // child left them.
  void finish(termios* modes = nullptr) {
    for (int i = 0; i < 100; ++i) {
      pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) drain();
      if (wait4(pid, &status, WNOHANG, &usage) == pid) {
        pid = -1;
        break;
      }
    }
    if (pid > 0) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
    }
    if (modes != nullptr) tcgetattr(master, modes);
    close(master);
    close(codes);
  }
};

TEST(CursesBackend, KeysBecomeDosCodes) {
  Child child;
  ASSERT_TRUE(child.start(30, 100));
  ASSERT_EQ(child.next(), 0) << "the curses screen did not start";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> codes;
  } cases[] = {
      {"Up", "\033OA", {-72}},           {"Down", "\033OB", {-80}},
      {"Left", "\033OD", {-75}},         {"Right", "\033OC", {-77}},
      {"Home", "\033OH", {-71}},         {"End", "\033OF", {-79}},
      {"PgUp", "\033[5~", {-73}},        {"PgDn", "\033[6~", {-81}},
      {"Ins", "\033[2~", {-82}},         {"Del", "\033[3~", {-83}},
      {"F2", "\033OQ", {-60}},           {"F10", "\033[21~", {-68}},
      {"F11", "\033[23~", {-133}},       {"F12", "\033[24~", {-134}},
      {"Shift-F1", "\033[1;2P", {-84}},  {"Ctrl-F2", "\033[1;5Q", {-95}},
      {"Backspace", "\177", {8}},        {"Enter", "\r", {13}},
      {"Tab", "\t", {9}},                {"Shift-Tab", "\033[Z", {-15}},
      {"Alt-a", "\033a", {-30}},         {"letter", "x", {'x'}},
      {"e acute", "\xC3\xA9", {130}},    {"F1 calls help, then the next key", "\033OPk",
                                          {kHelpMarker, 'k'}},
      // The 80x25 screen stands in the middle of this 100x30 terminal, from
      // its column 11 and row 3 (1-based): a click beside it is nobody's.
      {"left button", "\033[<0;15;5M\033[<0;15;5m", {13}},
      {"right button", "\033[<2;15;5M\033[<2;15;5m", {27}},
      {"a click beside the screen, then a key", "\033[<0;5;3M\033[<0;5;3mk", {'k'}},
      // Keypad keys in the SS3 form that the terminal description may not
      // list (tmux and screen send them so), and sequences nobody knows,
      // which are dropped whole: none of their bytes is a key.
      {"keypad 8", "\033Ox", {-72}},
      {"keypad *", "\033Oj", {'*'}},
      {"keypad 0", "\033Op", {-82}},
      // Keys in the forms of terminals other than the one TERM names (tmux,
      // screen and the Linux console; rxvt; cursor keys in normal mode).
      {"Home and End of tmux", "\033[1~\033[4~", {-71, -79}},
      {"Home and End of rxvt", "\033[7~\033[8~", {-71, -79}},
      {"cursor keys in normal mode", "\033[A\033[D\033[H\033[F", {-72, -75, -71, -79}},
      {"unknown CSI", "\033[99~k", {'k'}},
      {"unknown CSI with intermediates", "\033[?1;2$yk", {'k'}},
      {"unknown SS3 with parameters", "\033O5Zk", {'k'}},
      {"unknown SS3", "\033O~k", {'k'}},
      {"Alt-O alone", "\033O", {-24}},
  };
  for (const Case& c : cases) {
    child.type(c.bytes);
    for (int code : c.codes) EXPECT_EQ(child.next(), code) << c.name;
  }
  // Esc alone arrives after the short escape delay.
  child.type("\033");
  EXPECT_EQ(child.next(), 27) << "Esc";
  child.type("q");
  EXPECT_EQ(child.next(), 'q');
  child.finish();
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
  // The cells reached the terminal as Unicode frame characters.
  EXPECT_NE(child.output.find("\xE2\x94\x8C"), std::string::npos);  // the top left corner
  EXPECT_NE(child.output.find("ready"), std::string::npos);
}

TEST(CursesBackend, WaitingForAKeyUsesNoProcessor) {
  Child child;
  ASSERT_TRUE(child.start(25, 80));
  ASSERT_EQ(child.next(), 0);
  EXPECT_EQ(child.next(1500), -999);  // nothing typed: the child waits
  child.type("q");
  EXPECT_EQ(child.next(), 'q');
  child.finish();
  double cpu = child.usage.ru_utime.tv_sec + child.usage.ru_stime.tv_sec +
               (child.usage.ru_utime.tv_usec + child.usage.ru_stime.tv_usec) / 1e6;
  EXPECT_LT(cpu, 0.5);  // start-up included; a spinning wait would take the whole 1.5 s
}

TEST(CursesBackend, CtrlCPutsTheTerminalBack) {
  Child child;
  ASSERT_TRUE(child.start(25, 80));
  ASSERT_EQ(child.next(), 0);
  child.output.clear();
  child.type("\003");
  termios modes{};
  child.finish(&modes);
  ASSERT_TRUE(WIFEXITED(child.status)) << child.status;
  // The shell gets its line discipline back: echo, line editing, CR on new line.
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_oflag & ONLCR);
  EXPECT_EQ(WEXITSTATUS(child.status), 130);
  const std::string& out = child.output;
  EXPECT_NE(out.find("\033[?1000l"), std::string::npos);  // mouse reports off
  EXPECT_NE(out.find("\033[?25h"), std::string::npos);    // cursor shown
  EXPECT_NE(out.find("\033[?1049l"), std::string::npos);  // alternate screen left
  // The screen is cleared first, so a terminal without an alternate screen
  // does not keep the last page under the message.
  EXPECT_LT(out.find("\033[H\033[2J"), out.find("\033[?1049l"));
  EXPECT_NE(out.find("\033[?1l"), std::string::npos);     // cursor keys back to normal mode
  EXPECT_NE(out.find("terminated by keyboard interrupt"), std::string::npos);
}

TEST(CursesBackend, SmallTerminalAsksToBeEnlarged) {
  Child child;
  ASSERT_TRUE(child.start(20, 70));
  ASSERT_EQ(child.next(), 0);
  child.type("a");  // typed while too small: not taken
  EXPECT_EQ(child.next(500), -999);
  EXPECT_NE(child.output.find("Please enlarge the terminal to 80x24 (it is 70x20). Ctrl-C quits."),
            std::string::npos) << child.output;
  // The terminal is left the size its user chose (no xterm resize request).
  EXPECT_EQ(child.output.find("\033[8;"), std::string::npos);
  winsize ws{};
  ws.ws_row = 24;  // one row short is enough
  ws.ws_col = 80;
  ioctl(child.master, TIOCSWINSZ, &ws);  // the child gets SIGWINCH
  child.output.clear();
  child.type("b");
  EXPECT_EQ(child.next(), 'b');
  EXPECT_NE(child.output.find("ready"), std::string::npos);  // repainted at full size
  child.type("q");
  EXPECT_EQ(child.next(), 'q');
  child.finish();
}

// On a narrow terminal the request is broken between words, never cut.
TEST(CursesBackend, NarrowTerminalShowsTheWholeRequest) {
  Child child;
  ASSERT_TRUE(child.start(40, 30));
  ASSERT_EQ(child.next(), 0);
  child.type("a");
  EXPECT_EQ(child.next(500), -999);
  EXPECT_NE(child.output.find("Please enlarge the terminal"), std::string::npos) << child.output;
  EXPECT_NE(child.output.find("80x24 (it is 30x40)."), std::string::npos) << child.output;
  winsize ws{};
  ws.ws_row = 40;
  ws.ws_col = 80;
  ioctl(child.master, TIOCSWINSZ, &ws);
  child.type("q");
  EXPECT_EQ(child.next(), 'q');
  child.finish();
}

TEST(CursesBackend, NoTerminalMeansHeadless) {
  // The test binary's own output is not a terminal under ctest.
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) GTEST_SKIP() << "running in a terminal";
  EXPECT_EQ(startTextScreen(), ScreenMode::kHeadless);
  EXPECT_FALSE(screenShown());
  EXPECT_EQ(readKey(), kKeyEsc);
  endTextScreen();
}

}  // namespace
}  // namespace kestrova
