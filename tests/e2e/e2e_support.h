// Helpers for the whole-program tests: a private temporary directory, running
// the built kestrova through a shell, and an 80x25 tmux window on a private
// server whose screen the tests read back while the program runs.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kestrova::e2e {

// Single quotes for sh.
inline std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Runs a shell command; its standard output, and its exit status in `status`.
inline std::string runShell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int raw = pclose(p);
  if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeWholeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A directory of its own under /tmp, removed with everything in it.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/kestrova-e2e-XXXXXX";
    if (mkdtemp(tmpl) != nullptr) path = tmpl;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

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
