// Port output: bytes from the program to the plotter on COM1..COM4 (a serial
// line under one of the handshakes) or LPT1, LPT2 (a parallel line). Every
// wait is bounded by the Plotter Timeout in ticks of 1/18.2 s and blocks.
// Under Xon/Xoff the kernel holds the line on the plotter's XOFF where the
// port's driver stops sending then (what waits in its queue is held, not
// sent); elsewhere the program reads XOFF itself and keeps the bytes in
// flight few, so a plotter that raises XOFF with 256 bytes of buffer left
// never overflows either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrova {

// The handshakes (the settings record's plottingProtocol). Any other value
// sends as Blind Send.
constexpr int kBlindSend = 0;
constexpr int kXonXoff = 1;
constexpr int kCtsHigh = 2;
constexpr int kDsrHigh = 3;
constexpr int kDcdHigh = 4;
// Asks an HP-GL plotter for its free buffer space (ESC.B) and sends no more
// than it reports: for adapters that lose the other handshakes.
constexpr int kBufferQuery = 5;

// What a put reports.
constexpr int kPutSent = 0;
constexpr int kPutTimedOut = 1;         // serial: a wait outlasted the timeout
constexpr int kPutPaperOut = 2;         // parallel
constexpr int kPutParallelTimeOut = 3;  // parallel: the printer took nothing in time
constexpr int kPutIoError = 4;          // parallel: the device failed a write
constexpr int kPutDisconnected = 5;     // serial: the line hung up (device gone)

// Opens the port of the settings (serial: programmed from the settings, its
// termios saved; parallel: the device opened for writing). 1 when open; 0
// when the device cannot be opened, with the reason in portOpenFailure().
int openPlotterPort();
// Why the last open failed, as a detail for "Can't open ": the port, its
// device, the system's reason and what to do about it:
// "COM1 = /dev/ttyS0: Permission denied (add yourself to the dialout group)".
const std::string& portOpenFailure();
// The port and device of the last open, as messages name them:
// "COM1 = /dev/ttyUSB0".
const std::string& plotterPortNamed();
bool plotterPortOpen();

// One byte, waiting as the handshake says.
int putToPlotterPort(uint8_t byte);
// Bytes in order until all went out or one failed; `sent` says how many went.
// Returns early (kPutSent, perhaps none sent) after a few hundredths of a
// second, so the caller can look at the keyboard while a byte waits; the
// byte's timeout runs on across such calls.
int putBytesToPlotterPort(const uint8_t* data, size_t size, size_t& sent);

// Waits (bounded by the timeout) until the bytes written have left, then
// puts the line back as it was and closes it. kPutSent when it drained,
// kPutTimedOut when the timeout ended the wait, kPutDisconnected when the
// line hung up. Nothing open: kPutSent.
int closePlotterPort();

// Of the bytes put since the port was opened, how many the plotter surely
// has: under Buffer Query those it had taken from its buffer at its last
// reply, elsewhere those that have left the kernel's queue. Where a send
// that ended early can start again.
int64_t bytesSurelyTaken();

// Asks the plotter on the open serial line: writes `query` under the
// handshake, as plot bytes go, and waits up to `waitNanoseconds` in all for
// its reply, which ends at the plotter's output terminator (CR or LF). 1 with
// the reply (terminator left off) in `reply`; 0 when none came in time; -1
// when the line is no serial line or failed.
constexpr size_t kMaxStatusReplyLength = 80;
int queryPlotter(const std::string& query, std::string& reply, int64_t waitNanoseconds);

// The parallel condition of a failed put: "Paper Out", "Time Out" or
// "I/O Error"; "" for any other result.
const char* parallelFailureText(int result);

// The parallel port's verdict from the printer status (LPGETSTATUS bits, when
// `statusKnown`) and how the write went, in the order the BIOS reported them:
// paper out, then time out, then an I/O error.
int parallelFailure(bool statusKnown, int status, bool timedOut, bool writeFailed);

// The state that lives for the whole run: held by XOFF, the receive buffer
// of what the plotter sent under the other handshakes, and the one XOFF sent
// when more than 768 bytes had come in.
constexpr size_t kReceiveBufferSize = 1024;
constexpr int kReceiveXoffLevel = 768;
// Held: the plotter's XOFF read and no XON since, or, where the kernel holds
// the line, the last put timed out with the line taking nothing.
bool plotterHeld();
uint16_t receivedCount();
bool receiveXoffSent();
void resetPortOutput();  // everything as at program start (tests)

}  // namespace kestrova
