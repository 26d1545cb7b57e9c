// Helpers for the whole-program tests: those all tests share (a private
// temporary directory, whole files, running the built kestrova through a
// shell), and an 80x25 tmux window on a private server whose screen the tests
// read back while the program runs.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>

#include "../test_support.h"

namespace kestrova::e2e {

using test::readWholeFile;
using test::runShell;
using test::shellQuote;
using test::TempDir;
using test::writeWholeFile;

// The state letter of process `pid` ('S' asleep, 'R' running), 0 when it is gone.
inline char processState(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string stat;
  std::getline(in, stat);
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// True while process `pid` is asleep because its output cannot go out yet:
// in write() or writev(), or in a poll() that waits to write. A slow terminal
// (tmux on a loaded machine) holds a drawing there, and that is no wait for
// input. False when the kernel will not say.
inline bool blockedOnOutput(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/syscall");
  long number = -1;
  std::string fdsArg, countArg;
  if (!(in >> number)) return false;
  if (number == 1 || number == 20) return true;      // write, writev
  if (number != 7 && number != 271) return false;    // poll, ppoll
  if (!(in >> fdsArg >> countArg)) return false;
  const unsigned long fds = std::stoul(fdsArg, nullptr, 16);
  const unsigned long count = std::stoul(countArg, nullptr, 16);
  std::ifstream mem("/proc/" + pid + "/mem", std::ios::binary);
  for (unsigned long i = 0; i < count && i < 8 && mem; ++i) {
    struct { int fd; short events; short revents; } entry{};
    mem.seekg(static_cast<std::streamoff>(fds + i * sizeof entry));
    if (mem.read(reinterpret_cast<char*>(&entry), sizeof entry) && (entry.events & 0x4)) return true;
  }
  return false;
}

// Waits (up to a minute) until process `pid` has been asleep for a stretch,
// and not on its output: it waits for input and has nothing left to draw.
// False when it ended.
inline bool waitsForInput(const std::string& pid) {
  int asleep = 0;
  for (int i = 0; i < 1500; ++i) {
    const char state = processState(pid);
    if (state == 0) return false;
    asleep = state == 'S' && !blockedOnOutput(pid) ? asleep + 1 : 0;
    if (asleep >= 8) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return false;
}

// The first line of a file once it has one (a process id, a status), waiting
// up to `timeoutMs`; "" when none came.
inline std::string waitForLine(const std::string& path, int timeoutMs = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::ifstream in(path);
    std::string line;
    if (std::getline(in, line) && in) return line;
    if (std::chrono::steady_clock::now() >= end) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

inline bool haveTmux() {
  return std::system("tmux -V >/dev/null 2>&1") == 0;
}

// A tmux server of the test's own (its socket in a temporary directory) with
// one 80x25 window; the server is killed when the object goes.
class TmuxSession {
 public:
  // Each session has a socket of its own, so that a server still shutting
  // down never meets the next one.
  explicit TmuxSession(const std::string& directory)
      : socket_(directory + "/tmux" + std::to_string(++count()) + ".sock") {}
  ~TmuxSession() { tmux("kill-server 2>/dev/null"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Runs `command` (given to sh) in a window of `columns` x `rows`.
  bool start(const std::string& command, int columns = 80, int rows = 25) {
    int status = 0;
    runShell("tmux -S " + shellQuote(socket_) + " -f /dev/null new-session -d -x " +
                 std::to_string(columns) + " -y " + std::to_string(rows) + " -s k " +
                 shellQuote(command),
             &status);
    return status == 0;
  }
  std::string pane() { return tmux("capture-pane -p -t k"); }
  // The same with the colours as SGR escape sequences.
  std::string paneWithColours() { return tmux("capture-pane -e -p -t k"); }
  // A tmux format of the pane ("#{pane_pid}", "#{alternate_on}").
  std::string format(const std::string& f) {
    std::string out = tmux("display-message -p -t k " + shellQuote(f));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  // Key names as tmux spells them: "Escape", "F1", "C-c", "Enter", "S".
  void sendKeys(const std::string& keys) { tmux("send-keys -t k " + keys); }
  // Makes the window `columns` x `rows`; the program in it sees SIGWINCH.
  void resize(int columns, int rows) {
    tmux("resize-window -t k -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }

  // Polls the screen until it shows `text`; false after `timeoutMs`.
  bool waitFor(const std::string& text, int timeoutMs = 10000) {
    return waitUntil([&] { return pane().find(text) != std::string::npos; }, timeoutMs);
  }
  bool waitForGone(const std::string& text, int timeoutMs = 10000) {
    return waitUntil([&] { return pane().find(text) == std::string::npos; }, timeoutMs);
  }

 private:
  template <typename Pred>
  static bool waitUntil(Pred done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  }
  std::string tmux(const std::string& args) {
    return runShell("tmux -S " + shellQuote(socket_) + " " + args);
  }
  static int& count() {
    static int n = 0;
    return n;
  }
  std::string socket_;
};

// A copy of the built program in the directory `bin` (made when missing),
// with those of `dataFiles` that the build has beside the program; gives the
// copy's path.
inline std::string copyOfProgramIn(const std::string& bin,
                                   std::initializer_list<const char*> dataFiles = {"KESTRV.HLP",
                                                                                   "KESTRV.EMU"}) {
  namespace fs = std::filesystem;
  fs::create_directories(bin);
  const std::string exe = bin + "/kestrova";
  fs::copy_file(KESTROVA_EXE, exe, fs::copy_options::overwrite_existing);
  fs::permissions(exe, fs::perms::owner_all);
  for (const char* data : dataFiles) {
    const std::string from = std::string(KESTROVA_BIN_DIR) + "/" + data;
    if (fs::exists(from)) fs::copy_file(from, bin + "/" + data, fs::copy_options::overwrite_existing);
  }
  return exe;
}

// Runs `exe` under TERM=xterm-256color in the directory `work`, in the
// session's window, through the script `script` (the window shows
// "EXIT=status" when the program ends); leaves the opening page and waits
// until `shown` stands on the main screen. On a failed step, false with the
// window's text in `pane`.
inline bool startAtMainMenu(TmuxSession& session, const std::string& script, const std::string& work,
                            const std::string& exe, const std::string& shown, std::string& pane) {
  writeWholeFile(script, "cd " + shellQuote(work) + "\nTERM=xterm-256color " + shellQuote(exe) +
                             "\necho \"EXIT=$?\"\nexec sleep 600\n");
  if (!session.start("sh " + shellQuote(script)) || !session.waitFor("K E S T R O V A")) {
    pane = session.pane();
    return false;
  }
  session.sendKeys("Escape");
  if (!session.waitFor(shown)) {
    pane = session.pane();
    return false;
  }
  return true;
}

}  // namespace kestrova::e2e
