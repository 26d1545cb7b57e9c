#include "translate/clipped_plot_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "plotlang/dialect_table.h"
#include "plotlang/plot_reader.h"

namespace kestrova {

namespace {

inline bool isLetter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The sink a writer writes to: the run's output in a plot run, else none.
// What a tap holds back goes out before anything else is written.
OutputSink* plotOutput(TranslationRun& run) {
  if (!run.plot()) return nullptr;
  if (run.tap != nullptr) run.tap->beforeWrite(run);
  return run.out;
}
// The same for what is placed at a point and changes no state of the strokes.
OutputSink* placedOutput(TranslationRun& run) {
  if (!run.plot()) return nullptr;
  if (run.tap != nullptr) run.tap->beforePlacedWrite(run);
  return run.out;
}
// Commands copied through that place something or set label settings only.
// (A held stroke is kept in plotter units on the paper and written in the
// scaling and rotation in force when it goes out, so those change nothing of it.)
bool placesOnly(int slot) {
  return slot == kSlotCircle || slot == kSlotAbsoluteCharSize || slot == kSlotRelativeCharSize ||
         slot == kSlotLabelOrigin || slot == kSlotChordTolerance ||
         slot == kSlotCharacterPlot;
}

void put(OutputSink* out, const char* text) {
  if (out != nullptr) out->write(text, std::strlen(text));
}
void put(OutputSink* out, char c) {
  if (out != nullptr) out->put(c);
}
void putNumber(OutputSink* out, int32_t value) {
  if (out == nullptr) return;
  char text[12];
  char* end = formatInteger(value, text);
  out->write(text, static_cast<std::size_t>(end - text));
}

Dialect dialect() {
  return interpreter.dialect;
}
char terminator() {
  return static_cast<char>(commandTerminator(dialect()));
}
char separator() {
  return static_cast<char>(parameterSeparator(dialect()));
}

// Pen commands carry a terminator in HPGL and SPGL; in DM/PL the coordinates follow at once.
void putPenCommand(OutputSink* out, int slot) {
  put(out, slotEntry(dialect(), slot));
  if (dialect() != kDmpl) put(out, terminator());
}

// A plotter-unit value in user units, with the decimals it needs.
void putCoordinate(OutputSink* out, Axis axis, int32_t value) {
  if (out == nullptr) return;
  char text[40];
  const int n = formatOutputCoordinate(axis, value, text, sizeof text);
  out->write(text, static_cast<std::size_t>(n));
}

// A point on the paper in the user units of the reader's coordinate system
// (turned back by RO, which the clipped plot carries): X, separator, Y.
void putPair(OutputSink* out, int32_t x, int32_t y, char between) {
  paperToRotated(x, y);
  putCoordinate(out, kAxisX, x);
  put(out, between);
  putCoordinate(out, kAxisY, y);
}

// The same and the terminator.
void putPoint(OutputSink* out, int32_t x, int32_t y) {
  putPair(out, x, y, separator());
  put(out, terminator());
}

void writePenDown(OutputSink* out) {
  if (interpreter.vectorOutputFlag != 0) return;
  putPenCommand(out, kSlotPenDown);
  interpreter.vectorOutputFlag = 1;
}

}  // namespace

int32_t outputCoordinate(Axis axis, int32_t value) {
  const InterpreterState& s = interpreter;
  if (!s.userScaling) return value;
  if (s.realScaling) return roundToInt32(plotterToUser(axis, value));
  const int32_t s1 = axis == kAxisX ? s.windowXMin : s.windowYMin;
  const int32_t s2 = axis == kAxisX ? s.windowXMax : s.windowYMax;
  const int32_t p1 = axis == kAxisX ? s.p1X : s.p1Y;
  const int32_t p2 = axis == kAxisX ? s.p2X : s.p2Y;
  const int32_t w = sub32(s2, s1);
  const int32_t d = sub32(p2, p1);
  // Without extent on either side there is no ratio to invert; user scaling
  // then keeps the plot's own scale from the window corner, and so does this.
  if (w == 0 || d == 0) return add32(s1, sub32(value, p1));
  return sub32(add32(s1, div32(mul32(value, w), d)), div32(mul32(p1, w), d));
}

int formatOutputCoordinate(Axis axis, int32_t value, char* text, std::size_t size) {
  const int32_t whole = outputCoordinate(axis, value);
  if (!interpreter.userScaling || userToPlotter(axis, whole) == value)
    return static_cast<int>(formatInteger(whole, text) - text);
  // A whole number beside it often reads back as the value too.
  for (const int32_t near : {add32(whole, 1), sub32(whole, 1)}) {
    if (userToPlotter(axis, near) == value) return static_cast<int>(formatInteger(near, text) - text);
  }
  // The middle of the user-unit interval that reads back as `value` (the
  // reading truncates toward zero), with the fewest decimals that still do,
  // as the reader takes them: rounded to a float.
  const double target = value > 0 ? value + 0.5 : value < 0 ? value - 0.5 : 0.0;
  const double u = plotterToUser(axis, target);
  for (int decimals = 1; decimals <= 9; ++decimals) {
    int n = std::snprintf(text, size, "%.*f", decimals, u);
    if (n <= 0 || static_cast<std::size_t>(n) >= size || n > static_cast<int>(kNumberTextSize))
      break;
    const float read = convertNumberText(text, static_cast<std::size_t>(n));
    if (userToPlotter(axis, read) != value) continue;
    while (text[n - 1] == '0') --n;  // "12.50" reads the same as "12.5"
    if (text[n - 1] == '.') --n;
    text[n] = '\0';
    return n;
  }
  return static_cast<int>(formatInteger(whole, text) - text);
}

void forgetPenPosition(TranslationRun& run) {
  if (!run.plot()) return;
  interpreter.lastWrittenX = -2000000;
  interpreter.lastWrittenY = -2000000;
  interpreter.vectorOutputFlag = 0;
}

void markPenRaised(TranslationRun& run) {
  if (run.plot()) interpreter.vectorOutputFlag = 0;
}

void writePenUpMove(TranslationRun& run, int32_t x, int32_t y) {
  if (!run.plot()) return;
  InterpreterState& s = interpreter;
  if (run.tap != nullptr) run.tap->beforePlacedWrite(run);
  if (x == s.lastWrittenX && y == s.lastWrittenY) return;
  run.countVector();
  OutputSink* out = run.out;
  putPenCommand(out, kSlotPenUp);
  s.vectorOutputFlag = 0;
  put(out, slotEntry(dialect(), dialect() == kHpgl ? kSlotAbsolutePenDown : kSlotAbsolutePenUp));
  putPoint(out, x, y);
  s.lastWrittenX = x;
  s.lastWrittenY = y;
}

void writeStroke(TranslationRun& run, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!run.plot()) return;
  InterpreterState& s = interpreter;
  if (x2 == s.lastWrittenX && y2 == s.lastWrittenY) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  writePenUpMove(run, x1, y1);
  OutputSink* out = run.out;
  writePenDown(out);
  put(out, slotEntry(dialect(), kSlotAbsolutePenDown));  // PA, DA; none in DM/PL
  putPoint(out, x2, y2);
  s.lastWrittenX = x2;
  s.lastWrittenY = y2;
}

