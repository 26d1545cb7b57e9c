// A simulated plotter at the far end of a pseudo-terminal, for the tests and
// the benchmarks: a buffer of 1024 bytes that takes every byte the moment it
// arrives and plots at a set rate, XOFF raised with 256 bytes free and XON
// once there is room again, ESC.B answered with the free space, the status
// instructions (OI; OS; OE; ESC.E) answered as a plotter does, and every
// byte that arrives at a full buffer counted as an overflow (and lost). It can
// vanish mid-send, as a pulled USB adapter does.
// The program opens the slave side by name (KESTROVA_COM1); the simulator
// keeps a slave descriptor of its own open, so the terminal's settings stay
// readable between the program's opens.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::test {

struct PlotterModel {
  size_t bufferSize = 1024;
  size_t xoffWhenFree = 256;   // XOFF once no more than this is free
  size_t xonWhenFree = 512;    // XON once at least this is free again
  double plotBytesPerSecond = 100000;  // 0: never plots (the buffer only fills)
  bool xonXoff = true;         // raises XOFF and XON
  bool answersQuery = false;   // ESC.B gets the free space and a CR (else it is plot data)
  // A talkative plotter: these bytes out of turn 10 ms after every reply of
  // no free space, while the sender waits to ask again.
  std::string noiseAfterFullReply;
  // A garbled line: every tenth reply comes with these bytes in front.
  std::string garbleEveryTenthReply;
  uint8_t xon = 17, xoff = 19;
  // The status instructions: OI; OS; OE; answered once the plotter reaches
  // them in its buffer (they are no plot data), ESC.E at once. Off: they are
  // plot data like any other, and nothing is answered.
  bool answersStatus = true;
  std::string identity = "7475A";
  int errorNumber = 0;  // what OE; reports (then 0)
  int lineError = 0;    // what ESC.E reports (then 0)
};

// A plot of `size` bytes of HPGL-looking text, for the sends to the simulator.
inline std::string plotText(size_t size) {
  std::string text = "IN;SP1;";
  for (int i = 0; text.size() < size; ++i)
    text += "PU" + std::to_string(i % 1000) + "," + std::to_string(i * 7 % 1000) + ";PD10,10;";
  text.resize(size);
  return text;
}

