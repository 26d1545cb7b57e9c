// A serial line on a tty device through termios: opened raw at the plotter's
// speed, data bits, parity and stop bits with DTR and RTS raised, its termios
// saved at open and put back at close (and by the Ctrl-C handler). Reads and
// writes never block; waits block in ppoll() for as long as they are told.
#pragma once

#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrova {

// How the line is framed, as the settings record holds it.
struct LineSettings {
  int32_t baudRate = 9600;
  int16_t dataBits = 7;  // 5..8; anything else counts as 8
  int16_t parity = 3;    // 0 none, 1 odd, 3 even (the line-control register's field)
  int16_t stopBits = 1;  // odd = one stop bit, even = two
};

// Bits one character takes on the wire: start bit, data, parity, stop bits.
int bitsPerCharacter(const LineSettings& line);
// Nanoseconds one character takes at the line's speed (a speed of 0 or less
// counts as 9600).
int64_t characterNanoseconds(const LineSettings& line);

// The modem-status bits of TIOCMGET the handshakes look at.
constexpr int kModemCts = TIOCM_CTS;
constexpr int kModemDsr = TIOCM_DSR;
constexpr int kModemDcd = TIOCM_CAR;

// Where the modem status comes from: the tty's TIOCMGET, or a fake in tests
// (pseudo-terminals have no modem lines).
struct ModemLines {
  virtual ~ModemLines() = default;
  // The TIOCMGET bits of the line on `fd`; false when the driver has none.
  virtual bool read(int fd, int& bits) = 0;
};
// Replaces the modem status of every line opened afterwards (nullptr: TIOCMGET).
void setModemLinesSource(ModemLines* source);

class SerialLine {
 public:
  SerialLine() = default;
  ~SerialLine() { close(); }
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // Opens `device` and programs it; 0, or the errno of what failed (the
  // device is then closed again with its termios as it was).
  int open(const std::string& device, const LineSettings& line);
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // What has arrived, up to `size` bytes; 0 when nothing waits, -1 on an error.
  ssize_t readSome(uint8_t* into, size_t size);
  // Writes what the kernel takes now; 0 when it takes nothing, -1 on an error.
  ssize_t writeSome(const uint8_t* data, size_t size);
  // True once the line has hung up or failed (a USB adapter pulled, the far
  // end of a pseudo-terminal closed): every wait then returns at once, so the
  // caller must stop rather than wait again. Cleared by the next open.
  bool hungUp() const { return hungUp_; }
  // Bytes in the kernel's output queue (TIOCOUTQ); 0 when it cannot tell.
  int outputQueued() const;
  // True when the line takes no more output at the moment (no POLLOUT): a
  // stopped pseudo-terminal, or a queue that is full.
  bool refusesOutput() const;
  // Drops what the kernel still holds for the line (TCOFLUSH).
  void discardOutput();

  // Whether the driver of the open line stops sending when the far end's
  // XOFF stops the line (IXON): see driverHoldsOutput.
  bool canHoldOutput(uint8_t xon, uint8_t xoff) const;
  // Lets the kernel hold the line's output from the far end's `xoff` until
  // its `xon` (IXON, VSTOP and VSTART; those two bytes are then never read),
  // or stops it doing so. False when the driver refused.
  bool setOutputHold(bool on, uint8_t xon, uint8_t xoff);
  bool outputHeldByKernel() const { return outputHold_; }
  // The modem-status bits; false when the line has none.
  bool modemStatus(int& bits) const;

  // Blocks up to `nanoseconds` until one of the modem lines in `mask` changes,
  // in the driver's TIOCMIWAIT, cut short by a timer. False at once when the
  // line cannot wait so (pseudo-terminals, some adapters, a fake's lines):
  // the caller then waits on a short timer of its own.
  bool waitModemChange(int mask, int64_t nanoseconds);

  // Blocks up to `nanoseconds` (negative: no limit) until the line has input
  // (when `forInput`) or room for output (when `forOutput`); returns the
  // poll() events seen, 0 when the time ran out. A hang-up or an error
  // seen here is remembered (hungUp()).
  int wait(bool forInput, bool forOutput, int64_t nanoseconds);

  // Puts the saved termios back and closes the device; nothing when closed.
  void close();

 private:
  int fd_ = -1;
  struct termios saved_ = {};
  ModemLines* modem_ = nullptr;
  bool modemWaitWorks_ = true;
  bool hungUp_ = false;
  bool outputHold_ = false;
};

// Whether the driver of the character device `device` stops sending as soon
// as the line discipline stops the line on a received XOFF (IXON), so that
// what waits in the kernel's queue, and in the adapter, is held and not sent:
// serial ports with a UART (serial core), pseudo-terminals, and the USB
// adapters whose chip does XON/XOFF itself when asked (FTDI, CP210x; PL2303
// only with DC1 and DC3). Elsewhere (CH341, CDC ACM, other USB drivers) the
// line discipline would take the XOFF in and nothing would stop, so the
// caller reads XON and XOFF itself. A NUL or equal XON and XOFF cannot be
// given to the kernel at all. `characterDevices` is /sys/dev/char.
bool driverHoldsOutput(const std::string& characterDevices, dev_t device, uint8_t xon, uint8_t xoff);

// Makes `t` (the line's termios as found) raw with the framing of `line`:
// no echo, no canonical input, no kernel XON/XOFF or RTS/CTS, CLOCAL, reads
// that return at once. The speed is left to setLineSpeed.
void composeLineTermios(struct termios& t, const LineSettings& line);

// Sets the line's speed: a standard rate through cfsetspeed, any other through
// the kernel's arbitrary-rate interface. False when the driver refuses it.
bool setLineSpeed(int fd, int32_t baudRate);

// Sleeps up to `nanoseconds` (a blocking wait, never a spin).
void sleepNanoseconds(int64_t nanoseconds);

}  // namespace kestrova