namespace {

// The copy behind both pass-throughs: the mnemonic and the parameter bytes up
// to the terminator or a letter (pushed back), then the terminator. Inside
// quoted text (with `quoted`) neither stops it.
void copyParameters(PlotStream& stream, OutputSink* out, OutputSink* log, int slot,
                    bool quoted = false) {
  // A comment or a message runs to its terminator, quoted or not ("CO text;").
  const bool wholeText = quoted && !takesParameterLetters(slot);
  const char* mnemonic = anySlotEntry(dialect(), slot);
  put(out, mnemonic);
  put(log, mnemonic);
  const int stop = commandTerminator(dialect());
  bool inQuotes = false;
  for (;;) {
    int c = stream.readByte();
    if (c == PlotStream::kEndOfFile) break;
    if (quoted && c == '"') inQuotes = !inQuotes;
    if (inQuotes && c != '"') {
      put(out, static_cast<char>(c));
      put(log, static_cast<char>(c));
      continue;
    }
    if (c == stop) break;
    // An escape sequence (a PCL wrapper) after the parameters is a command of its own.
    if ((isLetter(c) && !wholeText) || (c == 27 && !strictVocabulary())) {
      stream.pushBack(c);
      break;
    }
    put(out, static_cast<char>(c));
    put(log, static_cast<char>(c));
  }
  put(out, terminator());
}

}  // namespace

