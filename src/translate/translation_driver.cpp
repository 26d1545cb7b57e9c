#include "translate/translation_driver.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <optional>
#include <string>

#include "core/error_report.h"
#include "core/path_names.h"
#include "core/run_options.h"
#include "core/settings_record.h"
#include "platform/system/file_info.h"
#include "platform/system/plot_file_names.h"
#include "platform/system/program_location.h"
#include "platform/system/temp_output.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"
#include "plotter/send_plot.h"
#include "translate/dxf_writer.h"
#include "translate/output_options.h"
#include "translate/output_sink.h"
#include "translate/stroke_output.h"
#include "translate/translation_interpreter.h"
#include "translate/translation_log.h"
#include "ui/dialogs.h"

namespace kestrova {

namespace {

// Error codes the driver reports.
constexpr int kErrorPlotNotFound = 0;
constexpr int kErrorZoomedPlot = 12;
constexpr int kErrorTempFile = 13;
constexpr int kErrorDxfFile = 14;
constexpr int kErrorLogFile = 17;

// Lengths paths are shortened to in the messages.
constexpr int kPlotPathLimit = 40;
constexpr int kTargetPathLimit = 25;

// The counters stand at window column 28, after "Commands scanned: ".
constexpr int kCounterColumn = 28;

// The progress window is looked after between commands, but not at every one:
// the clock is read once every kCommandsBetweenLooks commands (well under a
// millisecond of work), the keyboard is asked every few milliseconds, and the
// counters are painted a few times a second, which the eye cannot tell from
// painting them at every increment. Esc and F1 answer within a tenth of a second.
constexpr int kCommandsBetweenLooks = 256;

// The percentage line shows up only for a run that lasts.
constexpr int64_t kProgressDelayNanoseconds = 500 * 1000 * 1000;
constexpr int64_t kKeyPollNanoseconds = 10 * 1000 * 1000;
constexpr int64_t kPaintNanoseconds = 100 * 1000 * 1000;

ZoomedPlotSender zoomedPlotSender = nullptr;

// Opens the plot file `path`; false after the error is shown: "not found" only
// for a file that does not exist, else why it cannot be read.
bool openPlotForReading(PlotStream& stream, const std::string& path) {
  const std::string shown = shortenPath(path, kPlotPathLimit);
  struct stat st;
  int reason = 0;
  if (stat(systemPath(path).c_str(), &st) != 0) {
    reason = errno;
    if (reason == ENOENT || reason == ENOTDIR) {
      showError(kErrorPlotNotFound, shown.c_str());
      return false;
    }
  } else if (S_ISDIR(st.st_mode)) {
    reason = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    // Only a regular file is a plot: opening a FIFO or a device could wait forever.
    reason = EINVAL;
  } else if (stream.open(path.c_str()) != 1) {
    reason = errno != 0 ? errno : EIO;
  }
  if (reason == 0) return true;
  showError(kErrorPlotUnreadable,
            reason == EINVAL ? (shown + " \u2014 not a regular file").c_str()
                             : withReason(shown, reason).c_str());
  return false;
}

// A size as people read it: "812 bytes", "18.4 KB", "1.7 MB".
std::string sizeText(int64_t bytes) {
  char text[32];
  if (bytes < 1024)
    std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
  else if (bytes < 1024 * 1024)
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024);
  else
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024 * 1024));
  return text;
}

int64_t monotonicNanoseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The aspect ratio is 1.0 for the run and comes back however the run ends.
class AspectRatioForRun {
 public:
  AspectRatioForRun() : saved_(settings.screenAspect) { settings.screenAspect = 1.0; }
  ~AspectRatioForRun() { settings.screenAspect = saved_; }
  AspectRatioForRun(const AspectRatioForRun&) = delete;
  AspectRatioForRun& operator=(const AspectRatioForRun&) = delete;

 private:
  double saved_;
};

// The current help category as it was before the run, whichever way it ends.
class HelpCategoryForRun {
 public:
  HelpCategoryForRun() { pushHelpCategory(currentHelpCategory()); }
  ~HelpCategoryForRun() { popHelpCategory(); }
  HelpCategoryForRun(const HelpCategoryForRun&) = delete;
  HelpCategoryForRun& operator=(const HelpCategoryForRun&) = delete;
};

