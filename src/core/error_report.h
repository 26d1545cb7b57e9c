// Error and status reporting: the numbered error table, Show error, Show status
// and the help-category stack. Every module reports failures here by number;
// the window kit installs the presenter that draws the error box and the status
// window, and without one (no terminal, unit tests) errors go to standard error.
#pragma once

#include <string>

namespace kestrova {

constexpr int kErrorCount = 34;  // codes 0..33
constexpr int kErrorPlotUnreadable = 29;  // "Can't read plot file: ", a file that exists
constexpr int kErrorPlotterDisconnected = 31;  // "Plotter disconnected: COM1 = /dev/ttyUSB0"
constexpr int kErrorCantOpenPort = 32;  // "Can't open COM1 = /dev/ttyS0: Permission denied .."
constexpr int kErrorPrinting = 33;      // "Error printing: KESTRV.PRN: No space left on device"

struct ErrorEntry {
  const char* message;  // messages that expect a detail text end in ": "
  int helpCategory;
};

// The error table by code.
const ErrorEntry& errorEntry(int code);

// `detail` followed by " \u2014 " and the system's reason for `error` (an errno
// value), as messages about files give it; `detail` alone for 0.
std::string withReason(const std::string& detail, int error);

// The message line of an error: the code's message followed by the detail.
std::string errorMessage(int code, const char* detail);

// Shows the error box for `code` with `detail` appended and returns when the
// user has dismissed it.
void showError(int code, const char* detail = "");

// Non-empty text: opens (or brings forward) the status window with the text
// centred; empty text: closes it if it is open.
void showStatus(const char* text);

// The help context: the current category (0 = none) and up to 20 saved ones.
constexpr int kHelpStackSize = 20;
int currentHelpCategory();
void setHelpCategory(int category);
void pushHelpCategory(int category);  // full stack: nothing saved, current unchanged
void popHelpCategory();               // empty stack: nothing happens
void resetHelpContext();              // current 0, stack emptied (tests)

// What draws the box and the status window. The default presenter writes
// "kestrova: MESSAGE" to standard error and keeps no status window.
struct ErrorPresenter {
  virtual ~ErrorPresenter() = default;
  virtual void presentError(int code, const std::string& message) = 0;
  virtual void presentStatus(const char* text) = 0;
};
// Installs a presenter (nullptr = the default one); returns the previous one.
ErrorPresenter* setErrorPresenter(ErrorPresenter* presenter);
// The presenter in charge now, the default one included (for a presenter
// that hands on what it does not show itself).
ErrorPresenter& errorPresenter();

// Writes "kestrova: MESSAGE" and a new line to standard error, with control
// bytes of the message (which may come from a plot file or a file name) shown
// as \xNN, so they cannot act on the terminal.
void reportOnStandardError(const std::string& message);

// The last error shown since the last call to clearLastError (-1 = none);
// lets command-line actions and tests see what was reported.
int lastErrorCode();
const std::string& lastErrorText();
void clearLastError();

}  // namespace kestrova
