#include "plotter/continuous_plotting.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/run_options.h"
#include "core/settings_record.h"
#include "platform/system/directory_search.h"
#include "platform/system/file_info.h"
#include "platform/system/program_location.h"
#include "platform/system/tick_clock.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/line_input.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"
#include "plotter/send_plot.h"
#include "ui/dialogs.h"
#include "ui/pick_list.h"

namespace kestrova {

namespace {

constexpr int kErrorCantDelete = 10;
constexpr int kErrorDirectoryInvalid = 24;
constexpr int kErrorCantRename = 26;

constexpr int kPathInputLength = 120;
constexpr char kWaitingMessage[] = "Continuous Plot Mode... Waiting for plots... ESC for main menu";

// The longest the watch sleeps before it looks at keys that come from no file
// descriptor (a script, a test's key source), and the least time between two
// readings of the directory while files are written.
constexpr int64_t kLongestSleepMs = 200;
constexpr int64_t kNever = INT64_MAX / 4;
constexpr int64_t kPassSpacingMs = 100;

WatchKeySource watchKeySource = nullptr;

// NFS, SMB/CIFS, FUSE (sshfs and the like), 9P, Ceph, AFS, Lustre, GlusterFS:
// file systems other machines write to, behind inotify's back.
bool onNetworkFileSystem(const std::string& directory) {
  struct statfs fs;
  if (statfs(directory.c_str(), &fs) != 0) return false;
  switch (static_cast<uint32_t>(fs.f_type)) {
    case 0x6969u:      // NFS
    case 0x517Bu:      // SMB
    case 0xFF534D42u:  // CIFS
    case 0xFE534D42u:  // SMB2
    case 0x65735546u:  // FUSE
    case 0x01021997u:  // 9P
    case 0x00C36400u:  // Ceph
    case 0x5346414Fu:  // AFS
    case 0x0BD00BD0u:  // Lustre
      return true;
    default:
      return false;
  }
}

int watchKey() {
  return watchKeySource != nullptr ? watchKeySource() : pollKey();
}

void openHelp() {
  const HelpHook hook = setHelpHook(nullptr);
  setHelpHook(hook);
  if (hook != nullptr) hook();
  refreshScreen();
}

// What the watch knows of one file: what it looked like when last seen, and
// since when it has looked so. However the file came (written, moved in,
// linked, made writable), it is complete once nobody has it open for writing
// and it has not changed for the settle time.
struct Tracked {
  int64_t size = -1;
  int64_t mtimeNs = -1;
  uint64_t device = 0, inode = 0;  // a new file under the same name is another file
  int64_t stableSinceMs = 0;
};

bool sameLook(const Tracked& a, const Tracked& b) {
  return a.size == b.size && a.mtimeNs == b.mtimeNs && a.device == b.device && a.inode == b.inode;
}

bool statFile(const std::string& path, Tracked& look) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  look.size = st.st_size;
  look.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  look.device = st.st_dev;
  look.inode = st.st_ino;
  return true;
}

// Names for plotted files: ".$$$" in place of the extension (or added), then
// ".$01" to ".$99" for a name that was plotted before.
constexpr int kPlottedNames = 100;

std::string plottedName(const std::string& path, int attempt) {
  const std::string extension = extensionOf(path);
  char suffix[8];
  if (attempt == 0)
    std::snprintf(suffix, sizeof suffix, ".$$$");
  else
    std::snprintf(suffix, sizeof suffix, ".$%02d", attempt % kPlottedNames);
  return path.substr(0, path.size() - extension.size()) + suffix;
}

// A rename that never replaces a file already there (an earlier plot of the
// same name renamed), where the file system can tell.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
#ifdef SYS_renameat2
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kNoReplace) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (access(to.c_str(), F_OK) == 0) {
    errno = EEXIST;
    return -1;
  }
#endif
  return ::rename(from.c_str(), to.c_str());
}