// The progress window with its two counters, and the keyboard of the run.
// The counters are the run's own integers, painted now and then; and whenever
// a box is about to cover the window (an error of the run, F1's help) and
// when the run is over, so that what the user sees is always the true count.
class ProgressWindow : public TranslationHooks, private ErrorPresenter {
 public:
  ProgressWindow(TranslationOutput output, const TranslationRun& run) : run_(run) {
    const bool plot = output == TranslationOutput::kPlot;
    const char* title = plot                      ? " Generating Clipped Plot File... "
                        : settings.binaryDxf != 0 ? " Generating Binary DXF File... "
                                                  : " Generating ASCII DXF File... ";
    window_ = openWindow(10, 15, 17, 65);
    if (window_ != kNoWindow) {
      setWindowTitle(window_, title, settings.boldTextColor);
      writeText(window_, 1, 10, "Commands scanned: 0");
      writeText(window_, 2, 10, "Vectors written:  0");
      underneath_ = setErrorPresenter(this);
    }
    setHelpCategory(plot ? kPlotProgressHelpCategory : kDxfProgressHelpCategory);
    refreshScreen();
  }
  ~ProgressWindow() override {
    close();
    endProgressLine();
  }

  // Without a terminal for the screens, a long run shows its percentage of
  // `stream` read on one line of standard error, when the run asks for it.
  void showProgressOf(const PlotStream& stream, const std::string& name) {
    if (screenShown() || !(runOptions.progress || runOptions.progressWhenLong)) return;
    stream_ = &stream;
    name_ = name;
    started_ = monotonicNanoseconds();
    // Asked for, the line stands from the start; else only a run that lasts shows it.
    if (runOptions.progress) {
      started_ -= kProgressDelayNanoseconds;
      showProgressLine(true);
    }
  }
  // A completed run's line at 100% when it was asked for; then the line is
  // cleared for what follows.
  void endProgressLine(bool completed = false) {
    if (completed && stream_ != nullptr && runOptions.progress && lineShown_) {
      shownPercent_ = -1;
      showPercent(100);
    }
    stream_ = nullptr;
    if (!lineShown_) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(lineLength_), "");
    std::fflush(stderr);
    lineShown_ = false;
  }
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  void close() {
    if (window_ == kNoWindow) return;
    paintCounters();
    setErrorPresenter(underneath_);
    closeWindow(window_);
    window_ = kNoWindow;
    refreshScreen();
  }

  void showAbortNote() {
    if (window_ == kNoWindow) return;
    writeCentred(window_, 4, ">>> Hit Esc to abort <<<", settings.boldTextColor);
    refreshScreen();
  }

  int pollKey() override {
    // Without a terminal the keys come from a script (or nowhere), and
    // nobody looks at the counters: no clock, no painting, only the
    // percentage line when there is one.
    if (!screenShown()) {
      // Keys come only from a script there: while none is waiting, a look
      // every few hundred commands is enough for the percentage line.
      if (scriptLength() == 0 && --untilLook_ > 0) return 0;
      untilLook_ = kCommandsBetweenLooks;
      if (stream_ != nullptr) showProgressLine();
      return kestrova::pollKey();
    }
    if (--untilLook_ > 0) return 0;
    untilLook_ = kCommandsBetweenLooks;
    const int64_t now = monotonicNanoseconds();
    if (now - lastPaint_ >= kPaintNanoseconds) {
      lastPaint_ = now;
      paintCounters();
      refreshScreen();
    }
    if (now - lastPoll_ < kKeyPollNanoseconds) return 0;
    lastPoll_ = now;
    return kestrova::pollKey();
  }

  void showHelp() override {
    paintCounters();
    // F1 opens what the key waits open: the help viewer's hook.
    const HelpHook hook = setHelpHook(nullptr);
    setHelpHook(hook);
    if (hook != nullptr) hook();
    refreshScreen();
  }

 private:
  void showProgressLine(bool now = false) {
    const int64_t clock = monotonicNanoseconds();
    if (!now && (clock - started_ < kProgressDelayNanoseconds || clock - lastPaint_ < kPaintNanoseconds))
      return;
    lastPaint_ = clock;
    const int64_t size = stream_->size();
    showPercent(size <= 0 ? 0 : static_cast<int>(stream_->tell() * 100 / size));
  }
  void showPercent(int percent) {
    if (lineShown_ && percent == shownPercent_) return;
    shownPercent_ = percent;
    const std::string line = "kestrova: " + name_ + " " + std::to_string(percent) + "%";
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    if (line.size() > lineLength_) lineLength_ = line.size();
    lineShown_ = true;
  }

  // An error of the run: the counters are brought up to date under the box.
  void presentError(int code, const std::string& message) override {
    endProgressLine();
    paintCounters();
    if (underneath_ != nullptr)
      underneath_->presentError(code, message);
    else
      reportOnStandardError(message);
  }
  void presentStatus(const char* text) override {
    if (underneath_ != nullptr) underneath_->presentStatus(text);
  }

  void paintCounters() {
    if (window_ == kNoWindow) return;
    paintCounter(1, run_.commandsScanned, shownCommands_);
    paintCounter(2, run_.vectorsWritten, shownVectors_);
  }
  void paintCounter(int row, int32_t value, int32_t& shown) {
    if (value == shown) return;
    shown = value;
    char text[16];
    char* end = formatInteger(value, text);
    *end = '\0';
    writeText(window_, row, kCounterColumn, text);
  }

  const TranslationRun& run_;
  const PlotStream* stream_ = nullptr;  // the percentage line's stream; nullptr = no line
  std::string name_;
  int64_t started_ = 0;
  int shownPercent_ = -1;
  std::size_t lineLength_ = 0;
  bool lineShown_ = false;
  WindowId window_ = kNoWindow;
  ErrorPresenter* underneath_ = nullptr;
  int32_t shownCommands_ = 0, shownVectors_ = 0;
  int untilLook_ = 1;
  int64_t lastPoll_ = 0, lastPaint_ = 0;
};

