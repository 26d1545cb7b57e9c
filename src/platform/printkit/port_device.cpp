#include "platform/printkit/port_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ports/port_names.h"
#include "platform/system/break_handler.h"
#include "platform/system/tick_clock.h"

namespace kestrova {

namespace {

// How often a wait for a busy printer looks at the keyboard (through the
// kit's stop) and at the clock.
constexpr int kWaitSliceMs = 50;

class PortDevice : public PrintDevice {
 public:
  ~PortDevice() override { finish(false); }

  bool open(const std::string& name, const std::string& path, bool serial) {
    named_ = name + " = " + path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    if (serial && tcgetattr(fd_, &saved_) == 0) {
      haveSaved_ = true;
      struct termios t = saved_;
      t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      t.c_cflag |= CLOCAL;
      setBreakSerialRestore(fd_, &saved_);
      if (tcsetattr(fd_, TCSANOW, &t) != 0) {
        finish(false);
        return false;
      }
    }
    return true;
  }

  bool write(const uint8_t* data, size_t size) override {
    size_t done = 0;
    int64_t lastTaken = monotonicMilliseconds();
    while (done < size) {
      const ssize_t n = ::write(fd_, data + done, size - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        lastTaken = monotonicMilliseconds();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        // EPIPE too: a reader at the far end that went away.
        failure_ = named_ + ": " + std::strerror(errno);
        return false;
      }
      // The printer is busy: wait, a slice at a time, for it to take more.
      if (!waitForRoom(lastTaken)) return false;
    }
    return true;
  }

  bool finish(bool) override {
    if (fd_ < 0) return true;
    bool ok = true;
    if (haveSaved_) {
      // The line drains before its modes go back, bounded like every wait; a
      // printer that stalled or was given up loses what is queued.
      ok = drain();
      tcsetattr(fd_, TCSANOW, &saved_);
      setBreakSerialRestore(-1, nullptr);
    }
    if (::close(fd_) != 0 && ok) {
      failure_ = named_ + ": " + std::strerror(errno);
      ok = false;
    }
    fd_ = -1;
    return ok;
  }

  std::string failure() const override { return failure_; }
  bool stoppedByUser() const override { return stoppedByUser_; }

 private:
  // One slice of waiting: false once the printer has taken nothing for the
  // stall time, or the kit's stop gave up.
  bool waitForRoom(int64_t lastTaken) {
    if (wait.stop && wait.stop()) {
      stoppedByUser_ = true;
      return false;
    }
    if (monotonicMilliseconds() - lastTaken >= wait.stallMilliseconds) {
      failure_ = named_ + ": the printer took nothing for " +
                 std::to_string((wait.stallMilliseconds + 500) / 1000) + " s";
      return false;
    }
    struct pollfd p = {fd_, POLLOUT, 0};
    const int64_t before = monotonicMilliseconds();
    const int r = pollWorks_ ? poll(&p, 1, kWaitSliceMs) : 0;
    // The lp driver answers every poll at once: sleep the slice instead.
    if (r > 0 && monotonicMilliseconds() - before < 1 && ++quickAnswers_ > 3) pollWorks_ = false;
    if (!pollWorks_) {
      const struct timespec slice = {0, kWaitSliceMs * 1'000'000L};
      nanosleep(&slice, nullptr);
    }
    return true;
  }

  bool drain() {
    int64_t lastChange = monotonicMilliseconds();
    int last = -1;
    for (;;) {
      int queued = 0;
      if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return true;
      if (stoppedByUser_ || !failure_.empty()) break;
      if (queued != last) {
        last = queued;
        lastChange = monotonicMilliseconds();
      }
      if (wait.stop && wait.stop()) {
        stoppedByUser_ = true;
        break;
      }
      if (monotonicMilliseconds() - lastChange >= wait.stallMilliseconds) {
        failure_ = named_ + ": the printer took nothing for " +
                   std::to_string((wait.stallMilliseconds + 500) / 1000) + " s";
        break;
      }
      const struct timespec slice = {0, kWaitSliceMs * 1'000'000L};
      nanosleep(&slice, nullptr);
    }
    // What is left would hold the close for the driver's own wait.
    tcflush(fd_, TCOFLUSH);
    return stoppedByUser_;
  }

  int fd_ = -1;
  std::string named_;
  struct termios saved_ = {};
  bool haveSaved_ = false;
  bool pollWorks_ = true;
  int quickAnswers_ = 0;
  bool stoppedByUser_ = false;
  std::string failure_;
};

}  // namespace

std::unique_ptr<PrintDevice> openPrinterPort(const std::string& name) {
  // The ports layer numbers its ports 1..4 COM1..COM4, 5 LPT1, 6 LPT2.
  for (int port = 1; port <= kLastPlotterPort; ++port) {
    if (portName(port) != name) continue;
    const std::string device = portDevice(port);
    if (device.empty()) return nullptr;
    auto p = std::make_unique<PortDevice>();
    if (!p->open(name, device, !isParallelPort(port))) return nullptr;
    return p;
  }
  return nullptr;
}

}  // namespace kestrova
