// A simulated plotter at the far end of a pseudo-terminal, for the tests and
// the benchmarks: a buffer of 1024 bytes that takes every byte the moment it
// arrives and plots at a set rate, XOFF raised with 256 bytes free and XON
// once there is room again, ESC.B answered with the free space, the status
// instructions (OI; OS; OE; ESC.E) answered as a plotter does, and every
// byte that arrives at a full buffer counted as an overflow (and lost). It can
// vanish mid-send, as a pulled USB adapter does. It can stand behind a serial
// line of its own (PlotterModel::lineBaud), for sends faster than a plotter's
// buffer could take from a pseudo-terminal at once.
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

#include <algorithm>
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
  // The serial line between the program's port and the plotter. 0: none, as
  // a pseudo-terminal is: every byte written reaches the plotter at once.
  // Otherwise bytes reach it at this speed (10 bits a character), and what
  // the line has not carried yet waits in the pseudo-terminal, as in a
  // serial port's queue. Where the program's end holds its output on the
  // plotter's XOFF (IXON with that VSTOP), as a UART's driver does, the line
  // carries `lineFifo` more characters after an XOFF (the transmitter's
  // FIFO) and then nothing until the XON. A pseudo-terminal cannot tell the
  // program what it still holds (TIOCOUTQ reads 0 there), so what was written
  // under the hold stays under it until the line has carried it, as it would
  // in a UART's queue that the program waits for before it puts its line
  // back.
  int64_t lineBaud = 0;
  size_t lineFifo = 16;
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
  // The most bytes that reached the buffer after one of its XOFFs, before
  // the XON that followed.
  uint64_t mostAfterXoff() const { return mostAfterXoff_; }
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

  // Whether the program's end of the line stops its output on our XOFF.
  bool portHoldsOnXoff() const {
    struct termios t;
    return slave_ >= 0 && tcgetattr(slave_, &t) == 0 && (t.c_iflag & IXON) != 0 &&
           t.c_cc[VSTOP] == model_.xoff;
  }

  void run() {
    double level = 0;
    bool xoffRaised = false;
    int64_t last = nowNs();
    int64_t lastData = last;
    // The line, when there is one: when it can carry its next character,
    // what it has taken from the pseudo-terminal and not carried yet, and
    // the characters it may still carry while held (-1: not held).
    const int64_t characterNs = model_.lineBaud > 0 ? 10'000'000'000 / model_.lineBaud : 0;
    int64_t lineFreeAt = last;
    std::vector<uint8_t> wire;
    size_t wireStart = 0;
    int64_t holdLeft = -1;
    bool underHold = false;  // what waits was written while the port held its output
    uint8_t buffer[4096];
    while (running_) {
      const int64_t now = nowNs();
      if (noiseAt_ != 0 && now >= noiseAt_) {
        std::lock_guard<std::mutex> lock(mutex_);
        reply(model_.noiseAfterFullReply);
        noiseAt_ = 0;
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
        if (holdLeft >= 0) lineFreeAt = now;  // an idle line saves no time up
        holdLeft = -1;
      }
      if (characterNs == 0) {
        struct pollfd p = {master_, POLLIN, 0};
        poll(&p, 1, 2);
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) continue;
        lastData = nowNs();
        std::lock_guard<std::mutex> lock(mutex_);
        for (ssize_t i = 0; i < n; ++i) carry(buffer[i], level, xoffRaised);
        continue;
      }
      if (!underHold) underHold = portHoldsOnXoff();
      // The line carries what its speed allows since it was last free.
      const size_t waiting = wire.size() - wireStart;
      int64_t canCarry = std::max<int64_t>(0, (now - lineFreeAt) / characterNs);
      if (holdLeft >= 0) canCarry = std::min(canCarry, holdLeft);
      bool drained = false;
      if (canCarry > static_cast<int64_t>(waiting)) {
        const size_t want = std::min(sizeof buffer, static_cast<size_t>(canCarry) - waiting);
        const ssize_t n = read(master_, buffer, want);
        if (n > 0) wire.insert(wire.end(), buffer, buffer + n);
        drained = n < static_cast<ssize_t>(want);
      }
      const size_t carried = std::min<size_t>(static_cast<size_t>(canCarry), wire.size() - wireStart);
      if (carried > 0) {
        lastData = now;
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < carried && holdLeft != 0; ++i) {
          const uint64_t xoffs = xoffs_;
          carry(wire[wireStart++], level, xoffRaised);
          lineFreeAt += characterNs;
          if (holdLeft > 0)
            --holdLeft;
          else if (holdLeft < 0 && xoffs_ != xoffs && underHold)
            holdLeft = static_cast<int64_t>(model_.lineFifo);
        }
      }
      if (wireStart == wire.size()) {
        wire.clear();
        wireStart = 0;
        // Nothing more to carry: the line is idle from now on.
        if (drained && holdLeft < 0) lineFreeAt = std::max(lineFreeAt, now);
        if (drained) underHold = portHoldsOnXoff();
      }
      if (holdLeft < 0 && wire.empty() && drained) {
        struct pollfd p = {master_, POLLIN, 0};
        poll(&p, 1, 2);
      } else {
        // Characters wait for the line (or for the XON): a millisecond's worth
        // at a time.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }

  // One byte off the line: device-control instructions answered at once,
  // never buffered, and everything else to the buffer (or its status check).
  void carry(uint8_t b, double& level, bool& xoffRaised) {
    if (model_.answersQuery || model_.answersStatus) {
      if (escape_ == 0 && b == 27) {
        escape_ = 1;
        return;
      }
      if (escape_ == 1 && b == '.') {
        escape_ = 2;
        return;
      }
      if (escape_ == 2 && b == 'B' && model_.answersQuery) {
        escape_ = 0;
        ++queries_;
        const long room = static_cast<long>(model_.bufferSize - level);
        std::string text = std::to_string(room) + "\r";
        if (++replies_ % 10 == 0) text = model_.garbleEveryTenthReply + text;
        reply(text);
        if (room == 0 && !model_.noiseAfterFullReply.empty()) noiseAt_ = nowNs() + 10'000'000;
        return;
      }
      if (escape_ == 2 && b == 'E' && model_.answersStatus) {
        escape_ = 0;
        ++statusQueries_;
        reply(std::to_string(model_.lineError) + "\r");
        model_.lineError = 0;
        return;
      }
      if (escape_ != 0) {
        // Not a query after all: the bytes held back are plot data.
        const uint8_t held[] = {27, '.'};
        for (int k = 0; k < escape_; ++k) takeOrAnswer(held[k], level, xoffRaised);
        escape_ = 0;
      }
    }
    takeOrAnswer(b, level, xoffRaised);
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
    if (xoffRaised) {
      ++afterXoff_;
      mostAfterXoff_ = std::max<uint64_t>(mostAfterXoff_, afterXoff_);
    }
    if (model_.xonXoff && !xoffRaised && model_.bufferSize - level <= model_.xoffWhenFree) {
      (void)write(master_, &model_.xoff, 1);
      xoffRaised = true;
      afterXoff_ = 0;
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
  // The plotter thread's own.
  int escape_ = 0;  // 0 none, 1 after ESC, 2 after ESC .
  uint64_t replies_ = 0;
  int64_t noiseAt_ = 0;
  uint64_t afterXoff_ = 0;
  std::atomic<uint64_t> mostAfterXoff_{0};
  std::vector<uint8_t> held_;
  std::mutex mutex_;
  std::vector<uint8_t> received_;
};

}  // namespace kestrova::test