void passCommandThrough(PlotStream& stream, TranslationRun& run, int slot, bool copy) {
  OutputSink* out = !copy ? nullptr : placesOnly(slot) ? placedOutput(run) : plotOutput(run);
  copyParameters(stream, out, run.log, slot, takesQuotedText(slot));
}

void copyInterpretedCommand(PlotStream& stream, TranslationRun& run, int slot, int64_t from,
                            int64_t to) {
  OutputSink* out = placesOnly(slot) ? placedOutput(run) : plotOutput(run);
  if (out != nullptr) {
    stream.seek(from);
    put(out, anySlotEntry(dialect(), slot));
    const int stop = commandTerminator(dialect());
    for (int64_t i = from; i < to; ++i) {
      int c = stream.readByte();
      if (c == PlotStream::kEndOfFile) break;
      if (c != stop && c != '\r' && c != '\n') put(out, static_cast<char>(c));
    }
    put(out, terminator());
  }
  stream.seek(to);
}

void writeFirstPenUp(TranslationRun& run) {
  putPenCommand(plotOutput(run), kSlotPenUp);
}

void copySelectPen(PlotStream& stream, TranslationRun& run) {
  std::string text = slotEntry(dialect(), kSlotSelectPen);
  const int stop = commandTerminator(dialect()), sep = parameterSeparator(dialect());
  for (;;) {
    int c = stream.readByte();
    if (c == stop) break;
    if (c == sep || c == ',' || isLetter(c) || c == PlotStream::kEndOfFile) {
      stream.pushBack(c);
      break;
    }
    text.push_back(static_cast<char>(c));
  }
  text.push_back(terminator());
  if (run.tap != nullptr && run.plot() && run.tap->penSelection(run, text)) return;
  if (OutputSink* out = plotOutput(run)) out->write(text.data(), text.size());
}

void writePenSelection(TranslationRun& run, int32_t pen) {
  char number[12];
  *formatInteger(pen, number) = '\0';
  std::string text = std::string(slotEntry(dialect(), kSlotSelectPen)) + number + terminator();
  if (run.tap != nullptr && run.plot() && run.tap->penSelection(run, text)) return;
  if (OutputSink* out = plotOutput(run)) out->write(text.data(), text.size());
}

void copyNumericParameters(PlotStream& stream, TranslationRun& run, int slot) {
  std::string text = slotEntry(dialect(), slot);
  const int stop = commandTerminator(dialect()), sep = parameterSeparator(dialect());
  bool blank = false, afterNumber = false;
  for (;;) {
    int c = stream.readByte();
    if (c == stop) break;
    // A blank separates parameters as the separator does ("LT2 1.5;").
    if (c == ' ') {
      blank = true;
      continue;
    }
    if (!isNumberStart(c) && c != sep) {
      stream.pushBack(c);
      break;
    }
    if (blank && afterNumber && c != sep) text.push_back(static_cast<char>(sep));
    blank = false;
    afterNumber = c != sep;
    text.push_back(static_cast<char>(c));
  }
  text.push_back(terminator());
  if (run.tap != nullptr && run.plot() && run.tap->stateCommand(run, text)) return;
  if (OutputSink* out = plotOutput(run)) out->write(text.data(), text.size());
}

void writeScalingCommand(TranslationRun& run) {
  OutputSink* out = placedOutput(run);
  if (out == nullptr || dialect() != kHpgl) return;
  const InterpreterState& s = interpreter;
  put(out, slotEntry(kHpgl, kSlotUserScaling));
  if (!s.userScaling) {
    // Scaling off stays off for the reader of the clipped plot: a window
    // written out would turn it on, and a later IP or RO would then scale
    // what the plot draws in plotter units.
    put(out, ';');
    return;
  }
  if (s.userScaling && s.realScaling) {
    // Real scaling of any type as the window that P1 and P2 stand for.
    const double corners[4] = {plotterToUser(kAxisX, s.p1X), plotterToUser(kAxisX, s.p2X),
                               plotterToUser(kAxisY, s.p1Y), plotterToUser(kAxisY, s.p2Y)};
    for (int i = 0; i < 4; ++i) {
      char text[400];
      int n = std::snprintf(text, sizeof text, "%.6f", corners[i]);
      if (n <= 0 || n >= static_cast<int>(sizeof text)) n = std::snprintf(text, sizeof text, "0");
      while (n > 1 && text[n - 1] == '0') --n;
      if (text[n - 1] == '.') --n;
      out->write(text, static_cast<std::size_t>(n));
      put(out, i == 3 ? ';' : ',');
    }
    return;
  }
  putNumber(out, s.windowXMin);
  put(out, ',');
  putNumber(out, s.windowXMax);
  put(out, ',');
  putNumber(out, s.windowYMin);
  put(out, ',');
  putNumber(out, s.windowYMax);
  put(out, ';');
}