// Renames a plotted file to the first of its plotted names that is free; 0,
// or -1 with errno (EEXIST when all of them are taken).
int renameOutOfTheWay(const std::string& path) {
  for (int attempt = 0; attempt < kPlottedNames; ++attempt) {
    if (renameWithoutReplacing(path, plottedName(path, attempt)) == 0) return 0;
    if (errno != EEXIST && errno != ENOTEMPTY) return -1;
  }
  errno = EEXIST;
  return -1;
}

int64_t settleMilliseconds() {
  return runOptions.settleMilliseconds >= 0 ? runOptions.settleMilliseconds : kSettleMilliseconds;
}

class Watch {
 public:
  Watch(const std::string& directory, bool pauseBefore, bool pauseAfter, bool useInotify)
      : directory_(directory), pauseBefore_(pauseBefore), pauseAfter_(pauseAfter) {
    if (useInotify) {
      inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (inotify_ >= 0 &&
          inotify_add_watch(inotify_, systemPath(directory_).c_str(),
                            IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                IN_DELETE | IN_ATTRIB) < 0) {
        // A directory that is not there (which the first reading reports):
        // a rescan on a timer does.
        close(inotify_);
        inotify_ = -1;
      }
      // On a network file system the events say only what this machine
      // did: a rescan on a timer finds what others write there.
      remote_ = onNetworkFileSystem(systemPath(directory_));
    }
  }
  ~Watch() {
    if (inotify_ >= 0) close(inotify_);
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  void run() {
    bool waitingMessage = true;
    bool firstPass = true;
    bool passNeeded = true;
    int64_t lastPass = -kPassSpacingMs;
    int64_t nextRescan = 0;
    while (!esc_ && !stop_) {
      if (const int key = watchKey(); key != 0) {
        if (key == kKeyEsc) esc_ = true;
        if (key == kKeyF1) openHelp();
        continue;
      }
      if (waitingMessage) {
        showStatus(kWaitingMessage);
        refreshScreen();
        waitingMessage = false;
      }
      readEvents(passNeeded);
      int64_t now = monotonicMilliseconds();
      if (now >= nextRescan || (nextSettle_ >= 0 && now >= nextSettle_)) passNeeded = true;
      if (passNeeded && now - lastPass >= kPassSpacingMs) {
        passNeeded = false;
        lastPass = now;
        // Where the events tell every change, the directory is read again
        // only when one comes; elsewhere on a timer as well.
        nextRescan = inotify_ < 0 ? now + kRescanWithoutInotifyMilliseconds
                     : remote_    ? now + kRescanMilliseconds
                                  : kNever;
        if (pass(firstPass)) waitingMessage = true;
        firstPass = false;
        // After a plot the directory is looked at again at once.
        if (waitingMessage) passNeeded = true;
        continue;
      }
      // Sleep until something happens: a key, a change in the directory, a
      // file's settle time, the next rescan; never a spin.
      now = monotonicMilliseconds();
      // Keys from the terminal wake the wait themselves; others are looked for.
      const bool keysWithoutFd = watchKeySource != nullptr || (!screenShown() && scriptLength() > 0);
      int64_t until = keysWithoutFd ? std::min(nextRescan, now + kLongestSleepMs) : nextRescan;
      if (nextSettle_ >= 0) until = std::min(until, nextSettle_);
      if (passNeeded) until = std::min(until, lastPass + kPassSpacingMs);
      struct pollfd fds[2];
      nfds_t count = 0;
      // While a pass waits for its spacing, the directory's events wait too.
      if (inotify_ >= 0 && !passNeeded) fds[count++] = {inotify_, POLLIN, 0};
      if (screenShown()) fds[count++] = {STDIN_FILENO, POLLIN, 0};
      const int64_t wait = std::max<int64_t>(until - now, 1);
      const struct timespec ts = {static_cast<time_t>(wait / 1000),
                                  static_cast<long>(wait % 1000) * 1'000'000};
      // Nothing to wake for at all (no terminal, no events, no timer) is a
      // watch that only a signal ends.
      ppoll(count > 0 ? fds : nullptr, count, until >= kNever ? nullptr : &ts, nullptr);
    }
  }

 private:
  void readEvents(bool& passNeeded) {
    if (inotify_ < 0) return;
    alignas(struct inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = read(inotify_, buffer, sizeof buffer);
      if (n <= 0) return;
      const int64_t now = monotonicMilliseconds();
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        passNeeded = true;
        if (event->mask & IN_IGNORED) {
          // The watch is gone with its directory: a rescan on a timer from now on.
          close(inotify_);
          inotify_ = -1;
          return;
        }
        if (event->mask & IN_Q_OVERFLOW) {
          // Events were lost: whatever is there settles afresh.
          for (auto& [name, t] : tracked_) t.stableSinceMs = now;
          continue;
        }
        if (event->len == 0) continue;
        const std::string name = event->name;
        if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
          tracked_.erase(name);
          continue;
        }
        // Any event is a change: the settle time starts again. A file not
        // known yet starts it when the pass first sees it.
        if (auto known = tracked_.find(name); known != tracked_.end())
          known->second.stableSinceMs = now;
      }
    }
  }

  // One reading of the directory, sending what is ready in directory order.
  // True when a plot went out.
  bool pass(bool firstPass) {
    nextSettle_ = -1;
    DirectorySearch search;
    int found = findFirst(search, directory_, "*.*", kSearchFiles);
    if (found == kSearchNoDirectory) {
      showError(kErrorDirectoryInvalid, directoryWithoutDrive(directory_).c_str());
      stop_ = true;
      return false;
    }
    bool plotted = false;
    std::map<std::string, Tracked> seen;
    for (; found == kSearchFound && !stop_; found = findNext(search)) {
      const std::string name = search.entry.name;
      const std::string extension = extensionOf(name);
      // Files renamed by earlier plots, and read-only files, stay where they are.
      if (extension.size() > 1 && extension[1] == '$') continue;
      const std::string path = directory_ + name;
      // A read-only file waits; made writable later, it is looked at then.
      if (!isWritableFile(systemPath(path))) continue;
      Tracked look;
      if (!statFile(systemPath(path), look)) continue;
      const int64_t now = monotonicMilliseconds();
      auto known = tracked_.find(name);
      Tracked t = known != tracked_.end() ? known->second : Tracked{};
      if (known == tracked_.end() || !sameLook(t, look)) {
        look.stableSinceMs = now;
        t = look;
      }
      (void)firstPass;
      const int64_t settle = settleMilliseconds();
      bool ready = now - t.stableSinceMs >= settle;
      // A writer that pauses longer than the settle time still has it open.
      if (ready && fileWriters(systemPath(path)) == kOpenForWriting) {
        t.stableSinceMs = now;
        ready = false;
      }
      if (!ready) {
        const int64_t at = t.stableSinceMs + settle;
        nextSettle_ = nextSettle_ < 0 ? at : std::min(nextSettle_, at);
        seen[name] = t;
        continue;
      }
      if (!plot(name, path)) break;
      plotted = true;
      tracked_.erase(name);
      // Each plotted file is disposed of before the next is looked at; the
      // search starts again so that nothing stale is sent.
      break;
    }
    if (!plotted) tracked_.swap(seen);
    // Files that came in while one was plotted are kept in mind.
    if (plotted)
      for (auto& [n, t] : seen) tracked_.insert({n, t});
    return plotted;
  }

  // Sends one file and disposes of it; false when the watch ends.
  bool plot(const std::string& name, const std::string& path) {
    const std::string base = baseNameOf(name);
    selectedPlot = base;
    showStatus("");
    if (sendPlot(path, pauseBefore_, pauseAfter_) != 1) {
      stop_ = true;
      return false;
    }
    const std::string system = systemPath(path);
    // Delete When Plotting may have removed it already: it is disposed of.
    if (settings.continuousDelete != 0) {
      if (unlink(system.c_str()) != 0 && errno != ENOENT) return disposalFailed(kErrorCantDelete, path);
    } else if (renameOutOfTheWay(system) != 0 && errno != ENOENT) {
      return disposalFailed(kErrorCantRename, path);
    }
    return true;
  }

  // A plotted file that cannot be put out of the way ends the watch, so that
  // it does not go out again; the message gives the system's reason.
  bool disposalFailed(int code, const std::string& path) {
    const int error = errno;
    showError(code, withReason(path, error).c_str());
    showStatus("");
    stop_ = true;
    return false;
  }

  std::string directory_;
  bool pauseBefore_, pauseAfter_;
  int inotify_ = -1;
  bool remote_ = false;  // the directory is on a network file system
  bool esc_ = false;
  bool stop_ = false;
  int64_t nextSettle_ = -1;
  std::map<std::string, Tracked> tracked_;
};