class SimulatedPlotter {
 public:
  explicit SimulatedPlotter(const PlotterModel& model = {})
      : model_(model), plotRate_(model.plotBytesPerSecond) {
    // Close-on-exec: a program the test starts must not hold the plotter's
    // end, or the line could never hang up when the plotter vanishes.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name == nullptr) return;
    slaveName_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    running_ = true;
    thread_ = std::thread([this] { run(); });
    // The plotter answers in real time, as a plotter's firmware does: a
    // simulator that waits for a busy machine would take bytes late and
    // overflow where a plotter would not. Without the right to it, it runs
    // at the normal priority.
    struct sched_param param = {};
    param.sched_priority = 10;
    pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &param);
  }
  ~SimulatedPlotter() {
    stop();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  SimulatedPlotter(const SimulatedPlotter&) = delete;
  SimulatedPlotter& operator=(const SimulatedPlotter&) = delete;

  bool ok() const { return running_; }
  const std::string& slaveName() const { return slaveName_; }
  int slaveFd() const { return slave_; }

  // Ends the simulation; what came in stays readable.
  void stop() {
    if (!thread_.joinable()) return;
    running_ = false;
    thread_.join();
  }

  // A byte from the plotter to the program (an XOFF out of turn).
  void send(uint8_t byte) {
    std::lock_guard<std::mutex> lock(mutex_);
    (void)write(master_, &byte, 1);
  }

  // The plotter goes away as a pulled USB adapter does: the simulation ends
  // and the far end of the line closes, so the program's side hangs up.
  void vanish() {
    stop();
    std::lock_guard<std::mutex> lock(mutex_);
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  // A plotter that stops and starts again (paper changed, a pause key).
  void setPlotRate(double bytesPerSecond) { plotRate_ = bytesPerSecond; }

  uint64_t overflows() const { return overflows_; }
  uint64_t arrived() const { return arrived_; }  // bytes taken into the buffer
  uint64_t queries() const { return queries_; }
  uint64_t statusQueries() const { return statusQueries_; }  // OI; OS; OE; ESC.E answered
  // The errors the plotter reports next (OE; and ESC.E).
  void setErrors(int errorNumber, int lineError) {
    std::lock_guard<std::mutex> lock(mutex_);
    model_.errorNumber = errorNumber;
    model_.lineError = lineError;
  }
  uint64_t xoffsSent() const { return xoffs_; }
  // The bytes plotted or buffered, in order (queries left out).
  std::vector<uint8_t> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  // The same as text.
  std::string receivedText() {
    const std::vector<uint8_t> bytes = received();
    return {bytes.begin(), bytes.end()};
  }
  void clearReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
  }

  // Polls until at least `count` bytes have arrived; false after `timeoutMs`.
  bool waitForArrived(uint64_t count, int timeoutMs = 20000) {
    const int64_t end = nowNs() + int64_t{timeoutMs} * 1'000'000;
    while (arrived_ < count) {
      if (nowNs() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  static int64_t nowNs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  }

  void reply(const std::string& text) { (void)write(master_, text.data(), text.size()); }

  // Status replies due once the plot before them has been drawn.
  void answerDue(double level) {
    while (!pending_.empty() && static_cast<double>(pending_.front().due) <= arrived_ - level + 0.5) {
      const char kind = pending_.front().kind;
      pending_.erase(pending_.begin());
      ++statusQueries_;
      if (kind == 'I') {
        reply(model_.identity + "\r");
      } else if (kind == 'S') {
        reply(std::to_string(8 | (level < 0.5 ? 16 : 0) | (model_.errorNumber != 0 ? 32 : 0)) + "\r");
      } else {
        reply(std::to_string(model_.errorNumber) + "\r");
        model_.errorNumber = 0;
      }
    }
  }

  // Bytes held back while they may be a status instruction, given to the
  // buffer as plot data once they are not.
  void flushHeld(double& level, bool& xoffRaised) {
    for (uint8_t h : held_) take(h, level, xoffRaised);
    held_.clear();
  }

  // One byte past the device-control check: a status instruction or data.
  void takeOrAnswer(uint8_t b, double& level, bool& xoffRaised) {
    if (!model_.answersStatus) {
      take(b, level, xoffRaised);
      return;
    }
    if (held_.size() == 2 && b == ';') {
      pending_.push_back({arrived_.load(), static_cast<char>(held_[1])});
      held_.clear();
      return;
    }
    if (held_.size() == 1 && (b == 'I' || b == 'S' || b == 'E')) {
      held_.push_back(b);
      return;
    }
    flushHeld(level, xoffRaised);
    if (b == 'O') {
      held_.push_back(b);
      return;
    }
    take(b, level, xoffRaised);
  }

  void run() {
    double level = 0;
    bool xoffRaised = false;
    int escape = 0;  // 0 none, 1 after ESC, 2 after ESC .
    int64_t last = nowNs();
    int64_t noiseAt = 0;
    uint64_t replies = 0;
    int64_t lastData = last;
    uint8_t buffer[4096];
    while (running_) {
      const int64_t now = nowNs();
      if (noiseAt != 0 && now >= noiseAt) {
        std::lock_guard<std::mutex> lock(mutex_);
        reply(model_.noiseAfterFullReply);
        noiseAt = 0;
      }
      level -= (now - last) * 1e-9 * plotRate_.load();
      if (level < 0) level = 0;
      last = now;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        answerDue(level);
        // A lone "O" at the end of a plot is plot data.
        if (!held_.empty() && now - lastData > 50'000'000) flushHeld(level, xoffRaised);
      }
      const double free = model_.bufferSize - level;
      if (model_.xonXoff && xoffRaised && free >= model_.xonWhenFree) {
        std::lock_guard<std::mutex> lock(mutex_);
        (void)write(master_, &model_.xon, 1);
        xoffRaised = false;
      }
      struct pollfd p = {master_, POLLIN, 0};
      poll(&p, 1, 2);
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      lastData = nowNs();
      std::lock_guard<std::mutex> lock(mutex_);
      for (ssize_t i = 0; i < n; ++i) {
        const uint8_t b = buffer[i];
        if (model_.answersQuery || model_.answersStatus) {
          // Device-control instructions are answered at once, never buffered.
          if (escape == 0 && b == 27) {
            escape = 1;
            continue;
          }
          if (escape == 1 && b == '.') {
            escape = 2;
            continue;
          }
          if (escape == 2 && b == 'B' && model_.answersQuery) {
            escape = 0;
            ++queries_;
            const long room = static_cast<long>(model_.bufferSize - level);
            std::string text = std::to_string(room) + "\r";
            if (++replies % 10 == 0) text = model_.garbleEveryTenthReply + text;
            reply(text);
            if (room == 0 && !model_.noiseAfterFullReply.empty()) noiseAt = nowNs() + 10'000'000;
            continue;
          }
          if (escape == 2 && b == 'E' && model_.answersStatus) {
            escape = 0;
            ++statusQueries_;
            reply(std::to_string(model_.lineError) + "\r");
            model_.lineError = 0;
            continue;
          }
          if (escape != 0) {
            // Not a query after all: the bytes held back are plot data.
            const uint8_t held[] = {27, '.'};
            for (int k = 0; k < escape; ++k) takeOrAnswer(held[k], level, xoffRaised);
            escape = 0;
          }
        }
        takeOrAnswer(b, level, xoffRaised);
      }
    }
  }

  // One byte into the buffer; called with the mutex held.
  void take(uint8_t b, double& level, bool& xoffRaised) {
    if (level + 1 > model_.bufferSize) {
      ++overflows_;
      return;
    }
    level += 1;
    received_.push_back(b);
    ++arrived_;
    if (model_.xonXoff && !xoffRaised && model_.bufferSize - level <= model_.xoffWhenFree) {
      (void)write(master_, &model_.xoff, 1);
      xoffRaised = true;
      ++xoffs_;
    }
  }

  PlotterModel model_;
  std::atomic<double> plotRate_;
  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> overflows_{0}, arrived_{0}, queries_{0}, xoffs_{0}, statusQueries_{0};
  struct Pending {
    uint64_t due;  // answered once this many bytes have been plotted
    char kind;     // 'I', 'S' or 'E'
  };
  std::vector<Pending> pending_;
  std::vector<uint8_t> held_;
  std::mutex mutex_;
  std::vector<uint8_t> received_;
};

}  // namespace kestrova::test