// The overwrite question. Without a terminal nobody can answer, and the safe
// answer (keep the file) is said on standard error, where no box shows it.
bool mayWrite(const std::string& path) {
  // --force is the answer given beforehand.
  if (runOptions.force) return true;
  if (confirmOverwrite(settings.menuGraphicsColor, settings.normalTextColor, highlightAttribute(),
                       path))
    return true;
  if (!screenShown())
    reportOnStandardError(path +
                          " already exists; not overwritten without a terminal to ask"
                          " (--force replaces it)");
  return false;
}

// The plot file being read, as it stood when the run began: a file that
// changes size, or loses its last name, while it is read gives an output of
// half of one plot or of two, and the run fails.
struct PlotIdentity {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
};

PlotIdentity identityOf(const PlotStream& stream) {
  PlotIdentity id;
  struct stat st;
  if (stream.descriptor() >= 0 && fstat(stream.descriptor(), &st) == 0) {
    id.known = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
  }
  return id;
}

// What became of the plot since the run began: "" when nothing did.
std::string plotChange(const PlotStream& stream, const PlotIdentity& before) {
  if (!before.known) return "";
  struct stat st;
  if (fstat(stream.descriptor(), &st) != 0 || st.st_nlink == 0)
    return "it was removed while it was read";
  if (st.st_size != before.size) return "it changed size while it was read";
  return "";
}

// Why `path` cannot take an output, or "" when it can: it must not exist, or
// be a regular file or a link to one, and not the plot being read. A device,
// a FIFO or a socket would be replaced by a plain file (a link to one, too),
// and the plot itself would be lost. `keepMode` receives a regular file's
// permissions, for the file that replaces it (0 when there is none), and
// `writeTo` the name to write: the file a link leads to, so that the link
// stays a link, else `path` itself.
std::string outputRefusal(const std::string& path, const PlotIdentity& plot, mode_t* keepMode,
                          std::string* writeTo) {
  *keepMode = 0;
  *writeTo = path;
  struct stat st;
  const std::string name = systemPath(path);
  if (stat(name.c_str(), &st) != 0) return "";
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (plot.known && st.st_dev == plot.device && st.st_ino == plot.inode)
    return "it is the plot being read";
  *keepMode = st.st_mode & 0777;
  struct stat linkStat;
  if (lstat(name.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode)) {
    char real[PATH_MAX];
    if (realpath(name.c_str(), real) != nullptr) *writeTo = real;
  }
  return "";
}

// A replaced file's permissions for its replacement (the umask does not
// narrow them: the user chose them once already).
void keepModeOf(TempOutput& out, mode_t mode) {
  if (mode != 0 && out.stream != nullptr) (void)fchmod(fileno(out.stream), mode);
}

