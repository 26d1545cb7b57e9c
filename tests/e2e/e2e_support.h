// Helpers for the whole-program tests: those all tests share (a private
// temporary directory, whole files, running the built kestrova through a
// shell), and an 80x25 tmux window on a private server whose screen the tests
// read back while the program runs.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "../test_support.h"

namespace kestrova::e2e {

using test::readWholeFile;
using test::runShell;
using test::shellQuote;
using test::TempDir;
using test::writeWholeFile;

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

  // Runs `command` (given to sh) in the window.
  bool start(const std::string& command) {
    int status = 0;
    runShell("tmux -S " + shellQuote(socket_) + " -f /dev/null new-session -d -x 80 -y 25 -s k " +
                 shellQuote(command),
             &status);
    return status == 0;
  }
  std::string pane() { return tmux("capture-pane -p -t k"); }
  // A tmux format of the pane ("#{pane_pid}", "#{alternate_on}").
  std::string format(const std::string& f) {
    std::string out = tmux("display-message -p -t k " + shellQuote(f));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  // Key names as tmux spells them: "Escape", "F1", "C-c", "Enter", "S".
  void sendKeys(const std::string& keys) { tmux("send-keys -t k " + keys); }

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

}  // namespace kestrova::e2e