void writeScalingPointsCommand(TranslationRun& run) {
  OutputSink* out = placedOutput(run);
  if (out == nullptr || dialect() == kDmpl) return;
  const InterpreterState& s = interpreter;
  put(out, slotEntry(dialect(), kSlotScalingPoints));
  putNumber(out, s.p1X);
  put(out, separator());
  putNumber(out, s.p1Y);
  put(out, separator());
  putNumber(out, s.p2X);
  put(out, separator());
  putNumber(out, s.p2Y);
  put(out, terminator());
}

void copyLabel(PlotStream& stream, TranslationRun& run, PlotPoint at, std::string& text) {
  text.clear();
  OutputSink* out = placedOutput(run);
  OutputSink* log = run.log;
  if (out != nullptr) {
    // The plotter writes a label where its pen stands, and pen-up moves are
    // written only ahead of the next stroke: take the pen to the label first.
    writePenUpMove(run, at.x, at.y);
    put(out, slotEntry(dialect(), kSlotLabel));
  }
  const int end = interpreter.labelTerminator;
  for (;;) {
    int c = stream.readByte();
    if (c == end || c == PlotStream::kEndOfFile) break;
    put(out, static_cast<char>(c));
    put(log, static_cast<char>(c));
    if (text.size() < (1u << 16)) text.push_back(static_cast<char>(c));
  }
  put(out, static_cast<char>(end));
}

void writeLabelTerminatorCommand(TranslationRun& run) {
  OutputSink* out = placedOutput(run);
  if (out == nullptr) return;
  put(out, slotEntry(dialect(), kSlotLabelTerminator));
  if (dialect() == kHpgl) {
    put(out, static_cast<char>(interpreter.labelTerminator));
    if (interpreter.labelTerminatorPrinted) put(out, ",0");
  } else {
    putNumber(out, interpreter.labelTerminator);
  }
  put(out, terminator());
}

void copyLabelDirection(PlotStream& stream, TranslationRun& run) {
  copyParameters(stream, placedOutput(run), nullptr, kSlotLabelDirection);
}

void writeDeviceControl(TranslationRun& run, const char* lead, int leadLength, int c,
                        const uint8_t* params, int count, bool closed) {
  OutputSink* out = plotOutput(run);
  if (out == nullptr) return;
  out->write(lead, static_cast<std::size_t>(leadLength));
  put(out, static_cast<char>(c));
  if (!closed) return;
  out->write(params, static_cast<std::size_t>(count));
  put(out, ':');
}

void writeArcCommand(TranslationRun& run, PlotPoint from, int32_t cx, int32_t cy, int16_t sweep,
                     PlotPoint end) {
  OutputSink* out = placedOutput(run);
  if (out == nullptr) return;
  // The plotter starts the arc at its pen, drawing: put the pen there, down.
  writePenUpMove(run, from.x, from.y);
  writePenDown(out);
  put(out, slotEntry(dialect(), kSlotArc));
  putPair(out, cx, cy, ',');
  put(out, ',');
  putNumber(out, sweep);
  put(out, terminator());
  interpreter.lastWrittenX = end.x;
  interpreter.lastWrittenY = end.y;
}

namespace {

// A decimal number with at most `decimals` places and no trailing zeros.
std::string decimalText(double v, int decimals) {
  if (!std::isfinite(v)) v = 0.0;
  char text[64];
  int n = std::snprintf(text, sizeof text, "%.*f", decimals, v);
  if (n <= 0 || n >= static_cast<int>(sizeof text)) return "0";
  if (std::strchr(text, '.') != nullptr) {
    while (text[n - 1] == '0') --n;
    if (text[n - 1] == '.') --n;
  }
  std::string out(text, static_cast<std::size_t>(n));
  return out == "-0" ? "0" : out;
}

// The whole user radius that user scaling takes nearest to `radius` plotter
// units (the reader truncates CI's radius to whole user units).
int32_t userRadius(int32_t radius) {
  const InterpreterState& s = interpreter;
  if (!s.userScaling) return radius;
  const double unit = static_cast<double>(applyUserScaling(kAxisX, 1)) - applyUserScaling(kAxisX, 0);
  const double guess = unit != 0.0 ? std::fabs(radius / unit) : radius;
  const int32_t g = roundToInt32(guess);
  int32_t best = g;
  double bestError = -1.0;
  for (int32_t u = g > 1 ? g - 1 : 0; u <= g + 1; ++u) {
    const double scaled = std::fabs(static_cast<double>(applyUserScaling(kAxisX, u)) -
                                    applyUserScaling(kAxisX, 0));
    const double error = std::fabs(scaled - radius);
    if (bestError < 0.0 || error < bestError) {
      bestError = error;
      best = u;
    }
  }
  return best;
}

}  // namespace

