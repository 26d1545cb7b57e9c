// Arbitrary bytes through the translation interpreter in every dialect and mode,
// both DXF encodings, with and without a fit, into memory; clipped plots are read
// back. Every DXF made must be well formed, or the target aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "plotlang/dialect_table.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"
#include "translate/dxf_writer.h"
#include "translate/output_sink.h"
#include "translate/stroke_output.h"
#include "translate/translation_interpreter.h"
#include "translate/translation_run.h"

namespace {

using namespace kestrova;

struct QuietPresenter : ErrorPresenter {
  void presentError(int, const std::string&) override {}
  void presentStatus(const char*) override {}
};

[[noreturn]] void malformed(const char* why, std::size_t at) {
  std::fprintf(stderr, "malformed DXF: %s at byte %zu\n", why, at);
  std::abort();
}

enum class Kind { kString, kReal, kInteger };
Kind kindOf(int code, std::size_t at) {
  if (code >= 0 && code <= 9) return Kind::kString;
  if (code >= 10 && code <= 59) return Kind::kReal;
  if (code >= 60 && code <= 79) return Kind::kInteger;
  malformed("group code out of the known ranges", at);
}

// Follows the sections: SECTION opens one, ENDSEC closes it, EOF ends the
// file outside any section, and nothing follows EOF.
struct SectionCheck {
  bool open = false, ended = false;
  void group(int code, const std::string& value, std::size_t at) {
    if (ended) malformed("group after EOF", at);
    if (code != 0) return;
    if (value == "SECTION") {
      if (open) malformed("SECTION inside a section", at);
      open = true;
    } else if (value == "ENDSEC") {
      if (!open) malformed("ENDSEC outside a section", at);
      open = false;
    } else if (value == "EOF") {
      if (open) malformed("EOF inside a section", at);
      ended = true;
    }
  }
  void finish(std::size_t at) const {
    if (!ended) malformed("no EOF", at);
  }
};

bool isInteger(const std::string& v) {
  std::size_t i = v[0] == '-' ? 1 : 0;
  if (i == v.size() || v.size() - i > 5) return false;
  for (; i < v.size(); ++i)
    if (v[i] < '0' || v[i] > '9') return false;
  long n = std::strtol(v.c_str(), nullptr, 10);
  return n >= -32768 && n <= 32767;
}

// "%f": optional minus, digits, a point, six digits.
bool isFixed(const std::string& v) {
  std::size_t i = v[0] == '-' ? 1 : 0, digits = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++digits;
  if (digits == 0 || i == v.size() || v[i] != '.') return false;
  if (v.size() - i - 1 != 6) return false;
  for (++i; i < v.size(); ++i)
    if (v[i] < '0' || v[i] > '9') return false;
  return true;
}

void checkAscii(const std::string& b) {
  SectionCheck sections;
  std::size_t i = 0;
  auto line = [&](std::string& out) {
    std::size_t end = b.find("\r\n", i);
    if (end == std::string::npos) malformed("line without CR LF", i);
    out.assign(b, i, end - i);
    if (out.find_first_of("\r\n") != std::string::npos) malformed("stray CR or LF", i);
    i = end + 2;
  };
  std::string code, value;
  while (i < b.size()) {
    const std::size_t at = i;
    line(code);
    if (code.size() != 3) malformed("group code not in three columns", at);
    std::size_t digit = code.find_first_not_of(' ');
    if (digit == std::string::npos) malformed("blank group code", at);
    for (std::size_t j = digit; j < 3; ++j)
      if (code[j] < '0' || code[j] > '9') malformed("group code not a number", at);
    const int n = std::atoi(code.c_str());
    line(value);
    switch (kindOf(n, at)) {
      case Kind::kString:
        break;
      case Kind::kReal:
        if (!isFixed(value)) malformed("real value out of form", at);
        break;
      case Kind::kInteger:
        if (!isInteger(value)) malformed("integer value out of form", at);
        break;
    }
    sections.group(n, value, at);
  }
  sections.finish(i);
}

void checkBinary(const std::string& b) {
  static const char kSentinel[22] = {'A', 'u', 't', 'o', 'C', 'A', 'D', ' ', 'B', 'i', 'n',
                                     'a', 'r', 'y', ' ', 'D', 'X', 'F', 13,  10,  26,  0};
  if (b.size() < 22 || std::memcmp(b.data(), kSentinel, 22) != 0) malformed("no sentinel", 0);
  SectionCheck sections;
  std::size_t i = 22;
  std::string value;
  while (i < b.size()) {
    const std::size_t at = i;
    const int code = static_cast<uint8_t>(b[i++]);
    switch (kindOf(code, at)) {
      case Kind::kString: {
        std::size_t end = b.find('\0', i);
        if (end == std::string::npos) malformed("string without NUL", at);
        value.assign(b, i, end - i);
        i = end + 1;
        break;
      }
      case Kind::kReal:
        if (b.size() - i < 8) malformed("short real", at);
        i += 8;
        value.clear();
        break;
      case Kind::kInteger:
        if (b.size() - i < 2) malformed("short integer", at);
        i += 2;
        value.clear();
        break;
    }
    sections.group(code, value, at);
  }
  sections.finish(i);
}

void run(const uint8_t* data, std::size_t size, uint8_t config, uint8_t extra) {
  static const char kLetters[3] = {'H', 'D', 'S'};
  settings = builtInDefaults();
  // Now and then the strict vocabulary, the tables alone.
  setStrictVocabulary(config >= 18 * 13);
  settings.plotter.interfaceLetter[0] = kLetters[config % 3];
  const int mode = config / 3 % 3;  // full DXF, zoomed DXF, zoomed plot
  settings.binaryDxf = config / 9 % 2;
  settings.logIgnoredCommands = extra & 1;
  settings.plotter.rotation = extra >> 1 & 1;
  if (extra & 4) settings.dxfScale = 1e30f;  // numbers as long as "%f" makes them
  interpreter = InterpreterState{};
  interpreter.screenWidth = 639;
  interpreter.screenHeight = 479;
  interpreter.zoom = (extra & 8) ? 3.5 : 1.0;
  interpreter.panX = (extra & 16) ? 200 : 0;
  interpreter.panY = (extra & 32) ? -150 : 0;

  std::string bytes, log;
  OutputSink out(&bytes), logSink(&log);
  TranslationRun r;
  r.output = mode == 2 ? TranslationOutput::kPlot : TranslationOutput::kDxf;
  r.zoom = mode != 0;
  r.out = &out;
  r.log = settings.logIgnoredCommands ? &logSink : nullptr;
  prepareTranslation(r);
  if (r.zoom && (extra & 64)) {
    r.fit.enabled = true;
    r.fit.rotate = extra >> 7 & 1;
    chooseFitFactor(r.fit);
  }
  if (!r.plot()) {
    setDxfOutput(&out);
    writePrologue(r.fit.range.lowX, r.fit.range.highX);
  }
  PlotStream stream;
  stream.openMemory(data, size);
  interpretTranslation(stream, r);
  if (!r.plot()) {
    setDxfOutput(&out);
    writeEpilogue();
    setDxfOutput(nullptr);
  }
  out.flush();
  logSink.flush();
  if (r.plot()) {
    // The clipped plot, read back in a full DXF run of the same dialect.
    const uint8_t fullDxf = static_cast<uint8_t>(config % 3 + config / 9 % 2 * 9);
    run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), fullDxf, extra);
    return;
  }
  if (settings.binaryDxf) {
    checkBinary(bytes);
  } else {
    checkAscii(bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static QuietPresenter quiet;
  setErrorPresenter(&quiet);
  if (size < 2) return 0;
  run(data + 2, size - 2, data[0], data[1]);
  return 0;
}
