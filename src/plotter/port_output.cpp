#include "plotter/port_output.h"

#include <fcntl.h>
#include <poll.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/settings_record.h"
#include "platform/ports/port_names.h"
#include "platform/ports/serial_line.h"
#include "platform/system/tick_clock.h"

namespace kestrova {

namespace {

// Characters the program may have written ahead of what the line has carried:
// the line's worth of kBurstNanoseconds, within these bounds. Where the
// program reads XOFF itself, a plotter that raises it with 256 bytes left
// gets at most the burst, plus a read's worth, after it; a line protocol
// looks at its modem line between bursts. Where nothing read between bursts
// stops the line (see longBurst: Blind Send, Buffer Query, and Xon/Xoff where
// the kernel holds the line's output on XOFF, see driverHoldsOutput), the
// burst is 20 ms of the line at any speed (a UART's driver takes 4096 of it
// at once, the rest when its queue is nearly empty): with the refill at three
// quarters the program wakes about 70 times a second however fast the line
// is, and a stopped send or a closing port waits 20 ms for the queue.
constexpr int64_t kBurstCharactersLeast = 32;
constexpr int64_t kBurstCharactersMost = 128;
constexpr int64_t kBurstNanoseconds = 10'000'000;
constexpr int64_t kLongBurstCharactersMost = 8192;
constexpr int64_t kLongBurstNanoseconds = 20'000'000;
// How often the modem lines are looked at while a line protocol waits (and
// a busy parallel printer is tried again): a timer, since pseudo-terminals and
// many adapters cannot wake a wait on a modem-line change.
constexpr int64_t kLinePollNanoseconds = 10'000'000;
// A reply of no free space: ask again after this long.
constexpr int64_t kQueryRetryNanoseconds = 50'000'000;
// putBytesToPlotterPort hands control back after this much time.
constexpr int64_t kReturnNanoseconds = 40'000'000;
// How long a closing line that the kernel held is still read for an XOFF
// the last bytes brought (at least four characters' time).
constexpr int64_t kCloseGraceNanoseconds = 5'000'000;
// The longest free-space reply a plotter sends, digits and terminator.
constexpr size_t kMaxReplyLength = 16;

constexpr uint8_t kEscape = 27;

struct PortState {
  // For the whole run.
  bool held = false;
  uint8_t receive[kReceiveBufferSize] = {};
  size_t writePosition = 0;
  uint16_t count = 0;
  bool xoffSent = false;

