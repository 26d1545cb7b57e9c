#include "core/error_report.h"

#include <cstdio>
#include <cstring>

namespace kestrova {

namespace {

const ErrorEntry kErrors[kErrorCount] = {
    {"Plot file not found: ", 53},
    {"Plot command not supported in this mode: ", 54},
    {"No supported graphics mode found.", 55},
    {"Scale command encountered and scaling points not set.", 56},
    {"You must select a plot file first!!", 57},
    {"Plotter information is invalid: ", 58},
    {"Unable to update .EXE file.  Defaults not saved. Code: ", 59},
    {"Plotter timed out.", 60},
    {"Invalid plot header.  Correct plotter selected?", 61},
    {"Can't update emulation file.  Plotter not saved.", 62},
    {"Can't delete plotfile: ", 63},
    {"Too many plots to handle in subdirectory: ", 64},
    {"Error creating zoomed plot file: ", 65},
    {"Can't open temp file: ", 66},
    {"Can't open DXF file: ", 67},
    {"Can't find emulation file: ", 68},
    {"Too many plotters in emulation file.", 69},
    {"Can't open ignored command log file: ", 70},
    {"Unrecognized plot command: ", 71},
    {"Can't open help file: ", 72},
    {"Not enough memory available for: ", 73},
    {"Can't open printer definition library: ", 76},
    {"Can't open printer.  Online?", 77},
    {"Emulation file error: ", 75},
    {"Directory name invalid: ", 100},
    {"Error plotting to parallel port: ", 102},
    {"Error renaming plotted file: ", 107},
    {"Maximum Zoom Exceeded.", 115},
    {"Label Terminator Not Found.", 116},
    {"Can't read plot file: ", 53},  // the file exists: not "not found"
    {"Key not found in help file: ", 74},
    {"Plotter disconnected: ", 119},  // the line hung up while sending
    {"Can't open ", 120},             // the plotter port's device
    {"Error printing: ", 121},        // the screen dump's output failed after it opened
};

const ErrorEntry kNoEntry = {"", 0};

struct StderrPresenter : ErrorPresenter {
  void presentError(int, const std::string& message) override { reportOnStandardError(message); }
  void presentStatus(const char*) override {}
};

StderrPresenter defaultPresenter;
ErrorPresenter* presenter = &defaultPresenter;

int current = 0;
int stack[kHelpStackSize];
int depth = 0;

int lastCode = -1;
std::string lastText;

}  // namespace

const ErrorEntry& errorEntry(int code) {
  if (code < 0 || code >= kErrorCount) return kNoEntry;
  return kErrors[code];
}

std::string withReason(const std::string& detail, int error) {
  if (error == 0) return detail;
  return detail + " \u2014 " + std::strerror(error);
}

std::string errorMessage(int code, const char* detail) {
  std::string m = errorEntry(code).message;
  if (detail != nullptr) m += detail;
  return m;
}

void showError(int code, const char* detail) {
  lastCode = code;
  lastText = errorMessage(code, detail);
  pushHelpCategory(errorEntry(code).helpCategory);
  presenter->presentError(code, lastText);
  popHelpCategory();
}

void showStatus(const char* text) { presenter->presentStatus(text == nullptr ? "" : text); }

int currentHelpCategory() { return current; }
void setHelpCategory(int category) { current = category; }

void pushHelpCategory(int category) {
  if (depth >= kHelpStackSize) return;
  stack[depth++] = current;
  current = category;
}

void popHelpCategory() {
  if (depth == 0) return;
  current = stack[--depth];
}

void resetHelpContext() {
  current = 0;
  depth = 0;
}

ErrorPresenter* setErrorPresenter(ErrorPresenter* p) {
  ErrorPresenter* old = presenter == &defaultPresenter ? nullptr : presenter;
  presenter = p == nullptr ? &defaultPresenter : p;
  return old;
}

ErrorPresenter& errorPresenter() { return *presenter; }

void reportOnStandardError(const std::string& message) {
  std::string line = "kestrova: ";
  for (unsigned char c : message) {
    if (c < 32 || c == 127) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      line += hex;
    } else {
      line += static_cast<char>(c);
    }
  }
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

int lastErrorCode() { return lastCode; }
const std::string& lastErrorText() { return lastText; }
void clearLastError() {
  lastCode = -1;
  lastText.clear();
}

}  // namespace kestrova
