// The keyboard-interrupt handler and what it puts back before the program
// ends. Ctrl-C (SIGINT), SIGTERM, SIGHUP, SIGQUIT and every other signal that
// would end the program all take the one path: modules register what must be
// undone, the handler does all of it with async-signal-safe calls only, writes
// the closing message and exits with 128 + the signal's number (130 after
// Ctrl-C). A fault (SIGSEGV, SIGABRT, ...) puts the same things back and then
// takes its default course. A signal ignored when the program started stays
// ignored.
#pragma once

#include <termios.h>

namespace kestrova {

// Installs the handlers for the signals above that have their default action,
// and ignores SIGPIPE (a write to a reader that went away fails with EPIPE
// instead); call it before the
// terminal library starts, so that it leaves them alone. `banner` is the banner line written in the
// closing message; the pointer must stay valid for the whole run.
void installBreakHandler(const char* banner);

// Bytes written to standard output first, to put the terminal back (pre-built
// escape strings of the text screen). nullptr clears. Pointer must stay valid.
void setBreakTerminalReset(const char* escapes);
// The escapes registered now (nullptr when none): a module that takes the
// terminal over for a while puts its own in front and restores these after.
const char* breakTerminalReset();

// The terminal's modes before the text screen changed them (copied), restored
// on `fd` before the escapes are written, so the shell gets echo and line
// editing back. fd -1 clears.
void setBreakTerminalModes(int fd, const struct termios* saved);

// A temporary output file to unlink if the run is interrupted. nullptr clears.
// The path is copied (made absolute, so a later chdir does not matter); a path
// too long to hold is not registered, since unlinking a cut path could hit the
// wrong file.
void setBreakTempFile(const char* path);

// Further temporary files, for modules that may have one open beside another's
// (the temporary output files use these). Returns a slot number for
// unregisterBreakTempFile, or -1 when all slots are taken or the path is too long.
int registerBreakTempFile(const char* path);
void unregisterBreakTempFile(int slot);  // -1 or an unknown slot: nothing happens

// An open serial line and the termios to restore on it (copied). fd -1 clears.
void setBreakSerialRestore(int fd, const struct termios* saved);

// Does everything the handler does for SIGINT and ends the program (130); for
// key readers that see Ctrl-C as a key rather than as a signal.
[[noreturn]] void breakNow();

// True when the terminal on `fd` is gone: hung up, closed, failing, or at the
// end of its input. Never waits.
bool terminalGone(int fd);

// Does everything the handler does for SIGHUP and ends the program (129); for
// key readers that find the terminal gone without a SIGHUP reaching us
// (setsid, SIGHUP blocked or ignored, a killed terminal server).
[[noreturn]] void hangUpNow();

}  // namespace kestrova
