#include "translate/translation_log.h"

#include <cstring>

namespace kestrova {

namespace {

void put(OutputSink& log, const char* text) {
  log.write(text, std::strlen(text));
}

void putNumber(OutputSink& log, int32_t value) {
  char text[12];
  char* end = formatInteger(value, text);
  log.write(text, static_cast<std::size_t>(end - text));
}

}  // namespace

void writeLogOpening(OutputSink& log, const char* targetPath) {
  put(log, "Commands ignored during creation of: ");
  put(log, targetPath);
}

void writeLogClosing(OutputSink& log, TranslationEnd end) {
  switch (end) {
    case kTranslationCompleted:
      put(log, "\nCompleted.\n");
      break;
    case kTranslationAborted:
      put(log, "\nAborted.\n");
      break;
    case kTranslationFailed:
      put(log, "\nError termination.\n");
      break;
  }
}

void logIgnoredCommand(OutputSink* log, const char* mnemonic) {
  if (log == nullptr) return;
  log->put('\n');
  put(*log, mnemonic);
  put(*log, ": ");
}

void logCircle(OutputSink* log, int32_t x, int32_t y) {
  if (log == nullptr) return;
  put(*log, "\nFollowing circle at ");
  putNumber(*log, x);
  log->put(',');
  putNumber(*log, y);
  log->put(':');
}

void logLabel(OutputSink* log, const char* mnemonic, int32_t x, int32_t y) {
  if (log == nullptr) return;
  log->put('\n');
  put(*log, mnemonic);
  put(*log, " at ");
  putNumber(*log, x);
  log->put(',');
  putNumber(*log, y);
  put(*log, ": ");
}

}  // namespace kestrova
