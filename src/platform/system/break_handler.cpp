#include "platform/system/break_handler.h"

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrova {

namespace {

// Slot 0 belongs to setBreakTempFile; the others are handed out by
// registerBreakTempFile.
constexpr int kTempSlots = 8;

// The signals that end the program the way Ctrl-C does: a closed terminal
// (SIGHUP), `kill`, `timeout` or a logout (SIGTERM), Ctrl-\ (SIGQUIT), and
// every other signal whose default would end the program without putting
// anything back. SIGPIPE is not among them: a closed pipe or socket is a
// write error for whoever writes to it. The real-time signals are added when
// the handler is installed.
constexpr int kBreakSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                 SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
#ifdef SIGPWR
                                 SIGPWR,
#endif
#ifdef SIGSTKFLT
                                 SIGSTKFLT,
#endif
};

// The faults: the terminal and the files are put back, then the signal takes
// its default course (a core dump where the system keeps them), so that the
// status says what went wrong.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Everything the handler reads. Updates happen with those signals blocked, so the
// handler never sees a half-copied path or termios; the `armed` flags are the
// last thing set and the first thing cleared.
struct BreakState {
  const char* banner = nullptr;
  const char* terminalReset = nullptr;
  char tempPath[kTempSlots][PATH_MAX] = {};
  volatile sig_atomic_t tempArmed[kTempSlots] = {};
  bool slotTaken[kTempSlots] = {};  // registration bookkeeping, never read by the handler
  int serialFd = -1;
  struct termios serialSaved = {};
  int terminalFd = -1;
  struct termios terminalSaved = {};
};

BreakState state;

void breakSignalSet(sigset_t& set) {
  sigemptyset(&set);
  for (int signal : kBreakSignals) sigaddset(&set, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
}

// Blocks the break signals for the lifetime of the object, so a registration
// and the handler never interleave.
class BreakSignalsBlocked {
 public:
  BreakSignalsBlocked() {
    sigset_t block;
    breakSignalSet(block);
    pthread_sigmask(SIG_BLOCK, &block, &saved_);
  }
  ~BreakSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  BreakSignalsBlocked(const BreakSignalsBlocked&) = delete;
  BreakSignalsBlocked& operator=(const BreakSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

size_t textLength(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

void writeAll(const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void writeText(const char* s) {
  if (s != nullptr) writeAll(s, textLength(s));
}

// Copies `path` into `out` as an absolute path. False when it does not fit.
bool absolutePath(const char* path, char (&out)[PATH_MAX]) {
  size_t length = std::strlen(path);
  if (length == 0) return false;
  size_t used = 0;
  if (path[0] != '/') {
    if (getcwd(out, sizeof out) == nullptr) return false;
    used = std::strlen(out);
    if (used == 0 || out[used - 1] != '/') {
      if (used + 1 >= sizeof out) return false;
      out[used++] = '/';
    }
  }
  if (used + length >= sizeof out) return false;
  std::memcpy(out + used, path, length + 1);
  return true;
}

// Fills slot `slot` with `path`; false (slot left disarmed) when it does not fit.
bool armSlot(int slot, const char* path) {
  char absolute[PATH_MAX];
  if (!absolutePath(path, absolute)) return false;
  BreakSignalsBlocked block;
  state.tempArmed[slot] = 0;
  std::memcpy(state.tempPath[slot], absolute, sizeof absolute);
  state.tempArmed[slot] = 1;
  return true;
}

void disarmSlot(int slot) {
  BreakSignalsBlocked block;
  state.tempArmed[slot] = 0;
}

// The closing line for each break signal.
const char* closingLine(int signal) {
  switch (signal) {
    case SIGINT:
      return "\n\nKestrova terminated by keyboard interrupt.\n\n";
    case SIGTERM:
      return "\n\nKestrova terminated by SIGTERM.\n\n";
    case SIGHUP:
      return "\n\nKestrova terminated: the terminal hung up (SIGHUP).\n\n";
    case SIGQUIT:
      return "\n\nKestrova terminated by a quit signal (SIGQUIT).\n\n";
    case SIGUSR1:
      return "\n\nKestrova terminated by SIGUSR1.\n\n";
    case SIGUSR2:
      return "\n\nKestrova terminated by SIGUSR2.\n\n";
    case SIGALRM:
      return "\n\nKestrova terminated by an alarm (SIGALRM).\n\n";
    case SIGXCPU:
      return "\n\nKestrova terminated: CPU time limit exceeded (SIGXCPU).\n\n";
    case SIGXFSZ:
      return "\n\nKestrova terminated: file size limit exceeded (SIGXFSZ).\n\n";
    default:
      return "\n\nKestrova terminated by a signal.\n\n";
  }
}

// What every way out by a signal puts back: the serial line, the temporary
// files, the terminal's modes and screen. Async-signal-safe calls only
// (tcflush, tcsetattr, unlink, write). What the kernel still holds for the
// plotter is dropped first: the saved modes switch off the line's own XON/XOFF
// hold, and it would go out to a plotter that may have asked for a stop.
void putEverythingBack() {
  if (state.serialFd >= 0) {
    tcflush(state.serialFd, TCOFLUSH);
    tcsetattr(state.serialFd, TCSANOW, &state.serialSaved);
  }
  for (int i = 0; i < kTempSlots; ++i)
    if (state.tempArmed[i]) unlink(state.tempPath[i]);
  if (state.terminalFd >= 0) tcsetattr(state.terminalFd, TCSANOW, &state.terminalSaved);
  writeText(state.terminalReset);
}

// The handler's work, the same for every break signal. Ends with 128 + the
// signal's number, as shells report a signal.
[[noreturn]] void terminateOnBreak(int signal) {
  putEverythingBack();
  writeText("\n\n\n\n");
  writeText(state.banner);
  writeText(closingLine(signal));
  _exit(128 + signal);
}

void onBreakSignal(int signal) {
  terminateOnBreak(signal);
}

// A fault: everything put back once, then the signal again with its default
// action (installed with SA_RESETHAND), delivered as the handler returns, or
// by the faulting instruction running again.
volatile sig_atomic_t faulted = 0;
void onFaultSignal(int signal) {
  if (!faulted) {
    faulted = 1;
    putEverythingBack();
  }
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

// Installs `handler` for `signal` only where it has its default action: a
// signal ignored when the program started (nohup, a shell's background job)
// stays ignored, and a handler someone installed before us (a sanitizer's)
// stays in place.
void installWhereDefault(int signal, void (*handler)(int), int flags) {
  struct sigaction before = {};
  if (sigaction(signal, nullptr, &before) != 0) return;
  if ((before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_DFL) return;
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigfillset(&action.sa_mask);  // nothing else interrupts the shutdown
  sigaction(signal, &action, nullptr);
}

}  // namespace

void installBreakHandler(const char* banner) {
  {
    BreakSignalsBlocked block;
    state.banner = banner;
  }
  // Installed before the terminal library starts, which then leaves these
  // signals to us instead of ending the program with its own status.
  for (int signal : kBreakSignals) installWhereDefault(signal, onBreakSignal, 0);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    installWhereDefault(signal, onBreakSignal, 0);
  for (int signal : kFaultSignals) installWhereDefault(signal, onFaultSignal, SA_RESETHAND);
  // A plotter, printer or pipe whose reader went away is a write error
  // (EPIPE) that the writer reports, not a reason to die with the terminal
  // left raw.
  signal(SIGPIPE, SIG_IGN);
}

bool terminalGone(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, 0) < 0) return false;  // interrupted: ask again later
  if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  if ((p.revents & POLLIN) == 0) return false;
  // Readable with nothing to read is the end of the file; a terminal that
  // cannot even say how much it holds has failed.
  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) != 0) return true;
  return waiting == 0;
}

void hangUpNow() {
  sigset_t block;
  breakSignalSet(block);
  pthread_sigmask(SIG_BLOCK, &block, nullptr);
  terminateOnBreak(SIGHUP);
}

void setBreakTerminalReset(const char* escapes) {
  BreakSignalsBlocked block;
  state.terminalReset = escapes;
}

const char* breakTerminalReset() { return state.terminalReset; }

void setBreakTempFile(const char* path) {
  if (path == nullptr || !armSlot(0, path)) disarmSlot(0);
}

int registerBreakTempFile(const char* path) {
  if (path == nullptr) return -1;
  for (int slot = 1; slot < kTempSlots; ++slot) {
    if (state.slotTaken[slot]) continue;
    if (!armSlot(slot, path)) return -1;
    state.slotTaken[slot] = true;
    return slot;
  }
  return -1;
}

void unregisterBreakTempFile(int slot) {
  if (slot < 1 || slot >= kTempSlots || !state.slotTaken[slot]) return;
  disarmSlot(slot);
  state.slotTaken[slot] = false;
}

void setBreakSerialRestore(int fd, const struct termios* saved) {
  BreakSignalsBlocked block;
  if (fd < 0 || saved == nullptr) {
    state.serialFd = -1;
    return;
  }
  state.serialSaved = *saved;
  state.serialFd = fd;
}

void setBreakTerminalModes(int fd, const struct termios* saved) {
  BreakSignalsBlocked block;
  if (fd < 0 || saved == nullptr) {
    state.terminalFd = -1;
    return;
  }
  state.terminalSaved = *saved;
  state.terminalFd = fd;
}

void breakNow() {
  sigset_t block;
  breakSignalSet(block);
  pthread_sigmask(SIG_BLOCK, &block, nullptr);
  terminateOnBreak(SIGINT);
}

}  // namespace kestrova