// Where a temporary file was to stand, for error 13: its name is made up as
// it is created, so the directory is what tells the user where it failed.
std::string temporaryPlace(const std::string& target) {
  const std::string directory = directoryOf(target);
  return shortenDirectory(directory.empty() ? currentDirectory() : directory, kPlotPathLimit);
}

// The log with its own temporary file: it takes its name at the end of the
// run, with its closing line, whichever way the run ended.
// The sink is declared after the file, so it goes first: it must never
// outlive the stream it writes to.
struct LogFile {
  TempOutput file;
  std::optional<OutputSink> sink;
  std::string name;

  // The closing line, then the name; false (error 17 shown) when any of the
  // log could not be written.
  bool finish(TranslationEnd end) {
    if (!sink) return true;
    writeLogClosing(*sink, end);
    const bool flushed = sink->flush();
    int reason = flushed ? 0 : sink->error();
    sink.reset();
    if (flushed && commitTempOutput(file)) return true;
    if (flushed) reason = errno;
    discardTempOutput(file);
    showError(kErrorLogFile, withReason(shortenPath(name, kPlotPathLimit), reason).c_str());
    return false;
  }
};

}  // namespace

bool openPlotFileForReading(PlotStream& stream, const std::string& path) {
  return openPlotForReading(stream, path);
}

std::string dxfTargetName(const std::string& plotPath) {
  return std::string(defaultDirectory) + baseNameOf(plotPath) +
         extensionInCaseOf(extensionOf(plotPath), ".DXF", settings.plotExtension);
}

std::string logFileName(const std::string& plotPath) {
  return std::string(defaultDirectory) + baseNameOf(plotPath) +
         extensionInCaseOf(extensionOf(plotPath), ".LOG", settings.plotExtension);
}

std::string clippedPlotTargetName() {
  return defaultDirectory + "KESTRV" + settings.plotExtension;
}

void setZoomedPlotSender(ZoomedPlotSender sender) {
  zoomedPlotSender = sender;
}

