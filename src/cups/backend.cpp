#include "cups/backend.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "cups/device_listing.h"
#include "cups/device_uri.h"
#include "emulation/emulation_file.h"
#include "platform/ports/port_names.h"
#include "platform/ports/serial_line.h"
#include "platform/system/program_location.h"
#include "plotter/plotter_status.h"
#include "plotter/port_output.h"
#include "insight/pen_travel.h"
#include "plotlang/plot_stream.h"
#include "resume/resume_plan.h"
#include "translate/output_sink.h"

namespace kestrova {

namespace {

volatile sig_atomic_t cancelled = 0;

void onCancel(int) { cancelled = 1; }

// How long to wait before trying a port that would not open again.
constexpr int64_t kReopenNanoseconds = 2'000'000'000;
constexpr size_t kReadBlock = 4096;
constexpr int kMaxCopies = 1000;
constexpr uint8_t kEndOfText = 3;

// One line to CUPS, whole, with control bytes (from a title or a device name)
// made harmless.
void tell(const std::string& prefix, const std::string& text) {
  std::string line = prefix;
  for (unsigned char c : text) line.push_back(c < 32 || c == 127 ? '?' : static_cast<char>(c));
  line.push_back('\n');
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// The library's own messages (an emulation file's bad line) go to the job's
// log, not to the user's screen.
class BackendPresenter : public ErrorPresenter {
 public:
  void presentError(int, const std::string& message) override { tell("DEBUG: ", message); }
  void presentStatus(const char*) override {}
};

int64_t now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The job's bytes: the named file, or standard input copied into a temporary
// file (unlinked at once), so its length is known and it can be read again.
class JobFile {
 public:
  ~JobFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // 0, or the errno of what failed.
  int openNamed(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return errno;
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return EINVAL;
    length_ = st.st_size;
    return 0;
  }
  int copyStandardInput() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kestrova-job-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return errno;
    ::unlink(name.data());
    uint8_t block[kReadBlock];
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
      if (n < 0 && errno == EINTR) {
        if (cancelled) return EINTR;
        continue;
      }
      if (n < 0) return errno;
      if (n == 0) break;
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(fd_, block + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        done += w;
      }
      length_ += n;
    }
    return 0;
  }
  int64_t length() const { return length_; }
  // The whole job, for sending and for planning a resume; 0 or the errno.
  int readAll(std::string& into) {
    into.clear();
    if (lseek(fd_, 0, SEEK_SET) != 0) return errno;
    char block[kReadBlock];
    for (;;) {
      const ssize_t n = ::read(fd_, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;
      into.append(block, static_cast<size_t>(n));
    }
  }
  ssize_t read(uint8_t* into, size_t size) {
    for (;;) {
      const ssize_t n = ::read(fd_, into, size);
      if (n >= 0 || errno != EINTR) return n;
    }
  }

 private:
  int fd_ = -1;
  int64_t length_ = 0;
};

// Whether the bytes sent so far leave the plotter inside a label, whose text
// only its terminator ends (ETX unless DT changed it).
class LabelTracker {
 public:
  void take(uint8_t b) {
    if (terminatorNext_) {
      terminator_ = b;
      terminatorNext_ = false;
      previous_ = 0;
      return;
    }
    if (inLabel_) {
      if (b == terminator_) inLabel_ = false;
      return;
    }
    const int upper = (b >= 'a' && b <= 'z') ? b - 32 : b;
    if (previous_ == 'L' && upper == 'B')
      inLabel_ = true;
    else if (previous_ == 'D' && upper == 'T')
      terminatorNext_ = true;
    previous_ = (upper >= 'A' && upper <= 'Z') ? upper : 0;
    if (inLabel_ || terminatorNext_) previous_ = 0;
  }
  bool inLabel() const { return inLabel_; }
  uint8_t terminator() const { return terminator_; }

 private:
  bool inLabel_ = false;
  bool terminatorNext_ = false;
  uint8_t terminator_ = kEndOfText;
  int previous_ = 0;
};

struct Job {
  std::string title;
  std::string device;
  int copies = 1;
  bool hpgl = true;
};

// The port the settings name for the device: COM1 or LPT1, pointed at it.
void pointPortAt(const std::string& device) {
  const bool parallel = isParallelDevice(device);
  settings.plotterPort = static_cast<int16_t>(parallel ? kFirstParallelPort : 1);
  ::setenv(parallel ? "KESTROVA_LPT1" : "KESTROVA_COM1", device.c_str(), 1);
}

class Sender {
 public:
  explicit Sender(const Job& job) : job_(job) {}