void writeCircleCommand(TranslationRun& run, PlotPoint centre, int32_t radius, double tolerance) {
  OutputSink* out = placedOutput(run);
  if (out == nullptr) return;
  run.countVector();
  if (dialect() == kHpgl) {
    writePenUpMove(run, centre.x, centre.y);
    put(out, slotEntry(kHpgl, kSlotCircle));
    putNumber(out, userRadius(radius));
    if (tolerance >= 0.0) {
      put(out, ',');
      put(out, decimalText(tolerance, 4).c_str());
    }
    put(out, terminator());
  } else {
    // The centre is the command's own; the pen stays where it stood.
    put(out, slotEntry(dialect(), kSlotCircle));
    putPair(out, centre.x, centre.y, separator());
    put(out, separator());
    putNumber(out, radius);
    put(out, terminator());
  }
  interpreter.vectorOutputFlag = 0;
}

void fittedLabelCommands(double width, double height, double degrees, std::string& settings,
                         std::string& options) {
  settings.clear();
  options.clear();
  const double a = degrees * 3.14159265358979323846 / 180.0;
  const std::string run = decimalText(std::cos(a) * 1000.0, 3);
  const std::string rise = decimalText(std::sin(a) * 1000.0, 3);
  const double perCentimetre = interpreter.unitsPerCentimetre > 0 ? interpreter.unitsPerCentimetre : 1;
  const std::string w = decimalText(width / perCentimetre, 5);
  const std::string h = decimalText(height / perCentimetre, 5);
  switch (dialect()) {
    case kHpgl:
      settings = "SI" + w + "," + h + ";DI" + run + "," + rise + ";";
      break;
    case kSpgl:
      settings = std::string(slotEntry(kSpgl, kSlotAbsoluteCharSize)) + w + "," + h + ";" +
                 slotEntry(kSpgl, kSlotLabelDirection) + run + "," + rise + ";";
      break;
    default:
      options = "(S" + decimalText(height / 7.0, 4) + ",X" + run + ",Y" + rise + ")";
      break;
  }
}

void writeLabelCommand(TranslationRun& run, PlotPoint at, const std::string& settings,
                       const std::string& options, const std::string& text) {
  OutputSink* out = placedOutput(run);
  if (out == nullptr) return;
  // The plotter writes a label where its pen stands: take the pen there first.
  writePenUpMove(run, at.x, at.y);
  out->write(settings.data(), settings.size());
  put(out, slotEntry(dialect(), kSlotLabel));
  out->write(options.data(), options.size());
  out->write(text.data(), text.size());
  put(out, static_cast<char>(interpreter.labelTerminator));
}

void writeDmplOpening(TranslationRun& run) {
  put(plotOutput(run), ";:");
}

void writeOneCharacterCommand(TranslationRun& run, int c) {
  OutputSink* out = plotOutput(run);
  if (out == nullptr || c == PlotStream::kEndOfFile) return;
  put(out, slotEntry(dialect(), kSlotOneCharacter));
  put(out, static_cast<char>(c));
  put(out, terminator());
}

void writeCommandText(TranslationRun& run, const std::string& text) {
  if (OutputSink* out = plotOutput(run)) out->write(text.data(), text.size());
}

void writeEndOfPlot(TranslationRun& run) {
  OutputSink* out = plotOutput(run);
  if (out == nullptr || dialect() != kDmpl) return;
  put(out, slotEntry(kDmpl, kSlotPenUp));
  put(out, terminator());
  put(out, slotEntry(kDmpl, kSlotEndOfPlot));
  put(out, terminator());
}

}  // namespace kestrova
