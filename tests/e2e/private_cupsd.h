// A print server of the test's own: cupsd in the foreground with its
// configuration, socket, spool, cache and logs in a directory under the build
// tree, its backend directory holding only the Kestrova backend, and its
// clients (lp, lpadmin, lpstat, lpinfo, cancel) pointed at its socket. No
// system service is touched. When cupsd cannot start here, `start` says why.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e_support.h"

namespace kestrova::e2e {

class PrivateCupsd {
 public:
  PrivateCupsd() {
    std::string tmpl = std::string(KESTROVA_BIN_DIR) + "/cupsd-test-XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) root_ = tmpl;
    socket_ = root_ + "/cupsd.sock";
    // A socket's path has room for 107 bytes: a deep build tree puts it in /tmp.
    if (socket_.size() > 100 && !socketDir_.path.empty()) socket_ = socketDir_.file("cupsd.sock");
  }
  ~PrivateCupsd() {
    stop();
    if (!root_.empty()) runShell("rm -rf " + shellQuote(root_));
  }
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // Writes the configuration (`extra` lines added to cupsd.conf) and starts
  // cupsd; false with the reason in `why` when it will not run here.
  bool start(const std::string& extra, std::string& why) {
    if (root_.empty()) {
      why = "no directory for cupsd";
      return false;
    }
    if (std::system("command -v cupsd >/dev/null 2>&1 && command -v lpadmin >/dev/null 2>&1") != 0) {
      why = "cupsd or lpadmin is not installed";
      return false;
    }
    for (const char* d : {"conf", "conf/ppd", "conf/ssl", "spool", "spool/tmp", "cache", "state", "log",
                          "bin", "bin/backend"})
      ::mkdir((root_ + "/" + d).c_str(), 0755);
    // The system's helpers (device and driver daemons, filters) by link; the
    // backends are ours alone.
    for (const char* d : {"daemon", "filter", "notifier", "cgi-bin"})
      (void)::symlink((std::string("/usr/lib/cups/") + d).c_str(), (root_ + "/bin/" + d).c_str());
    const std::string backend = root_ + "/bin/backend/kestrova";
    runShell("cp " + shellQuote(KESTROVA_BACKEND_EXE) + " " + shellQuote(backend) + " && cp " +
             shellQuote(std::string(KESTROVA_BIN_DIR) + "/backend/KESTRV.EMU") + " " +
             shellQuote(root_ + "/bin/backend/"));
    // As installed: only its owner may run it, so cupsd runs it as root and
    // it can open the serial devices.
    ::chmod(backend.c_str(), 0700);
    runShell("cp " + shellQuote(std::string(KESTROVA_SOURCE_DIR) + "/data/cups/kestrova.types") + " " +
             shellQuote(root_ + "/conf/") + "; cp /etc/cups/raw.types /etc/cups/raw.convs " +
             shellQuote(root_ + "/conf/") + " 2>/dev/null");
    writeWholeFile(root_ + "/conf/cups-files.conf",
                   "ServerRoot " + root_ + "/conf\nRequestRoot " + root_ + "/spool\nTempDir " + root_ +
                       "/spool/tmp\nCacheDir " + root_ + "/cache\nStateDir " + root_ +
                       "/state\nServerBin " + root_ + "/bin\nDataDir /usr/share/cups\nAccessLog " +
                       root_ + "/log/access_log\nErrorLog " + root_ + "/log/error_log\nPageLog " + root_ +
                       "/log/page_log\nSystemGroup root\n");
    writeWholeFile(root_ + "/conf/cupsd.conf",
                   "LogLevel debug\nListen " + socket_ +
                       "\nBrowsing Off\nWebInterface No\nDefaultAuthType None\nJobRetryInterval 1\n"
                       "MaxJobTime 0\nPreserveJobFiles No\n<Location />\n  Order allow,deny\n  Allow all\n"
                       "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                       "</Policy>\n" +
                       extra);
    runShell("(sh -c 'echo $$ >\"$0\"; exec cupsd -f -c \"$1\" -s \"$2\"' " + shellQuote(root_ + "/pid") +
             " " + shellQuote(root_ + "/conf/cupsd.conf") + " " +
             shellQuote(root_ + "/conf/cups-files.conf") + " >" + shellQuote(root_ + "/log/cupsd.out") +
             " 2>&1 &)");
    pid_ = waitForLine(root_ + "/pid", 10000);
    for (int i = 0; i < 200 && !pid_.empty(); ++i) {
      int status = -1;
      const std::string out = client("lpstat -r 2>&1", &status);
      if (status == 0 && out.find("scheduler is running") != std::string::npos) return true;
      if (processState(pid_) == 0 || processState(pid_) == 'Z') break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why = "cupsd did not start: " + readWholeFile(root_ + "/log/cupsd.out") +
          lastLines(readWholeFile(root_ + "/log/error_log"));
    stop();
    return false;
  }

  void stop() {
    if (pid_.empty()) return;
    runShell("kill -TERM " + pid_ + " 2>/dev/null");
    for (int i = 0; i < 200 && processState(pid_) != 0 && processState(pid_) != 'Z'; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    pid_.clear();
  }

  // A client command run against this server.
  std::string client(const std::string& command, int* status = nullptr) {
    return runShell("CUPS_SERVER=" + shellQuote(socket_) + " " + command, status);
  }

  std::string errorLog() { return readWholeFile(root_ + "/log/error_log"); }
  const std::string& root() const { return root_; }

  // Polls `command` until its output contains `text`; false after `timeoutMs`.
  bool waitFor(const std::string& command, const std::string& text, int timeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (client(command).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // Until no job is left to do; false after `timeoutMs`.
  bool waitUntilIdle(const std::string& queue, int timeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (client("lpstat -o " + shellQuote(queue) + " 2>&1").empty() &&
          client("lpstat -p " + shellQuote(queue)).find("is idle") != std::string::npos)
        return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  static std::string lastLines(const std::string& text) {
    const size_t from = text.size() > 2000 ? text.size() - 2000 : 0;
    return text.substr(from);
  }

  TempDir socketDir_{"kestrova-cupsd"};
  std::string root_;
  std::string socket_;
  std::string pid_;
};

}  // namespace kestrova::e2e
