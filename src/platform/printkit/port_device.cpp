#include "platform/printkit/port_device.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ports/port_names.h"
#include "platform/system/break_handler.h"

namespace kestrova {

namespace {

class PortDevice : public PrintDevice {
 public:
  ~PortDevice() override { finish(false); }

  bool open(const std::string& path, bool serial) {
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
    while (done < size) {
      const ssize_t n = ::write(fd_, data + done, size - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      // The printer is busy: wait, blocking, for it to take more.
      struct pollfd p = {fd_, POLLOUT, 0};
      const int r = poll(&p, 1, kPrinterStallMs);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    }
    return true;
  }

  bool finish(bool) override {
    if (fd_ < 0) return true;
    if (haveSaved_) {
      tcdrain(fd_);
      tcsetattr(fd_, TCSANOW, &saved_);
      setBreakSerialRestore(-1, nullptr);
    }
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

 private:
  int fd_ = -1;
  struct termios saved_ = {};
  bool haveSaved_ = false;
};

}  // namespace

std::unique_ptr<PrintDevice> openPrinterPort(const std::string& name) {
  // The ports layer numbers its ports 1..4 COM1..COM4, 5 LPT1, 6 LPT2.
  for (int port = 1; port <= kLastPlotterPort; ++port) {
    if (portName(port) != name) continue;
    const std::string device = portDevice(port);
    if (device.empty()) return nullptr;
    auto p = std::make_unique<PortDevice>();
    if (!p->open(device, !isParallelPort(port))) return nullptr;
    return p;
  }
  return nullptr;
}

}  // namespace kestrova