// The Y/N answer at a row of the dialog.
bool askAt(WindowId window, int row, const char* question) {
  writeText(window, row, 5, question);
  return askYesOrNo();
}

}  // namespace

void setWatchKeySource(WatchKeySource source) {
  watchKeySource = source;
}

void watchDirectory(const std::string& directory, bool pauseBefore, bool pauseAfter,
                    bool useInotify) {
  Watch watch(directory, pauseBefore, pauseAfter, useInotify);
  watch.run();
  showStatus("");
}

void continuousPlotting() {
  pushHelpCategory(kContinuousSetupHelpCategory);
  const WindowId window = openWindow(5, 10, 15, 70, Frame::kSingle, settings.menuGraphicsColor,
                                     settings.normalTextColor);
  if (window == kNoWindow) {
    popHelpCategory();
    return;
  }
  setWindowTitle(window, " Continuous Plotting Setup ", settings.boldTextColor);
  showCursor(true);
  auto endDialog = [&] {
    closeWindow(window);
    showCursor(false);
    popHelpCategory();
    refreshScreen();
  };

  std::string proposed = defaultDirectory;
  if (proposed.empty()) proposed = currentDirectory();
  const std::string prompt = "Search Path [" + cellText(shortenDirectory(proposed, 20)) + "]? ";
  writeText(window, 1, 5, prompt);
  setHelpCategory(kContinuousPathHelpCategory);
  std::string typed;
  if (readLine(window, 1, 5 + static_cast<int>(prompt.size()), kPathInputLength, typed) != 1)
    typed.clear();
  setHelpCategory(kContinuousSetupHelpCategory);
  // The path stays as typed; only a separator is added.
  std::string path = typed.empty() ? proposed : typed;
  if (!path.empty() && !isPathSeparator(path.back())) path += '/';
  defaultDirectory = path;

  if (settings.continuousDelete != 0) {
    writeCentred(window, 3, "Warning! ", settings.errorTextColor);
    writeCentred(window, 4,
                 ("In this mode, all files in " + cellText(shortenDirectory(path, 40))).c_str(),
                 settings.normalTextColor);
    writeCentred(window, 5, "will be deleted after plotting!!!  Yes, deleted!",
                 settings.normalTextColor);
    if (!askAt(window, 7, "Do you wish to continue [Y/N]? ")) {
      endDialog();
      return;
    }
  }

  clearWindow(window);
  setHelpCategory(kContinuousPauseHelpCategory);
  const bool pauseBefore = askAt(window, 1, "Do you wish to pause BEFORE each plot [Y/N]? ");
  const bool pauseAfter = askAt(window, 3, "Do you wish to pause AFTER each plot [Y/N]? ");
  setHelpCategory(kContinuousAbortHelpCategory);
  writeText(window, 5, 5, "Last chance....  ");
  if (askAt(window, 7, "Want to abort [Y/N]? ")) {
    endDialog();
    return;
  }
  closeWindow(window);
  showCursor(false);
  setHelpCategory(kContinuousWatchHelpCategory);
  refreshScreen();
  watchDirectory(path, pauseBefore, pauseAfter);
  popHelpCategory();
}

}  // namespace kestrova