int translatePlot(PlotStream& stream, TranslationOutput output, bool zoomed) {
  const bool dxf = output == TranslationOutput::kDxf;
  HelpCategoryForRun helpCategory;

  TranslationRun run;
  run.output = output;
  run.zoom = zoomed;
  // The clip window is set here from the configured aspect ratio; the run
  // itself maps with 1.0.
  prepareTranslation(run);
  AspectRatioForRun aspect;

  if (zoomed) {
    askOutputOptions(run.fit);
    chooseFitFactor(run.fit);
  }

  ProgressWindow progress(output, run);
  run.hooks = &progress;

  const std::string plotPath = selectedPlotFile();
  // -o names the DXF of a command-line translation; its log stands beside it.
  const bool named = dxf && !zoomed && !runOptions.outputPath.empty();
  const std::string target = named ? runOptions.outputPath
                             : dxf ? dxfTargetName(plotPath)
                                   : clippedPlotTargetName();
  const PlotIdentity plot = identityOf(stream);
  mode_t targetMode = 0;
  std::string targetFile;
  const std::string refused = outputRefusal(target, plot, &targetMode, &targetFile);
  if (!refused.empty()) {
    showError(dxf ? kErrorDxfFile : kErrorZoomedPlot,
              (shortenPath(target, kTargetPathLimit) + " \u2014 " + refused).c_str());
    return kTranslateFailed;
  }
  if (!mayWrite(target)) return kTranslateDeclined;

  TempOutput out;
  if (!openTempOutput(out, targetFile)) {
    showError(kErrorTempFile, withReason(temporaryPlace(targetFile), errno).c_str());
    return kTranslateFailed;
  }
  keepModeOf(out, targetMode);

  LogFile log;
  if (settings.logIgnoredCommands != 0) {
    log.name = named ? derivedFileName(target, ".LOG", settings.plotExtension) : logFileName(plotPath);
    // Refused before the question, like the target: a directory by the log's
    // name could never take it, and found only at the rename it would come
    // after the drawing had already taken its own.
    mode_t logMode = 0;
    std::string logFile;
    const std::string logRefused = outputRefusal(log.name, plot, &logMode, &logFile);
    if (!logRefused.empty()) {
      showError(kErrorLogFile,
                (shortenPath(log.name, kPlotPathLimit) + " \u2014 " + logRefused).c_str());
      return kTranslateFailed;
    }
    if (!mayWrite(log.name)) return kTranslateDeclined;  // `out` is removed on the way out
    if (!openTempOutput(log.file, logFile)) {
      showError(kErrorLogFile, withReason(shortenPath(log.name, kPlotPathLimit), errno).c_str());
      return kTranslateFailed;
    }
    keepModeOf(log.file, logMode);
    log.sink.emplace(log.file.stream);
    writeLogOpening(*log.sink, target.c_str());
  }

  progress.showAbortNote();
  progress.showProgressOf(stream, shortenPath(plotPath, kPlotPathLimit));

  // Like the log's, this sink goes before the file it writes to.
  // It writes to the file's descriptor in large blocks (the stream's own
  // buffer stays empty) and hands what is done to the disk as it goes.
  std::optional<OutputSink> sink;
  sink.emplace(fileno(out.stream));
  sink->startWriteBackAsItGoes();
  // A writer thread of its own only where there is much to write: for a small
  // plot starting the thread costs more time and memory than it saves.
  constexpr int64_t kPlotBytesForTheWriter = 64 * 1024;
  if (stream.size() >= kPlotBytesForTheWriter) sink->writeInBackground();
  run.out = &*sink;
  run.log = log.sink ? &*log.sink : nullptr;
  if (dxf) {
    OutputSink* previous = dxfOutput();
    setDxfOutput(run.out);
    writePrologue(run.fit.range.lowX, run.fit.range.highX);
    setDxfOutput(previous);
  }

  TranslationEnd end = interpretTranslation(stream, run);
  if (end == kTranslationCompleted) {
    const std::string change = plotChange(stream, plot);
    if (!change.empty()) {
      showError(kErrorPlotUnreadable,
                (shortenPath(plotPath, kPlotPathLimit) + " \u2014 " + change).c_str());
      end = kTranslationFailed;
    }
  }

  if (end != kTranslationCompleted) {
    sink.reset();
    discardTempOutput(out);
    log.finish(end);
    return end == kTranslationAborted ? kTranslateAborted : kTranslateFailed;
  }

  if (dxf) {
    OutputSink* previous = dxfOutput();
    setDxfOutput(run.out);
    writeEpilogue();
    setDxfOutput(previous);
  }
  // Write errors (a full disk) are found here: the sink remembers the first,
  // and the commit checks the flush, the sync and the rename.
  const bool flushed = sink->flush();
  int reason = flushed ? 0 : sink->error();
  sink.reset();
  const bool written = flushed && commitTempOutput(out);
  if (!written) {
    if (flushed) reason = errno;
    discardTempOutput(out);
    showError(dxf ? kErrorDxfFile : kErrorZoomedPlot,
              withReason(shortenPath(target, kTargetPathLimit), reason).c_str());
    // The log tells how the interpretation ended, and it did complete.
    log.finish(kTranslationCompleted);
    return kTranslateFailed;
  }
  if (!log.finish(kTranslationCompleted)) return kTranslateFailed;

  progress.close();
  progress.endProgressLine(true);
  // Without a terminal, the one line that says what was done.
  if (dxf && !zoomed && runOptions.summary && !screenShown()) {
    struct stat st;
    const int64_t bytes = stat(systemPath(target).c_str(), &st) == 0 ? st.st_size : 0;
    const std::string unknown = unknownCommandsSummary(run.unknown);
    reportOnStandardError("wrote " + target + " (" + std::to_string(run.vectorsWritten) +
                          " vectors, " + sizeText(bytes) + ")" +
                          (unknown.empty() ? "" : "; " + unknown));
  }
  if (!dxf) {
    if (zoomedPlotSender != nullptr)
      zoomedPlotSender(target);
    else
      sendPlot(target, true, true);
  }
  return kTranslateDone;
}

int translatePlotToDxf() {
  const std::string path = selectedPlotFile();
  PlotStream stream;
  if (!openPlotForReading(stream, path)) return kTranslateFailed;
  interpreter.screenWidth = interpreter.screenHeight = 1;
  interpreter.panX = interpreter.panY = 0;
  interpreter.zoom = 1.0;
  const int result = translatePlot(stream, TranslationOutput::kDxf, false);
  stream.close();
  return result;
}

}  // namespace kestrova