  // While a port is open.
  int port = 0;
  int protocol = kBlindSend;
  uint8_t xon = 17, xoff = 19;
  int32_t ticks = 1;
  LineSettings line;
  int64_t characterNs = 0;
  // The burst for the line's speed, and the refill: once the burst is spent,
  // nothing is written until this many can go again (fewer wake-ups, fewer
  // and larger writes at high speeds).
  int64_t burst = kBurstCharactersLeast;
  int64_t refill = kBurstCharactersLeast / 2;
  int64_t lineFreeAt = 0;  // when the line will have carried everything written
  // Under Xon/Xoff on a line whose driver holds its output: the kernel, not
  // the program, stops the line on XOFF (the line's hold is switched on once
  // the program's own held flag is clear). `lineSeemsHeld`: the last wait
  // ended with the line taking nothing for the timeout.
  bool lineHolds = false;
  bool lineSeemsHeld = false;
  int64_t queryCredit = 0;
  bool holdWaiting = false;       // a byte waits for XON, since `hold` was set
  TickDeadline hold;
  bool conditionWaiting = false;  // a byte waits for the handshake, since `condition` was set
  TickDeadline condition;
  bool awaitingReply = false;
  std::string reply;
  int64_t replyValue = -1;  // a complete reply, -1 while none
  bool replySpoiled = false;  // something other than a reply came back: ask again
  // What the plotter surely has of the bytes put since the open: under Buffer
  // Query the bytes written before its last reply less what its buffer still
  // held then (the most free space it reported counts as empty).
  int64_t written = 0;
  int64_t writtenAtReply = 0;
  int64_t freeAtReply = 0;
  int64_t mostFree = 0;
  bool capturing = false;  // a status query waits: what the plotter says is its reply
  std::string capture;
  int parallelFd = -1;
  std::string named;  // "COM1 = /dev/ttyUSB0"
  std::string openFailure;
};

PortState state;
SerialLine serialLine;

int64_t now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int64_t nanosecondsLeft(const TickDeadline& deadline) {
  return std::max<int64_t>(0, deadline.endNanoseconds - now());
}

int writeOne(uint8_t byte, const TickDeadline& deadline) {
  for (;;) {
    const ssize_t n = serialLine.writeSome(&byte, 1);
    if (n == 1) return kPutSent;
    // A write that fails outright: the device is gone.
    if (n < 0 || serialLine.hungUp()) return kPutDisconnected;
    if (deadlinePassed(deadline)) return kPutTimedOut;
    serialLine.wait(false, true, nanosecondsLeft(deadline));
  }
}

// A reply to the free-space query as the plotter frames it: the digits of the
// number, then the output terminator (CR as the plotter starts up; LF also
// taken). Anything else where the reply stands spoils it: the plotter is
// asked again, and until a good reply comes nothing more is sent.
void takeReplyByte(uint8_t byte) {
  if (byte >= '0' && byte <= '9' && state.reply.size() < kMaxReplyLength) {
    state.reply.push_back(static_cast<char>(byte));
    return;
  }
  if (byte == '\r' || byte == '\n') {
    if (state.reply.empty()) return;  // the LF of a CR LF, or a blank line before the number
    state.replyValue = std::stoll(state.reply);
    state.writtenAtReply = state.written;
    state.freeAtReply = state.replyValue;
    state.mostFree = std::max(state.mostFree, state.replyValue);
    state.reply.clear();
    state.awaitingReply = false;
    return;
  }
  state.reply.clear();
  state.awaitingReply = false;
  state.replySpoiled = true;
}

void storeReceived(uint8_t byte) {
  if (state.writePosition == kReceiveBufferSize) state.writePosition = 0;
  state.receive[state.writePosition++] = byte;
  state.count = static_cast<uint16_t>(state.count + 1);
  if (state.protocol != kXonXoff && !state.xoffSent && state.count > kReceiveXoffLevel) {
    // Once per run, as the plotter's buffer-full warning to a talkative plotter.
    (void)writeOne(state.xoff, deadlineAfterTicks(state.ticks));
    state.xoffSent = true;
  }
}

// Takes in everything the plotter has sent.
void readLine() {
  uint8_t buffer[256];
  for (;;) {
    const ssize_t n = serialLine.readSome(buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      const uint8_t b = buffer[i];
      if (state.protocol == kXonXoff) {
        if (b == state.xoff) {
          state.held = true;
          continue;
        }
        if (b == state.xon) {
          state.held = false;
          continue;
        }
      }
      if (state.protocol == kBufferQuery && state.awaitingReply) {
        takeReplyByte(b);
        continue;
      }
      if (state.capturing) {
        if (state.capture.size() < kMaxStatusReplyLength) state.capture.push_back(static_cast<char>(b));
        continue;
      }
      if (state.protocol == kBufferQuery) continue;
      storeReceived(b);
    }
  }
}

// Blocks until the plotter sends something or `nanoseconds` pass, then reads it.
void waitForLine(int64_t nanoseconds) {
  if ((serialLine.wait(true, false, nanoseconds) & POLLIN) != 0) readLine();
}

// Every serial handshake is paced by the line's clock, Blind Send too: the
// program keeps time with the line however much a pseudo-terminal or an
// adapter would take in at once, so what waits in their queues (unseen on a
// pseudo-terminal: it reads as nothing queued, and counts as surely taken)
// is at most a burst, not the whole of their buffers.
bool pacedProtocol() {
  return state.protocol >= kBlindSend && state.protocol <= kBufferQuery;
}

// The long burst: where nothing the program reads between bursts stops the
// line. Under Blind Send only the line's pace limits the bytes; under Buffer
// Query the plotter's reported free space does, whatever the burst; under
// Xon/Xoff, the kernel holds the line on XOFF where it can. The line
// protocols look at their modem line between bursts, and Xon/Xoff read by
// the program reads XOFF between them: those keep the short burst.
bool longBurst() {
  return state.protocol == kBlindSend || state.protocol == kBufferQuery || state.lineHolds;
}

// How many characters may be written now without running ahead of the line.
int64_t pacingRoom(int64_t at) {
  if (state.lineFreeAt < at) state.lineFreeAt = at;
  // What the kernel still holds has not left either; an adapter's FIFO hides
  // more, which the pacing covers.
  const int64_t queued = serialLine.outputQueued();
  // A queue the kernel holds on XOFF does not move with the clock: the line
  // is free once the queue has gone, not before (and the wait below sleeps
  // for its refill rather than spinning while it is held).
  if (serialLine.outputHeldByKernel())
    state.lineFreeAt = std::max(state.lineFreeAt, at + queued * state.characterNs);
  const int64_t ahead = state.lineFreeAt - at;
  int64_t room = state.burst - (ahead + state.characterNs - 1) / state.characterNs;
  if (room > 0) room = std::min<int64_t>(room, state.burst - queued);
  return room;
}

void setBurst() {
  state.burst = std::clamp<int64_t>(
      (longBurst() ? kLongBurstNanoseconds : kBurstNanoseconds) / std::max<int64_t>(state.characterNs, 1),
      kBurstCharactersLeast, longBurst() ? kLongBurstCharactersMost : kBurstCharactersMost);
  // Three quarters: each wake-up writes most of a burst.
  state.refill = state.burst * 3 / 4;
}

int64_t refillWait(int64_t at) {
  const int64_t target = state.lineFreeAt - (state.burst - state.refill) * state.characterNs;
  return std::max<int64_t>(target - at, 100'000);
}

int modemLine() {
  return state.protocol == kCtsHigh ? kModemCts : state.protocol == kDsrHigh ? kModemDsr : kModemDcd;
}

bool modemConditionHolds() {
  int bits = 0;
  return serialLine.modemStatus(bits) && (bits & modemLine()) != 0;
}

bool isLineProtocol() {
  return state.protocol == kCtsHigh || state.protocol == kDsrHigh || state.protocol == kDcdHigh;
}

// A wait for the line that outlasted the timeout: the byte failed, and the
// next put has a timeout of its own. Where the kernel holds the line, that is
// the plotter's XOFF held for the whole timeout, as far as anyone can tell:
// the held flag says so.
int lineTimedOut() {
  state.conditionWaiting = false;
  if (serialLine.outputHeldByKernel()) state.lineSeemsHeld = true;
  return kPutTimedOut;
}

int putSerial(const uint8_t* data, size_t size, size_t& sent) {
  sent = 0;
  const int64_t start = now();
  // The countdowns belong to the byte, not to the call: a call that hands
  // control back while a byte waits leaves them running for the next.
  bool& conditionWaiting = state.conditionWaiting;
  TickDeadline& condition = state.condition;
  while (sent < size) {
    // Also where the kernel holds the line: a read makes it take in what has
    // arrived first, so an XOFF just come stops the line before the write.
    readLine();
    // Every wait below returns at once on a hung-up line: stop here, or the
    // loop would spin until the timeout.
    if (serialLine.hungUp()) return kPutDisconnected;
    if (state.held) {
      // The hold: every byte waits, under every handshake, until XON.
      if (!state.holdWaiting) {
        state.hold = deadlineAfterTicks(state.ticks);
        state.holdWaiting = true;
      }
      while (state.held) {
        if (serialLine.hungUp()) return kPutDisconnected;
        if (deadlinePassed(state.hold)) {
          state.holdWaiting = false;
          return kPutTimedOut;
        }
        if (now() - start > kReturnNanoseconds) return kPutSent;
        waitForLine(std::min(kReturnNanoseconds, nanosecondsLeft(state.hold)));
      }
      state.holdWaiting = false;
      conditionWaiting = false;
    }
    if (state.lineHolds && !serialLine.outputHeldByKernel()) {
      // From the plotter's XON on, the kernel holds the line. An XOFF that
      // came before the switch was read as data: it holds us here instead.
      if (!serialLine.setOutputHold(true, state.xon, state.xoff)) {
        state.lineHolds = false;  // the program reads XOFF itself: the short burst
        setBurst();
      } else {
        readLine();
        if (state.held) {
          serialLine.setOutputHold(false, state.xon, state.xoff);
          continue;
        }
      }
    }
    if (!conditionWaiting) {
      condition = deadlineAfterTicks(state.ticks);
      conditionWaiting = true;
    }
    const int64_t at = now();
    if (at - start > kReturnNanoseconds) return kPutSent;

    int64_t allowed = static_cast<int64_t>(size - sent);
    if (isLineProtocol() && !modemConditionHolds()) {
      if (deadlinePassed(condition)) return kPutTimedOut;
      // The driver wakes the wait when the line rises; where it cannot, a
      // short timer does.
      const int64_t wait = std::min(kReturnNanoseconds, nanosecondsLeft(condition));
      if (serialLine.waitModemChange(modemLine(), wait))
        readLine();
      else
        waitForLine(std::min(kLinePollNanoseconds, wait));
      continue;
    }
    if (state.protocol == kBufferQuery) {
      // A question to the plotter goes out whole once there is room for all
      // of it: the free-space question must never land inside one (ESC .
      // cut by ESC . B reads as neither).
      const int64_t needed = state.capturing ? static_cast<int64_t>(size - sent) : 1;
      if (state.replyValue >= 0) {
        state.queryCredit = state.replyValue;
        state.replyValue = -1;
        if (state.queryCredit < needed) {
          if (deadlinePassed(condition)) return kPutTimedOut;
          sleepNanoseconds(std::min(kQueryRetryNanoseconds, nanosecondsLeft(condition)));
        }
      }
      if (state.replySpoiled) {
        // The rest of a spoiled reply comes in while we wait, and goes with
        // what is drained before the next query.
        state.replySpoiled = false;
        if (deadlinePassed(condition)) return kPutTimedOut;
        sleepNanoseconds(std::min(kQueryRetryNanoseconds, nanosecondsLeft(condition)));
      }
      if (state.queryCredit < needed) {
        if (!state.awaitingReply) {
          // What the plotter sent before the query is no part of its reply.
          readLine();
          if (serialLine.hungUp()) return kPutDisconnected;
          const uint8_t query[] = {kEscape, '.', 'B'};
          for (uint8_t q : query)
            if (const int result = writeOne(q, condition); result != kPutSent) return result;
          state.reply.clear();
          state.awaitingReply = true;
        }
        if (deadlinePassed(condition)) return kPutTimedOut;
        waitForLine(std::min(kReturnNanoseconds, nanosecondsLeft(condition)));
        continue;
      }
      allowed = std::min(allowed, state.queryCredit);
    }
    if (pacedProtocol()) {
      const int64_t room = pacingRoom(at);
      if (room <= 0 || (room < state.refill && room < allowed)) {
        if (deadlinePassed(condition)) return lineTimedOut();
        waitForLine(std::min(refillWait(at), nanosecondsLeft(condition)));
        continue;
      }
      allowed = std::min(allowed, room);
    }
    const ssize_t n = serialLine.writeSome(data + sent, static_cast<size_t>(allowed));
    if (n < 0) return kPutDisconnected;  // the device went away: nothing more reaches the plotter
    if (n == 0) {
      if (deadlinePassed(condition)) return lineTimedOut();
      // A line the kernel holds (a stopped pseudo-terminal) gives room again
      // when the plotter's XON starts it: the wait ends then.
      const int64_t poll = serialLine.outputHeldByKernel() ? kReturnNanoseconds : kLinePollNanoseconds;
      serialLine.wait(true, true, std::min(poll, nanosecondsLeft(condition)));
      continue;
    }
    state.lineSeemsHeld = false;
    sent += static_cast<size_t>(n);
    if (!state.capturing) state.written += n;
    conditionWaiting = false;
    if (pacedProtocol()) state.lineFreeAt += n * state.characterNs;
    if (state.protocol == kBufferQuery) state.queryCredit -= n;
  }
  return kPutSent;
}

int putParallel(const uint8_t* data, size_t size, size_t& sent) {
  sent = 0;
  const int64_t start = now();
  while (sent < size) {
    int status = 0;
    const bool statusKnown = ioctl(state.parallelFd, LPGETSTATUS, &status) == 0;
    if (const int verdict = parallelFailure(statusKnown, status, false, false); verdict != kPutSent)
      return verdict;
    if (!state.conditionWaiting) {
      state.condition = deadlineAfterTicks(state.ticks);
      state.conditionWaiting = true;
    }
    const ssize_t n = ::write(state.parallelFd, data + sent, size - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      state.written += n;
      state.conditionWaiting = false;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      const int error = errno;
      state.conditionWaiting = false;
      const bool known = ioctl(state.parallelFd, LPGETSTATUS, &status) == 0;
      return error == ENOSPC ? kPutPaperOut : parallelFailure(known, status, false, true);
    } else if (deadlinePassed(state.condition)) {
      // The printer took nothing for the whole timeout.
      state.conditionWaiting = false;
      const bool known = ioctl(state.parallelFd, LPGETSTATUS, &status) == 0;
      return parallelFailure(known, status, true, false);
    } else {
      // The lp driver cannot wake a wait when the printer is ready again.
      sleepNanoseconds(std::min(kLinePollNanoseconds, nanosecondsLeft(state.condition)));
    }
    if (now() - start > kReturnNanoseconds) return kPutSent;
  }
  return kPutSent;
}

}  // namespace

int openPlotterPort() {
  closePlotterPort();
  state.written = state.writtenAtReply = state.freeAtReply = state.mostFree = 0;
  state.openFailure.clear();
  state.port = settings.plotterPort;
  state.protocol = settings.plottingProtocol;
  state.xon = static_cast<uint8_t>(settings.xonCharacter & 0xFF);
  state.xoff = static_cast<uint8_t>(settings.xoffCharacter & 0xFF);
  state.ticks = timeoutTicks(settings.plotterTimeout);
  const std::string device = portDevice(state.port);
  const std::string name = portName(state.port);
  state.named = name + " = " + device;
  if (device.empty()) {
    state.named = "port number " + std::to_string(state.port);
    state.openFailure = state.named;
    return 0;
  }
  const auto failed = [&](int error) {
    state.openFailure = state.named + ": " + std::strerror(error) + deviceAccessHint(device, error);
    return 0;
  };
  if (isParallelPort(state.port)) {
    state.parallelFd =
        ::open(device.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    state.conditionWaiting = false;
    if (state.parallelFd < 0) return failed(errno);
    return 1;
  }
  state.line.baudRate = settings.baudRate;
  state.line.dataBits = settings.dataBits;
  state.line.parity = settings.parity;
  state.line.stopBits = settings.stopBits;
  state.characterNs = characterNanoseconds(state.line);
  if (const int error = serialLine.open(device, state.line); error != 0) return failed(error);
  // Under Xon/Xoff the kernel holds the line where its driver can; the
  // switch waits for the XON of a plotter still held from before.
  state.lineHolds = state.protocol == kXonXoff && serialLine.canHoldOutput(state.xon, state.xoff);
  state.lineSeemsHeld = false;
  if (state.lineHolds && !state.held && !serialLine.setOutputHold(true, state.xon, state.xoff))
    state.lineHolds = false;
  setBurst();
  state.lineFreeAt = now();
  state.holdWaiting = state.conditionWaiting = false;
  state.queryCredit = 0;
  state.written = state.writtenAtReply = state.freeAtReply = state.mostFree = 0;
  state.awaitingReply = state.replySpoiled = false;
  state.replyValue = -1;
  state.reply.clear();
  return 1;
}

const std::string& portOpenFailure() {
  return state.openFailure;
}

const std::string& plotterPortNamed() {
  return state.named;
}

bool plotterPortOpen() {
  return serialLine.isOpen() || state.parallelFd >= 0;
}

int putToPlotterPort(uint8_t byte) {
  size_t sent = 0;
  int result = kPutSent;
  while (result == kPutSent && sent == 0) result = putBytesToPlotterPort(&byte, 1, sent);
  return result;
}

int putBytesToPlotterPort(const uint8_t* data, size_t size, size_t& sent) {
  sent = 0;
  if (state.parallelFd >= 0) return putParallel(data, size, sent);
  if (!serialLine.isOpen()) return isParallelPort(state.port) ? kPutIoError : kPutTimedOut;
  return putSerial(data, size, sent);
}

int closePlotterPort() {
  if (state.parallelFd >= 0) {
    ::close(state.parallelFd);
    state.parallelFd = -1;
    return kPutSent;
  }
  if (!serialLine.isOpen()) return kPutSent;
  // The tail of a plot must not be cut off by putting the line back: wait
  // until the kernel's queue is empty and the line has carried what it held.
  const TickDeadline deadline = deadlineAfterTicks(state.ticks);
  int result = kPutSent;
  for (;;) {
    readLine();
    if (serialLine.hungUp()) {
      // What is still queued will never leave; and the XOFF of a plotter
      // that went away holds nothing once it is back (it starts afresh).
      result = kPutDisconnected;
      state.held = false;
      break;
    }
    const int queued = serialLine.outputQueued();
    int64_t left = queued * std::max<int64_t>(state.characterNs, 1);
    if (pacedProtocol()) left = std::max(left, state.lineFreeAt - now());
    if (queued == 0 && left <= 0) {
      if (serialLine.outputHeldByKernel()) {
        // The queue has gone. A stopped pseudo-terminal is still held, and
        // from here on XON and XOFF are read again, so that an XOFF the
        // last bytes brought holds the next send as well, until its XON.
        if (serialLine.refusesOutput()) state.held = true;
        serialLine.setOutputHold(false, state.xon, state.xoff);
        const int64_t graceEnd = now() + std::max(kCloseGraceNanoseconds, 4 * state.characterNs);
        for (int64_t wait = graceEnd - now(); wait > 0 && !serialLine.hungUp(); wait = graceEnd - now())
          waitForLine(wait);
      }
      break;
    }
    if (deadlinePassed(deadline)) {
      result = kPutTimedOut;
      break;
    }
    // Waiting on the line rather than sleeping sees a hang-up at once.
    serialLine.wait(true, false,
                    std::min({std::max<int64_t>(left, 1'000'000), kLinePollNanoseconds * 5,
                              nanosecondsLeft(deadline)}));
  }
  if (serialLine.outputHeldByKernel() && result == kPutTimedOut) {
    // Putting the line back ends the kernel's hold: what it still holds
    // would go to a plotter that asked for a stop, so it is dropped, and the
    // held line holds the next send too, until the plotter's XON.
    state.held = true;
    serialLine.discardOutput();
  }
  serialLine.close();
  return result;
}

int64_t bytesSurelyTaken() {
  if (state.parallelFd >= 0) return state.written;
  if (state.protocol == kBufferQuery)
    return std::max<int64_t>(0, state.writtenAtReply - (state.mostFree - state.freeAtReply));
  const int64_t queued = serialLine.isOpen() ? serialLine.outputQueued() : 0;
  return std::max<int64_t>(0, state.written - queued);
}

int queryPlotter(const std::string& query, std::string& reply, int64_t waitNanoseconds) {
  reply.clear();
  if (!serialLine.isOpen()) return -1;
  readLine();  // what came before the question is no answer to it
  state.capture.clear();
  state.capturing = true;
  const auto* bytes = reinterpret_cast<const uint8_t*>(query.data());
  size_t done = 0;
  const int64_t end = now() + waitNanoseconds;
  int result = 0;
  while (done < query.size()) {
    size_t sent = 0;
    const int put = putSerial(bytes + done, query.size() - done, sent);
    done += sent;
    if (put != kPutSent || now() >= end) {
      result = put == kPutDisconnected ? -1 : 0;
      break;
    }
  }
  while (done == query.size()) {
    const size_t terminator = state.capture.find_first_of("\r\n");
    if (terminator != std::string::npos) {
      reply = state.capture.substr(0, terminator);
      result = 1;
      break;
    }
    const int64_t left = end - now();
    if (left <= 0) break;
    waitForLine(std::min(left, kReturnNanoseconds));
    if (!serialLine.isOpen()) {
      result = -1;
      break;
    }
  }
  state.capturing = false;
  state.capture.clear();
  return result;
}

const char* parallelFailureText(int result) {
  switch (result) {
    case kPutPaperOut:
      return "Paper Out";
    case kPutParallelTimeOut:
      return "Time Out";
    case kPutIoError:
      return "I/O Error";
    default:
      return "";
  }
}

int parallelFailure(bool statusKnown, int status, bool timedOut, bool writeFailed) {
  if (statusKnown && (status & LP_POUTPA) != 0) return kPutPaperOut;
  if (timedOut) return kPutParallelTimeOut;
  if (writeFailed) return kPutIoError;
  return kPutSent;
}

bool plotterHeld() {
  return state.held || state.lineSeemsHeld;
}

uint16_t receivedCount() {
  return state.count;
}

bool receiveXoffSent() {
  return state.xoffSent;
}

void resetPortOutput() {
  closePlotterPort();
  state = PortState{};
}

}  // namespace kestrova
