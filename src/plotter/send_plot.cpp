#include "plotter/send_plot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/run_options.h"
#include "core/settings_record.h"
#include "platform/ports/port_names.h"
#include "platform/system/file_info.h"
#include "platform/system/plot_file_names.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"
#include "plotter/interrupted_sends.h"
#include "plotter/plotter_status.h"
#include "plotter/port_output.h"
#include "ui/pick_list.h"

namespace kestrova {

namespace {

constexpr int kErrorPlotNotFound = 0;
constexpr int kErrorTimedOut = 7;
constexpr int kErrorCantDelete = 10;
constexpr int kErrorParallel = 25;

constexpr uint8_t kLightShade = 176;
constexpr uint8_t kFullBlock = 219;
constexpr int kBarRow = 3;
constexpr int kBarCells = 20;

// Looking for a key costs a system call on a terminal; every few milliseconds
// answers Esc as quickly and leaves the line to the plot.
constexpr int64_t kKeyPollNanoseconds = 10'000'000;

constexpr size_t kReadBlock = 4096;

int64_t monotonicNanoseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::string shortened(const std::string& path, int limit) {
  return cellText(shortenPath(path, limit));
}

SendPlotHelpers helpers;

// The plot file of the send now going out: the line on it for the
// confirmation box and its estimated plotting time (negative: none).
struct PlotEstimate {
  std::string path, line;
  double seconds = -1.0;
};
PlotEstimate estimate;

// "about 2 h 10 min", "about 12 min", "under a minute".
std::string aboutTime(double seconds) {
  const long long minutes = static_cast<long long>(seconds / 60.0 + 0.5);
  if (minutes < 1) return "under a minute";
  if (minutes < 60) return "about " + std::to_string(minutes) + " min";
  return "about " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

WindowId openStatusBox(int rows = 2) {
  const WindowId w = openWindow(10, 15, 11 + rows, 65, Frame::kSingle, settings.menuGraphicsColor,
                                settings.normalTextColor);
  if (w != kNoWindow) setWindowTitle(w, " Status ", settings.boldTextColor);
  return w;
}

// The window that was active before the send comes back on top, with the
// mouse, whichever way the send ends.
class SendSurroundings {
 public:
  SendSurroundings() : active_(activeWindow()) { setMouseEnabled(false); }
  ~SendSurroundings() {
    if (active_ != kNoWindow && windowOpen(active_)) raiseWindow(active_);
    setMouseEnabled(true);
    refreshScreen();
  }
  SendSurroundings(const SendSurroundings&) = delete;
  SendSurroundings& operator=(const SendSurroundings&) = delete;

 private:
  WindowId active_;
};

class PlotFile {
 public:
  ~PlotFile() { close(); }
  // 0 when open; else the errno of the failure (ENOENT for a file that is
  // not a regular file).
  int open(const std::string& path) {
    // Only a regular file is a plot: a FIFO or a device could wait forever.
    if (!isRegularFile(systemPath(path))) return ENOENT;
    fd_ = ::open(systemPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0 ? 0 : errno;
  }
  int64_t length() const { return fileLength(fd_); }
  bool seek(int64_t offset) { return lseek(fd_, offset, SEEK_SET) == offset; }
  ssize_t read(uint8_t* into, size_t size) {
    for (;;) {
      const ssize_t n = ::read(fd_, into, size);
      if (n >= 0 || errno != EINTR) return n;
    }
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The sending window with its bar.
class SendingWindow {
 public:
  explicit SendingWindow(const std::string& path) {
    pushHelpCategory(kSendingHelpCategory);
    window_ =
        openWindow(9, 15, 15, 65, Frame::kSingle, settings.menuGraphicsColor, settings.normalTextColor);
    if (window_ != kNoWindow) {
      setWindowTitle(window_, ("Sending: " + shortened(path, 30)).c_str(), settings.boldTextColor);
      writeCentred(window_, 1, ">>> Press Esc to abort sending file <<<", settings.normalTextColor);
      writeText(window_, kBarRow, 10, "Progress: ");
      writeChars(window_, kBarRow, 20, kLightShade, kBarCells);
    }
    refreshScreen();
  }
  ~SendingWindow() { close(); }
  SendingWindow(const SendingWindow&) = delete;
  SendingWindow& operator=(const SendingWindow&) = delete;

  void fillCell(int column) {
    if (window_ == kNoWindow) return;
    writeChars(window_, kBarRow, column, kFullBlock, 1);
    refreshScreenSoon();
  }
  // The estimated time the rest of the plot takes, on the row below the bar.
  void showTimeLeft(double seconds) {
    if (window_ == kNoWindow || seconds < 0.0) return;
    writeChars(window_, kBarRow + 1, 10, ' ', kBarCells + 20);
    writeText(window_, kBarRow + 1, 10, "Time left: " + aboutTime(seconds));
    refreshScreenSoon();
  }
  void close() {
    if (window_ == kNoWindow) return;
    closeWindow(window_);
    window_ = kNoWindow;
    popHelpCategory();
    refreshScreen();
  }

 private:
  WindowId window_ = kNoWindow;
};

void openHelp() {
  const HelpHook hook = setHelpHook(nullptr);
  setHelpHook(hook);
  if (hook != nullptr) hook();
  refreshScreen();
}

void reportPutFailure(int result) {
  if (result == kPutTimedOut)
    showError(kErrorTimedOut, "");
  else if (result == kPutDisconnected)
    showError(kErrorPlotterDisconnected, plotterPortNamed().c_str());
  else
    showError(kErrorParallel, parallelFailureText(result));
}

// The parallel port stays open from the first file of a plot to the last:
// a reader at the far end (a FIFO, a print server) takes a close between the
// header and the plot for the end of the job, and the trailer would be lost.
bool keepParallelOpen = false;

class ParallelPortKept {
 public:
  ParallelPortKept() { keepParallelOpen = true; }
  ~ParallelPortKept() {
    keepParallelOpen = false;
    if (plotterPortOpen()) closePlotterPort();
  }
  ParallelPortKept(const ParallelPortKept&) = delete;
  ParallelPortKept& operator=(const ParallelPortKept&) = delete;
};

// Returns false (and the send is over) on Esc at the confirmation.
bool confirmSend(const std::string& path) {
  // Without a terminal the request itself was the confirmation; a key typed
  // ahead (a scripted run) still answers.
  if (!screenShown() && !keyWaiting()) return true;
  // The plot's own line (pens, length, time) below the name, when there is one.
  const bool line = estimate.path == path && !estimate.line.empty();
  const WindowId box = openStatusBox(line ? 3 : 2);
  if (box != kNoWindow) {
    writeCentred(box, 0, ("Ready to send " + shortened(path, 30)).c_str(), settings.normalTextColor);
    if (line) writeCentred(box, 1, cellText(estimate.line).c_str(), settings.normalTextColor);
    writeCentred(box, line ? 2 : 1, ">>> Any key to start or ESC to abort <<<", settings.boldTextColor);
  }
  const int key = readKey();
  closeWindow(box);
  refreshScreen();
  return key != kKeyEsc;
}

void showDoneBox(const std::string& path) {
  pushHelpCategory(kSendDoneHelpCategory);
  const WindowId box = openStatusBox();
  if (box != kNoWindow) {
    writeCentred(box, 0, ("Done sending: " + shortened(path, 40)).c_str(), settings.normalTextColor);
    writeCentred(box, 1, ">>> Press any key to continue <<<", settings.boldTextColor);
  }
  soundBell();
  flushKeys();
  (void)readKey();
  closeWindow(box);
  popHelpCategory();
  refreshScreen();
}

}  // namespace

namespace {

// A send that goes on from where an interrupted one stopped: for the next
// send of `path`, `prefix` first, then the file from `offset`.
struct SendStart {
  bool set = false;
  std::string path, prefix;
  int64_t offset = 0;
};
SendStart nextStart;

}  // namespace

void setSendPlotHelpers(const SendPlotHelpers& h) { helpers = h; }

namespace {
int sendOneFile(const std::string& path, const std::string& shown, bool askFirst, bool showDone);
}  // namespace

int sendFile(const std::string& path, bool askFirst, bool showDone) {
  return sendOneFile(path, path, askFirst, showDone);
}

namespace {

// `path` goes out; the windows name `shown` (the plot, for its optimised copy).
int sendOneFile(const std::string& path, const std::string& shown, bool askFirst, bool showDone) {
  SendSurroundings surroundings;
  PlotFile file;
  if (const int error = file.open(path); error != 0) {
    // A file that is there but cannot be read is not "not found".
    if (error == ENOENT || error == ENOTDIR)
      showError(kErrorPlotNotFound, shortened(path, 40).c_str());
    else
      showError(kErrorPlotUnreadable, withReason(shortened(path, 40), error).c_str());
    return 0;
  }
  const int64_t length = file.length();
  if (askFirst && !confirmSend(shown)) return 0;

  SendingWindow sending(shown);
  const double seconds = estimate.path == shown ? estimate.seconds : -1.0;
  sending.showTimeLeft(seconds);
  const bool keepOpen = keepParallelOpen && isParallelPort(settings.plotterPort);
  if (!(keepOpen && plotterPortOpen()) && openPlotterPort() != 1) {
    // Nothing went out: no closing box that says it did.
    sending.close();
    showError(kErrorCantOpenPort, portOpenFailure().c_str());
    return 0;
  }
  bool failed = false;
  // A plotter that went away or a plot that could not be read: the send is
  // over, and the closing box would say otherwise.
  bool showBox = showDone;

  // Resuming: the state the rest needs, then the file from the resume point.
  const bool resuming = nextStart.set && nextStart.path == path;
  const std::string prefix = resuming ? nextStart.prefix : "";
  const int64_t start = resuming ? nextStart.offset : 0;
  for (size_t done = 0; !failed && done < prefix.size();) {
    size_t sent = 0;
    const int result = putBytesToPlotterPort(reinterpret_cast<const uint8_t*>(prefix.data()) + done,
                                             prefix.size() - done, sent);
    done += sent;
    if (result != kPutSent) {
      reportPutFailure(result);
      failed = true;
    }
  }
  if (start > 0 && !file.seek(start)) failed = true;
  // How far into the file the plotter surely got, for a later resume.
  auto reachedInFile = [&] {
    const int64_t taken = bytesSurelyTaken() - static_cast<int64_t>(prefix.size());
    return start + (taken > 0 ? taken : 0);
  };

  int64_t count = start;
  int64_t threshold = 5;
  int64_t lastKeyLook = 0;
  uint8_t block[kReadBlock];
  while (!failed) {
    const ssize_t got = file.read(block, sizeof block);
    if (got < 0) {
      showError(kErrorPlotUnreadable, withReason(shortened(path, 40), errno).c_str());
      failed = true;
      showBox = false;
      break;
    }
    if (got == 0) break;
    size_t done = 0;
    while (!failed && done < static_cast<size_t>(got)) {
      size_t sent = 0;
      const int result = putBytesToPlotterPort(block + done, static_cast<size_t>(got) - done, sent);
      if (result != kPutSent) {
        reportPutFailure(result);
        failed = true;
        if (result == kPutDisconnected) showBox = false;
      }
      // The bar, byte by byte: at most one cell per byte. Percentages are
      // taken in 64 bits, so plots of more than 21 MB do not wrap. The bytes
      // between cells are skipped over: the first byte whose percentage is
      // above the threshold is the one that fills the next cell.
      const int64_t end = count + static_cast<int64_t>(sent);
      for (;;) {
        // The byte that fills the next cell: the first whose percentage
        // (bytes * 100 / length, 100 with no length) is above the threshold.
        int64_t next = end + 1;
        if (length > 0) {
          const int64_t above = (threshold + 1) * length;
          next = std::max(count + 1, above / 100 + (above % 100 != 0));
        } else if (threshold < 100) {
          next = count + 1;
        }
        if (next > end) break;
        count = next;
        threshold += 5;
        sending.fillCell(static_cast<int>(threshold / 5 + 18));
        if (seconds >= 0.0) sending.showTimeLeft(seconds * static_cast<double>(length - count) / length);
      }
      count = end;
      done += sent;
      const int64_t at = monotonicNanoseconds();
      if (screenShown() && at - lastKeyLook < kKeyPollNanoseconds) continue;
      lastKeyLook = at;
      const int key = pollKey();
      if (key == kKeyF1) {
        openHelp();
      } else if (key == kKeyEsc) {
        recordInterruptedSend(path, reachedInFile());
        sending.close();
        file.close();
        closePlotterPort();
        return 0;
      }
    }
  }
  file.close();
  const int64_t reached = plotterPortOpen() ? reachedInFile() : start;
  // The line drains before the plot counts as sent: a plot whose tail never
  // left is not done. A parallel port kept for the next file of the plot
  // stays open, unless this file failed.
  if (plotterPortOpen() && !(keepOpen && !failed)) {
    if (const int result = closePlotterPort(); result != kPutSent && !failed) {
      reportPutFailure(result);
      failed = true;
      if (result == kPutDisconnected) showBox = false;
    }
  }
  if (failed)
    recordInterruptedSend(path, reached);
  else
    forgetInterruptedSend(path);
  sending.close();
  if (showBox) showDoneBox(shown);
  return failed ? 0 : 1;
}

}  // namespace

namespace {

// One step of the plotter's status exchange, in a port session of its own;
// its notes shown. A port that does not open is left to the send to report.
void statusSession(PlotterStatus& status, bool beforePlot) {
  if (openPlotterPort() != 1) return;
  if (beforePlot)
    identifyPlotter(status);
  else
    finishPlotterStatus(status);
  closePlotterPort();
  for (const std::string& note : status.notes) showPlotterNote(note);
  status.notes.clear();
}

}  // namespace

int sendPlot(const std::string& path, bool askFirst, bool showDone) {
  const std::string header = settings.headerFile;
  const std::string trailer = settings.trailerFile;
  const bool haveHeader = !header.empty();
  const bool haveTrailer = !trailer.empty();
  ParallelPortKept kept;
  // The plotter says what it is before the plot, and what went wrong once it
  // has drawn it; the closing box waits for that.
  // A plot that is not there is reported by the send, without a question first.
  const bool queries = statusQueriesApply() && isRegularFile(systemPath(haveHeader ? header : path));
  PlotterStatus status;
  if (queries) statusSession(status, true);
  const bool doneAtEnd = showDone && !queries;
  // The plot's line for the confirmation box and its time; the copy with its
  // pen travel optimised, when the setting asks for one, goes out in its place.
  estimate = PlotEstimate{};
  std::string copy;
  if (helpers.optimisedCopy != nullptr && penTravelSetting() != kPenTravelAsGiven)
    copy = helpers.optimisedCopy(path);
  // Nobody sees the line or the time left without a terminal (unless keys
  // typed ahead answer the box): the plot is not read for them then.
  if (helpers.summary != nullptr && (screenShown() || keyWaiting())) {
    estimate.path = path;
    estimate.line = helpers.summary(copy.empty() ? path : copy, estimate.seconds);
  }
  struct RemoveCopy {
    const std::string& copy;
    ~RemoveCopy() {
      if (!copy.empty()) ::unlink(systemPath(copy).c_str());
      estimate = PlotEstimate{};
    }
  } removeCopy{copy};
  if (haveHeader && sendFile(header, askFirst, false) != 1) return 0;
  if (sendOneFile(copy.empty() ? path : copy, path, askFirst && !haveHeader,
                  doneAtEnd && !haveTrailer) != 1)
    return 0;
  if (haveTrailer && sendFile(trailer, false, doneAtEnd) != 1) return 0;
  if (queries) {
    statusSession(status, false);
    if (showDone) showDoneBox(haveTrailer ? trailer : path);
  }
  if (settings.deleteWhenPlotting != 0 && ::unlink(systemPath(path).c_str()) != 0) {
    showError(kErrorCantDelete, path.c_str());
    return 0;
  }
  return 1;
}

int sendPlotResumed(const std::string& path, const std::string& prefix, int64_t offset) {
  nextStart = SendStart{true, path, prefix, offset};
  const int result = sendPlot(path, true, true);
  nextStart = SendStart{};
  return result;
}

int sendSelectedPlot() {
  const std::string path = selectedPlotFile();
  // Counted before: Delete When Plotting may remove the plot.
  int64_t bytes = 0;
  for (const std::string& file :
       {std::string(settings.headerFile), path, std::string(settings.trailerFile)}) {
    struct stat st;
    if (!file.empty() && ::stat(systemPath(file).c_str(), &st) == 0) bytes += st.st_size;
  }
  const int result = sendPlot(path, true, true);
  // Without a terminal, the one line that says what was done, as -D gives.
  if (result == 1 && runOptions.summary && !screenShown()) {
    const bool header = settings.headerFile[0] != '\0', trailer = settings.trailerFile[0] != '\0';
    const int port = settings.plotterPort;
    reportOnStandardError("sent " + path + " to " + portName(port) + " " + portDevice(port) +
                          " (" + std::to_string(bytes) + " bytes" +
                          (header && trailer ? " with the header and trailer"
                           : header          ? " with the header"
                           : trailer         ? " with the trailer"
                                             : "") +
                          ")");
  }
  return result;
}

}  // namespace kestrova