  // Opens the port, waiting (and saying so) while the device is missing or
  // busy. False when cancelled, or with `fatal` set when it will never open.
  bool open(int& exitCode) {
    bool waiting = false;
    sessionPut_ = segmentStart_ = segmentPrefix_ = 0;
    labels_ = LabelTracker{};
    tell("STATE: ", "+connecting-to-device");
    for (;;) {
      if (cancelled) {
        tell("STATE: ", "-connecting-to-device");
        exitCode = kBackendCancel;
        return false;
      }
      struct stat st;
      if (::stat(job_.device.c_str(), &st) == 0 && !S_ISCHR(st.st_mode)) {
        tell("ERROR: ", job_.device + " is not a serial or parallel device");
        exitCode = kBackendStop;
        return false;
      }
      if (!isParallelDevice(job_.device)) {
        // A device that opens but is no serial line will never carry a plot.
        const int fd = ::open(job_.device.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        const bool notALine = fd >= 0 && isatty(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (notALine) {
          tell("ERROR: ", job_.device + " is not a serial line");
          exitCode = kBackendStop;
          return false;
        }
      }
      if (openPlotterPort() == 1) break;
      if (!waiting) {
        tell("STATE: ", "+offline-report");
        tell("INFO: ", "Waiting for the plotter's port (" + portOpenFailure() + ")");
        waiting = true;
      }
      sleepNanoseconds(kReopenNanoseconds);
    }
    tell("STATE: ", "-connecting-to-device");
    if (waiting) tell("STATE: ", "-offline-report");
    return true;
  }

  // How a put ended.
  enum PutEnd { kPutDone, kPutCancelled, kPutFailed, kPutReconnected };

  // From here on the bytes put are the job's from `offset`, after `prefix`
  // bytes of state: what a resume needs to know how far the plotter got.
  void beginSegment(int64_t offset, size_t prefix) {
    segmentOffset_ = offset;
    segmentStart_ = sessionPut_;
    segmentPrefix_ = static_cast<int64_t>(prefix);
  }
  // After kPutReconnected: how far into the job the plotter surely got.
  int64_t reached() const { return reached_; }

  // Puts `size` bytes, waiting through timeouts (the queue held, the reason
  // shown) until the plotter takes them again; `done` says how many went.
  // kPutReconnected when the line went away and has been opened again: the
  // caller goes on from reached().
  PutEnd put(const uint8_t* data, size_t size, size_t& done) {
    done = 0;
    while (done < size) {
      if (cancelled) return kPutCancelled;
      size_t sent = 0;
      const int result = putBytesToPlotterPort(data + done, size - done, sent);
      for (size_t i = 0; i < sent; ++i) labels_.take(data[done + i]);
      done += sent;
      sessionPut_ += static_cast<int64_t>(sent);
      count_ += static_cast<int64_t>(sent);
      if (sent > 0 && reason_ != nullptr) clearReason();
      if (result == kPutSent) {
        progress();
        continue;
      }
      if (result == kPutDisconnected || !plotterPortOpen() ||
          ::access(job_.device.c_str(), F_OK) != 0) {
        // The device went away: how far the plotter surely got, then wait
        // for the device to come back.
        tell("INFO: ", "Plotter disconnected: " + plotterPortNamed() + ". Waiting for it to come back");
        const int64_t taken = bytesSurelyTaken() - segmentStart_ - segmentPrefix_;
        reached_ = segmentOffset_ + (taken > 0 ? taken : 0);
        closePlotterPort();
        if (!open(failure_)) return cancelled ? kPutCancelled : kPutFailed;
        return kPutReconnected;
      }
      holdWithReason(result);
      {
        // Failures that come at once (a parallel printer out of paper) are
        // tried again at a human pace.
        sleepNanoseconds(200'000'000);
      }
    }
    return kPutDone;
  }

  // Stops at once: clears what the plotter holds (ESC.K) where it takes
  // HP-GL's device-control instructions, ends a label, lifts the pen, drains.
  void lift() {
    std::string tail;
    if (job_.hpgl) {
      tail = "\x1b.K";
      if (labels_.inLabel()) tail.push_back(static_cast<char>(labels_.terminator()));
      tail += ";PU;";
    }
    if (plotterPortOpen() && !tail.empty()) {
      cancelled = 0;  // the lift itself must go out; a second cancel still cuts it short below
      const int64_t end = now() + int64_t{settings.plotterTimeout} * 1'000'000'000;
      size_t done = 0;
      const auto* bytes = reinterpret_cast<const uint8_t*>(tail.data());
      while (done < tail.size() && now() < end && !cancelled) {
        size_t sent = 0;
        if (putBytesToPlotterPort(bytes + done, tail.size() - done, sent) != kPutSent) break;
        done += sent;
      }
    }
    closePlotterPort();
  }

  void setTotal(int64_t total) { total_ = total; }
  // The exit code when a send ended because the port will never open again.
  int failure() const { return failure_; }
  int64_t count() const { return count_; }

 private:
  void progress() {
    if (total_ <= 0) return;
    const int64_t percentage = count_ * 100 / total_;
    while (percentage >= threshold_ && threshold_ <= 100) {
      tell("", progressLine(static_cast<int>(threshold_), job_.title));
      threshold_ += 5;
    }
  }

  void holdWithReason(int result) {
    const char* reason = result == kPutPaperOut ? "media-empty-error" : "timed-out-error";
    if (reason_ == reason) return;
    if (reason_ != nullptr) clearReason();
    reason_ = reason;
    tell("STATE: ", std::string("+") + reason);
    if (result == kPutTimedOut)
      tell("INFO: ", "Plotter timed out. Waiting for it to take more");
    else
      tell("INFO: ", std::string("Error plotting to parallel port: ") + parallelFailureText(result) +
                         ". Waiting for the plotter");
  }

  void clearReason() {
    tell("STATE: ", std::string("-") + reason_);
    reason_ = nullptr;
  }

  const Job& job_;
  LabelTracker labels_;
  int64_t count_ = 0;
  int64_t total_ = 0;
  int64_t threshold_ = 5;
  const char* reason_ = nullptr;
  int failure_ = kBackendOk;
  int64_t sessionPut_ = 0;     // bytes put since the port was opened
  int64_t segmentStart_ = 0;   // sessionPut_ when the segment began
  int64_t segmentPrefix_ = 0;  // its state bytes before the job's
  int64_t segmentOffset_ = 0;  // where in the job it began
  int64_t reached_ = 0;
};

int listDevices() {
  for (const PlotterDevice& device : findPlotterDevices("/dev"))
    std::printf("%s\n", deviceListingLine(device).c_str());
  // CUPS lists the backend itself as a kind of device to make by hand.
  std::printf("serial %s \"Unknown\" \"Plotter on a serial or parallel port (Kestrova)\"\n",
              kBackendScheme);
  std::fflush(stdout);
  return kBackendOk;
}

bool selectPlotter(const std::string& model, const std::string& installedDataDirectory) {
  std::string path = emulationFilePath();
  if (::access(path.c_str(), R_OK) != 0 && !installedDataDirectory.empty())
    path = installedDataDirectory + "/" + kEmulationFileName;
  EmulationList list;
  loadEmulations(path, list);
  for (const PlotterDefinition& definition : list.definitions) {
    if (model == definition.model) {
      settings.plotter = definition;
      return true;
    }
  }
  return false;
}

std::string readSmallFile(const char* path) {
  std::string text;
  if (path == nullptr) return text;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n <= 0 || text.size() > (1u << 20)) break;
    text.append(block, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

// The queue's own choices (the PPD's options) over the device URI's.
bool applyQueueOptions(const std::string& options, const std::string& ppd, DeviceUri& uri) {
  struct Choice {
    const char* value;
    int protocol;
  };
  static const Choice kProtocolChoices[] = {
      {"Blind", kBlindSend}, {"XonXoff", kXonXoff}, {"Cts", kCtsHigh},
      {"Dsr", kDsrHigh},     {"Dcd", kDcdHigh},     {"BufferQuery", kBufferQuery},
  };
  const std::string protocol = jobOptionValue(options, ppd, "KestrovaProtocol");
  if (!protocol.empty() && protocol != "DeviceURI") {
    bool known = false;
    for (const Choice& c : kProtocolChoices) {
      if (protocol == c.value) {
        uri.protocol = static_cast<int16_t>(c.protocol);
        known = true;
      }
    }
    if (!known) {
      tell("ERROR: ", "Unknown KestrovaProtocol " + protocol);
      return false;
    }
  }
  const std::string queries = jobOptionValue(options, ppd, "KestrovaQueries");
  if (queries == "On")
    uri.queries = 1;
  else if (queries == "Off")
    uri.queries = 0;
  return true;
}

}  // namespace

std::string jobOptionValue(const std::string& options, const std::string& ppd, const std::string& name) {
  // The job's options: words separated by blanks, values quoted or escaped.
  size_t i = 0;
  while (i < options.size()) {
    while (i < options.size() && options[i] == ' ') ++i;
    std::string word;
    char quote = 0;
    for (; i < options.size(); ++i) {
      const char c = options[i];
      if (quote != 0) {
        if (c == quote)
          quote = 0;
        else
          word.push_back(c);
      } else if (c == '\\' && i + 1 < options.size()) {
        word.push_back(options[++i]);
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == ' ') {
        break;
      } else {
        word.push_back(c);
      }
    }
    if (word.compare(0, name.size() + 1, name + "=") == 0) return word.substr(name.size() + 1);
  }
  // The queue's default, which lpadmin -o writes into the queue's PPD.
  const std::string key = "*Default" + name + ":";
  size_t at = 0;
  while ((at = ppd.find(key, at)) != std::string::npos) {
    if (at == 0 || ppd[at - 1] == '\n') {
      size_t start = at + key.size();
      while (start < ppd.size() && (ppd[start] == ' ' || ppd[start] == '\t')) ++start;
      size_t end = start;
      while (end < ppd.size() && ppd[end] != '\n' && ppd[end] != '\r' && ppd[end] != ' ') ++end;
      return ppd.substr(start, end - start);
    }
    at += key.size();
  }
  return "";
}

std::string progressLine(int percentage, const std::string& title) {
  return "INFO: Sent " + std::to_string(percentage) + "% of " + title;
}

int runBackend(int argc, char** argv, const std::string& installedDataDirectory) {
  if (argc == 1) return listDevices();
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n",
                 argc > 0 ? argv[0] : "kestrova");
    return kBackendFailed;
  }
  BackendPresenter presenter;
  setErrorPresenter(&presenter);
  signal(SIGPIPE, SIG_IGN);
  struct sigaction action = {};
  action.sa_handler = onCancel;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  const char* fromEnvironment = std::getenv("DEVICE_URI");
  const std::string uriText = fromEnvironment != nullptr ? fromEnvironment : argv[0];
  DeviceUri uri;
  std::string error;
  if (!parseDeviceUri(uriText, uri, error)) {
    tell("ERROR: ", "Bad device URI: " + error);
    return kBackendStop;
  }
  if (!applyQueueOptions(argv[5], readSmallFile(std::getenv("PPD")), uri)) return kBackendCancel;
  applyDeviceUri(uri, settings);
  if (uri.queries >= 0) plotterStatusQueries = uri.queries == 1;
  if (!uri.plotter.empty() && !selectPlotter(uri.plotter, installedDataDirectory)) {
    tell("ERROR: ", "The plotter model " + uri.plotter + " is not in the emulation file");
    return kBackendStop;
  }

