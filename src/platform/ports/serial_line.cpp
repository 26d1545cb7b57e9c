#include "platform/ports/serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/ports/device_list.h"
#include "platform/system/break_handler.h"

namespace kestrova {

namespace {

struct TtyModemLines : ModemLines {
  bool read(int fd, int& bits) override { return ioctl(fd, TIOCMGET, &bits) == 0; }
};

TtyModemLines ttyModemLines;
ModemLines* modemSource = nullptr;

tcflag_t characterSize(int dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

// The signal that cuts a TIOCMIWAIT short: its handler does nothing, and is
// installed without SA_RESTART so that the wait returns.
int modemWaitSignal() {
  static const int signal = [] {
    const int s = SIGRTMIN + 3;
    struct sigaction action = {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    sigaction(s, &action, nullptr);
    return s;
  }();
  return signal;
}

// The errors with which a driver says the device is gone.
bool isHangUpError(int error) {
  return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE;
}

// The pseudo-terminal slaves' device numbers (UNIX98: eight majors from 136).
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

// The last part of where the link `path` points; "" when it is no link.
std::string linkTargetName(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  if (n <= 0) return "";
  const std::string whole(target, static_cast<size_t>(n));
  const size_t slash = whole.rfind('/');
  return slash == std::string::npos ? whole : whole.substr(slash + 1);
}

struct timespec toTimespec(int64_t nanoseconds) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  return ts;
}

}  // namespace

int bitsPerCharacter(const LineSettings& line) {
  const int data = line.dataBits >= 5 && line.dataBits <= 8 ? line.dataBits : 8;
  const int parity = (line.parity & 1) != 0 ? 1 : 0;  // the field's enable bit
  const int stop = (line.stopBits & 1) != 0 ? 1 : 2;
  return 1 + data + parity + stop;
}

int64_t characterNanoseconds(const LineSettings& line) {
  const int64_t baud = line.baudRate > 0 ? line.baudRate : 9600;
  return bitsPerCharacter(line) * int64_t{1'000'000'000} / baud;
}

void composeLineTermios(struct termios& t, const LineSettings& line) {
  cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
  t.c_cflag |= characterSize(line.dataBits) | CLOCAL | CREAD;
  if ((line.parity & 1) != 0) t.c_cflag |= PARENB;
  if ((line.parity & 7) == 1) t.c_cflag |= PARODD;
  if ((line.stopBits & 1) == 0) t.c_cflag |= CSTOPB;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

void setModemLinesSource(ModemLines* source) {
  modemSource = source;
}

int SerialLine::open(const std::string& device, const LineSettings& line) {
  close();
  // Without O_NONBLOCK the open itself would wait for carrier on some drivers.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  if (!isatty(fd) || tcgetattr(fd, &saved_) != 0) {
    const int error = errno != 0 ? errno : ENOTTY;
    ::close(fd);
    return error;
  }
  fd_ = fd;
  modemWaitWorks_ = true;
  hungUp_ = false;
  outputHold_ = false;
  // From here on a Ctrl-C puts the line back as it was.
  setBreakSerialRestore(fd_, &saved_);
  modem_ = modemSource != nullptr ? modemSource : &ttyModemLines;

  struct termios raw = saved_;
  composeLineTermios(raw, line);
  if (tcsetattr(fd_, TCSANOW, &raw) != 0 || !setLineSpeed(fd_, line.baudRate)) {
    const int error = errno != 0 ? errno : EINVAL;
    close();
    return error;
  }
  // DTR and RTS up: many plotters will not listen otherwise. Drivers without
  // modem lines (pseudo-terminals) refuse, which is no fault.
  int raise = TIOCM_DTR | TIOCM_RTS;
  (void)ioctl(fd_, TIOCMBIS, &raise);
  return 0;
}

ssize_t SerialLine::readSome(uint8_t* into, size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    // With VMIN and VTIME 0 a read of nothing gives 0, waiting or hung up
    // alike: the hang-up shows in wait() and in the errors.
    const ssize_t n = ::read(fd_, into, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    if (isHangUpError(errno)) hungUp_ = true;
    return -1;
  }
}

ssize_t SerialLine::writeSome(const uint8_t* data, size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t n = ::write(fd_, data, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    if (isHangUpError(errno)) hungUp_ = true;
    return -1;
  }
}

bool driverHoldsOutput(const std::string& characterDevices, dev_t device, uint8_t xon, uint8_t xoff) {
  // A disabled (NUL) or doubled character cannot stop and start the line.
  if (xon == 0 || xoff == 0 || xon == xoff) return false;
  const std::string entry =
      characterDevices + "/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  struct stat info;
  // Every port of the serial core has its UART's clock; its transmitter
  // stops when the line does.
  if (stat((entry + "/uartclk").c_str(), &info) == 0) return true;
  const std::string driver = linkTargetName(entry + "/device/driver");
  if (driver == "ftdi_sio" || driver == "cp210x") return true;
  if (driver == "pl2303") return xon == 17 && xoff == 19;  // the chip knows only these
  if (!driver.empty()) return false;
  // Pseudo-terminals are not in the device tree; a stopped one takes no output.
  return major(device) >= kPtySlaveMajorFirst && major(device) <= kPtySlaveMajorLast &&
         stat(entry.c_str(), &info) != 0;
}

bool SerialLine::canHoldOutput(uint8_t xon, uint8_t xoff) const {
  struct stat info;
  if (fd_ < 0 || fstat(fd_, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  return driverHoldsOutput(deviceTree().characterDevices, info.st_rdev, xon, xoff);
}

bool SerialLine::setOutputHold(bool on, uint8_t xon, uint8_t xoff) {
  if (fd_ < 0) return false;
  struct termios t;
  if (tcgetattr(fd_, &t) != 0) return false;
  if (on) {
    t.c_iflag |= IXON;
    t.c_iflag &= ~static_cast<tcflag_t>(IXANY | IXOFF);
    t.c_cc[VSTART] = static_cast<cc_t>(xon);
    t.c_cc[VSTOP] = static_cast<cc_t>(xoff);
  } else {
    t.c_iflag &= ~static_cast<tcflag_t>(IXON);
  }
  if (tcsetattr(fd_, TCSANOW, &t) != 0) return false;
  outputHold_ = on;
  return true;
}

bool SerialLine::refusesOutput() const {
  if (fd_ < 0) return false;
  struct pollfd p = {};
  p.fd = fd_;
  p.events = POLLOUT;
  return poll(&p, 1, 0) == 0;
}

void SerialLine::discardOutput() {
  if (fd_ >= 0) tcflush(fd_, TCOFLUSH);
}

int SerialLine::outputQueued() const {
  int queued = 0;
  if (fd_ < 0 || ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return queued;
}

bool SerialLine::modemStatus(int& bits) const {
  bits = 0;
  return fd_ >= 0 && modem_ != nullptr && modem_->read(fd_, bits);
}

bool SerialLine::waitModemChange(int mask, int64_t nanoseconds) {
  if (fd_ < 0 || modem_ != &ttyModemLines || !modemWaitWorks_ || nanoseconds <= 0) return false;
  // A timer on this thread, repeating, so that a signal that came just before
  // the wait began cannot leave it waiting for ever.
  struct sigevent event = {};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = modemWaitSignal();
  event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
  timer_t timer;
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return false;
  struct itimerspec when = {};
  when.it_value = toTimespec(nanoseconds);
  when.it_interval = toTimespec(std::min<int64_t>(nanoseconds, 20'000'000));
  timer_settime(timer, 0, &when, nullptr);
  const int result = ioctl(fd_, TIOCMIWAIT, mask);
  const int error = errno;
  timer_delete(timer);
  if (result == 0 || error == EINTR) return true;
  if (isHangUpError(error)) {
    hungUp_ = true;
    return true;
  }
  modemWaitWorks_ = false;  // the driver has no such wait
  return false;
}

int SerialLine::wait(bool forInput, bool forOutput, int64_t nanoseconds) {
  if (fd_ < 0) return 0;
  struct pollfd p = {};
  p.fd = fd_;
  p.events = static_cast<short>((forInput ? POLLIN : 0) | (forOutput ? POLLOUT : 0));
  const struct timespec ts = toTimespec(std::max<int64_t>(nanoseconds, 0));
  const int n = ppoll(&p, 1, nanoseconds < 0 ? nullptr : &ts, nullptr);
  if (n <= 0) return 0;
  // A hung-up line answers every poll at once: remembered, so that nobody
  // waits on it again.
  if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) hungUp_ = true;
  return p.revents;
}

void SerialLine::close() {
  if (fd_ < 0) return;
  tcsetattr(fd_, TCSANOW, &saved_);
  setBreakSerialRestore(-1, nullptr);
  ::close(fd_);
  fd_ = -1;
  outputHold_ = false;
  modem_ = nullptr;
}

void sleepNanoseconds(int64_t nanoseconds) {
  if (nanoseconds <= 0) return;
  const struct timespec ts = toTimespec(nanoseconds);
  ppoll(nullptr, 0, &ts, nullptr);
}

}  // namespace kestrova