  Job job;
  job.title = argv[3];
  job.device = uri.device;
  job.hpgl = settings.plotter.interfaceLetter[0] == 'H';
  JobFile file;
  if (argc == 7) {
    // Copies are the backend's to make only when it is handed a file.
    job.copies = std::atoi(argv[4]);
    if (job.copies < 1) job.copies = 1;
    if (job.copies > kMaxCopies) job.copies = kMaxCopies;
    if (const int e = file.openNamed(argv[6]); e != 0) {
      tell("ERROR: ", std::string("Can't read the job's file ") + argv[6] + ": " + std::strerror(e));
      return kBackendCancel;
    }
  } else if (const int e = file.copyStandardInput(); e != 0) {
    if (cancelled) return kBackendCancel;
    tell("ERROR: ", std::string("Can't read the job from standard input: ") + std::strerror(e));
    return kBackendFailed;
  }

  pointPortAt(job.device);
  Sender sender(job);
  int exitCode = kBackendOk;
  if (!sender.open(exitCode)) return exitCode;
  // The plotter says what it is first, and what went wrong once it has drawn the job.
  const bool queries = statusQueriesApply();
  PlotterStatus status;
  if (queries) {
    identifyPlotter(status);
    for (const std::string& note : status.notes) tell(status.answered ? "WARNING: " : "INFO: ", note);
    status.notes.clear();
    if (status.answered) tell("INFO: ", "The plotter identifies itself as " + status.identity);
  }
  tell("INFO: ", "Sending " + job.title + " to the plotter");
  std::string plot;
  if (const int e = file.readAll(plot); e != 0) {
    tell("ERROR: ", std::string("Can't read the job: ") + std::strerror(e));
    closePlotterPort();
    return kBackendFailed;
  }
  // The queue may ask for the plot's strokes in an order that moves the pen
  // less with the pen up (HP-GL plots; one that cannot be read goes as it is).
  if (jobOptionValue(argv[5], readSmallFile(std::getenv("PPD")), "KestrovaOptimise") == "On" &&
      job.hpgl) {
    PlotStream stream;
    stream.openMemory(plot.data(), plot.size());
    std::string optimised;
    OutputSink out(&optimised);
    if (optimisePlot(stream, out, TravelOptions{}) == 1 && out.flush() && !optimised.empty()) {
      tell("INFO: ", "Strokes reordered for less pen-up travel");
      plot.swap(optimised);
    }
  }
  // The header and trailer files of the queue, as -P sends them around a plot:
  // the header before the first copy, the trailer after the last.
  std::string header, trailer;
  for (const auto& [path, text] : {std::pair{&uri.header, &header}, std::pair{&uri.trailer, &trailer}}) {
    if (path->empty()) continue;
    struct stat st;
    if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      tell("ERROR: ", "The queue's file " + *path + " is not a file that can be read");
      closePlotterPort();
      return kBackendStop;
    }
    *text = readSmallFile(path->c_str());
  }
  // A header or trailer goes out whole, again from its start when the line
  // came back in the middle of it.
  const auto putWhole = [&sender](const std::string& text) {
    const auto* from = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t at = 0; at < text.size() && !cancelled;) {
      size_t done = 0;
      const Sender::PutEnd end = sender.put(from + at, text.size() - at, done);
      if (end == Sender::kPutReconnected) {
        at = 0;
        continue;
      }
      if (end != Sender::kPutDone) return false;
      at += done;
    }
    return !cancelled;
  };
  sender.setTotal(static_cast<int64_t>(plot.size()) * job.copies);
  const auto* bytes = reinterpret_cast<const uint8_t*>(plot.data());
  if (!header.empty() && !putWhole(header) && sender.failure() != kBackendOk) return sender.failure();
  for (int copy = 0; copy < job.copies && !cancelled; ++copy) {
    size_t position = 0;
    std::string prefix;  // the state a resume sends first
    sender.beginSegment(0, 0);
    bool over = false;
    while (!over && !cancelled) {
      const bool statePart = !prefix.empty();
      if (!statePart && position >= plot.size()) break;
      const uint8_t* from = statePart ? reinterpret_cast<const uint8_t*>(prefix.data()) : bytes + position;
      const size_t size = statePart ? prefix.size() : std::min(kReadBlock, plot.size() - position);
      size_t done = 0;
      switch (sender.put(from, size, done)) {
        case Sender::kPutDone:
          if (statePart)
            prefix.clear();
          else
            position += done;
          break;
        case Sender::kPutReconnected: {
          // The line came back: go on from the last pen-up before the point
          // the plotter surely reached, with the state the rest needs.
          const int64_t reached = sender.reached();
          ResumePlan plan;
          if (planResume(plot, reached, plan)) {
            tell("INFO: ", "Resuming at byte " + std::to_string(plan.offset) + " of " +
                               std::to_string(plot.size()));
            prefix = plan.prefix;
            position = static_cast<size_t>(plan.offset);
          } else {
            // Not HP-GL, or no pen-up before it: on from where the line stopped.
            prefix.clear();
            position = static_cast<size_t>(reached);
          }
          sender.beginSegment(static_cast<int64_t>(position), prefix.size());
          break;
        }
        default:
          over = true;
      }
    }
  }
  if (!cancelled && sender.failure() == kBackendOk && !trailer.empty()) putWhole(trailer);
  if (sender.failure() != kBackendOk) return sender.failure();
  if (cancelled) {
    tell("INFO: ", "Cancelled: the pen lifted");
    sender.lift();
    return kBackendCancel;
  }
  if (queries) {
    finishPlotterStatus(status);
    for (const std::string& note : status.notes) tell("WARNING: ", note);
  }
  if (closePlotterPort() != kPutSent) tell("WARNING: ", "The line did not drain within the Plotter Timeout");
  tell("INFO: ", "Sent " + job.title);
  return kBackendOk;
}

}  // namespace kestrova
