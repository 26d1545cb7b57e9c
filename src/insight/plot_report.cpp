/*
 * Runs a plot through the translation interpreter with the output discarded, measures the pen
 * moves that come out, and writes the figures as text or JSON. reportPlot fills in the page,
 * speeds and scale first, then lends the run a ReportTap that adds up lengths, lifts, extent and
 * motion time as the stream is read. The run and the tap share the global interpreter state, which
 * reportPlot saves, resets and puts back, so two reports must not run at once. The formatters work
 * from the filled PlotReport alone.
 */
#include "insight/plot_report.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/settings_record.h"
#include "plotlang/interpreter_state.h"
#include "translate/dxf_writer.h"
#include "translate/output_sink.h"
#include "translate/translation_interpreter.h"
#include "translate/translation_run.h"

namespace kestrova {

namespace {

// Follows the pen as the plotter moves it: a drawing move that does not start
// where the pen stands is a lift, a move with the pen up and a drop; every
// move is timed from rest to rest.
class ReportTap final : public StrokeTap {
 public:
  // Copies the speeds, so report.speeds must be filled before the tap is made. Acceleration turns
  // from g into cm/s^2 here: the built-in 1.0 becomes 981.
  ReportTap(PlotReport& report, double unitsPerCentimetre)
      : report_(report), perCentimetre_(unitsPerCentimetre) {
    const PlotterSpeeds& s = report.speeds;
    acceleration_ = s.acceleration * kStandardGravity;
    draw_ = s.draw;
  }

  // Times and counts the gap from the pen's last position as well as the move itself. With the pen
  // at 0,0, a drawing move from 300,400 to 300,800 gives a jump of 500 and a length of 400.
  bool move(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool down) override {
    const double jump = std::hypot(static_cast<double>(x1) - x_, static_cast<double>(y1) - y_);
    const double length = std::hypot(static_cast<double>(x2) - x1, static_cast<double>(y2) - y1);
    if (report_.penUpMoves != nullptr) {
      const PlotPoint at{static_cast<int32_t>(x_), static_cast<int32_t>(y_)};
      if (jump > 0.0) report_.penUpMoves->push_back({at, {x1, y1}});
      if (!down && length > 0.0) report_.penUpMoves->push_back({{x1, y1}, {x2, y2}});
    }
    if (down) {
      // A drawing move that begins where the last one ended carries the stroke on without a lift;
      // after a pen-up move it starts a new stroke even with no jump.
      if (jump > 0.0 || !down_) startStroke(jump);
      pens_[interpreter.selectedPen].downLength += length;
      motion_ += moveTime(length / perCentimetre_, draw_, acceleration_);
      extend(x1, y1);
      extend(x2, y2);
    } else {
      travel(jump);
      travel(length);
    }
    down_ = down;
    x_ = x2;
    y_ = y2;
    return true;  // a report writes nothing
  }

  void velocity(float speed) override {
    // Caps the new speed at the slew speed, so 50 becomes 38.1 with the built-in figures; zero or
    // less brings back the model's own drawing speed. Moves already timed keep their time.
    const PlotterSpeeds& s = report_.speeds;
    draw_ = speed > 0.0f ? std::min<double>(speed, s.slew) : s.draw;
  }

  void command() override { ++report_.commands; }

  void finish() {
    report_.motionSeconds = motion_;
    for (int p = 0; p < 256; ++p) {
      // A pen selected in the middle of a joined line has length but no stroke, so both figures
      // are tested.
      if (pens_[p].strokes == 0 && pens_[p].downLength == 0.0) continue;
      pens_[p].pen = p;
      report_.pens.push_back(pens_[p]);
    }
  }

 private:
  void startStroke(double jump) {
    travel(jump);
    ++report_.lifts;
    motion_ += report_.speeds.liftTime;
    const int pen = interpreter.selectedPen;
    ++pens_[pen].strokes;
    // The comparison is with the pen of the last stroke, so selecting a pen that draws nothing
    // costs no time. Strokes with pens 1, 2 and 1 make two changes; the first stroke makes none.
    if (lastPen_ >= 0 && lastPen_ != pen) {
      ++report_.penChanges;
      motion_ += report_.speeds.penChangeTime;
    }
    lastPen_ = pen;
  }
  void travel(double distance) {
    if (distance <= 0.0) return;
    report_.penUpTravel += distance;
    motion_ += moveTime(distance / perCentimetre_, report_.speeds.slew, acceleration_);
  }
  void extend(int32_t x, int32_t y) {
    PlotReport& r = report_;
    // The first point sets all four bounds; starting from the zeros in the report would pull the
    // origin into the extent.
    if (!r.drawn) {
      r.drawn = true;
      r.minX = r.maxX = x;
      r.minY = r.maxY = y;
      return;
    }
    r.minX = std::min(r.minX, x);
    r.maxX = std::max(r.maxX, x);
    r.minY = std::min(r.minY, y);
    r.maxY = std::max(r.maxY, y);
  }

  PlotReport& report_;
  double perCentimetre_;
  double acceleration_;
  double draw_;
  // Where the last move ended, in plotter units. It starts at the origin, so a plot that begins at
  // 400,0 opens with 400 units of travel.
  double x_ = 0.0, y_ = 0.0;
  bool down_ = false;
  int lastPen_ = -1;
  double motion_ = 0.0;
  // Indexed by pen number, so interpreter.selectedPen has to lie in 0 to 255.
  PenFigures pens_[256];
};

double millimetres(const PlotReport& r, double units) { return units / r.unitsPerMillimetre; }

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text needs, which can exceed the buffer, so the count
  // is held to the 511 characters that fit; a negative result adds nothing.
  if (n > 0) out.append(text, static_cast<std::size_t>(std::min<int>(n, sizeof text - 1)));
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

}  // namespace

// The four overshoots widen to double before subtracting, so distant coordinates cannot overflow
// int32_t. With minX -200, pageLowX 0 and 40 units per millimetre the result is 5.0; touching the
// edge counts as inside.
double PlotReport::overLeft() const {
  return drawn && minX < pageLowX ? millimetres(*this, static_cast<double>(pageLowX) - minX) : 0.0;
}
double PlotReport::overRight() const {
  return drawn && maxX > pageHighX ? millimetres(*this, static_cast<double>(maxX) - pageHighX) : 0.0;
}
double PlotReport::overBottom() const {
  return drawn && minY < pageLowY ? millimetres(*this, static_cast<double>(pageLowY) - minY) : 0.0;
}
double PlotReport::overTop() const {
  return drawn && maxY > pageHighY ? millimetres(*this, static_cast<double>(maxY) - pageHighY) : 0.0;
}
// Exact comparison works because the overshoots return a plain 0.0 inside the page. One unit over,
// 0.025 mm at 40 units per millimetre, already fails, and an empty drawing fits.
bool PlotReport::fits() const {
  return overLeft() == 0.0 && overRight() == 0.0 && overBottom() == 0.0 && overTop() == 0.0;
}
double PlotReport::totalDownLength() const {
  double sum = 0.0;
  for (const PenFigures& p : pens) sum += p.downLength;
  return sum;
}

const char* dialectName(Dialect dialect) {
  switch (validDialect(dialect)) {
    case kHpgl:
      return "HPGL";
    case kSpgl:
      return "SPGL";
    default:
      return "DM/PL";
  }
}

// Expects a fresh report: the counters and the pen list are added to, not cleared here.
int reportPlot(PlotStream& stream, PlotReport& report) {
  const PlotterDefinition& p = settings.plotter;
  // strnlen because a name that fills its field may have no terminating null.
  report.model = std::string(p.model, strnlen(p.model, sizeof p.model));
  report.paperSize = std::string(p.paperSize, strnlen(p.paperSize, sizeof p.paperSize));
  // Copies: the record is packed, and std::min takes its fields by reference.
  const auto lowX = p.lowX, highX = p.highX, lowY = p.lowY, highY = p.highY;
  // The definition may hold its range either way round; the overshoot tests need low below high.
  report.pageLowX = std::min(lowX, highX);
  report.pageHighX = std::max(lowX, highX);
  report.pageLowY = std::min(lowY, highY);
  report.pageHighY = std::max(lowY, highY);
  report.speeds = speedsForModel(speedsFilePath(), report.model);
  report.bytes = stream.size();

  // The run takes the interpreter state for itself; whoever had it (the
  // viewer) gets it back as it was.
  const InterpreterState saved = interpreter;
  interpreter = InterpreterState{};
  interpreter.screenWidth = interpreter.screenHeight = 1;
  OutputSink discard = OutputSink::discarding();
  // Noted before the run and put back after it: `discard` dies with this function and must not
  // stay behind as the DXF output.
  OutputSink* previousDxf = dxfOutput();
  TranslationRun run;
  run.output = TranslationOutput::kDxf;
  run.out = &discard;
  prepareTranslation(run);
  report.dialect = interpreter.dialect;
  // A missing scale falls back to 400 units per centimetre, which keeps the later divisions from
  // dividing by zero.
  const double perCentimetre = interpreter.unitsPerCentimetre > 0 ? interpreter.unitsPerCentimetre : 400;
  report.unitsPerMillimetre = perCentimetre / 10.0;
  ReportTap tap(report, perCentimetre);
  run.tap = &tap;
  stream.seek(0);
  const TranslationEnd end = interpretTranslation(stream, run);
  tap.finish();
  setDxfOutput(previousDxf);
  interpreter = saved;
  report.readingStopped = end == kTranslationFailed;
  // The command that stopped the reading is not among the skipped ones: 3 skipped and a stop make
  // 4.
  report.unknownCommands = run.unknown.skipped + (report.readingStopped ? 1 : 0);
  report.transferSeconds = transferTime(report.bytes);
  // Sending and drawing are taken to overlap, so the slower decides: 90 s of motion and 120 s of
  // transfer give 120 s.
  report.estimatedSeconds = std::max(report.motionSeconds, report.transferSeconds);
  return end == kTranslationFailed ? 0 : 1;
}

std::string formatCount(int64_t n) {
  const bool negative = n < 0;
  // The sign is left out of the digits, or -123 would come out as -,123.
  std::string digits = std::to_string(negative ? -static_cast<long long>(n) : n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return negative ? "-" + out : out;
}

std::string formatMetres(double units, double unitsPerMillimetre) {
  const double m = units / unitsPerMillimetre / 1000.0;
  char text[48];
  std::snprintf(text, sizeof text, m < 10.0 ? "%.2f m" : "%.1f m", m);
  return text;
}

std::string reportText(const PlotReport& r) {
  std::string out;
  appendf(out, "Plot file:       %s (%s bytes)\n", r.file.c_str(), formatCount(r.bytes).c_str());
  appendf(out, "Read as:         %s, for the %s (size %s)\n", dialectName(r.dialect), r.model.c_str(),
          r.paperSize.c_str());
  appendf(out, "Commands:        %s, unknown %s%s%s\n", formatCount(r.commands).c_str(),
          formatCount(r.unknownCommands).c_str(), r.readingStopped ? " (reading stopped there)" : "",
          "");
  if (r.pens.empty()) {
    out += "Pens used:       none\n";
  } else {
    std::string list;
    for (const PenFigures& p : r.pens) list += (list.empty() ? "" : ", ") + std::to_string(p.pen);
    appendf(out, "Pens used:       %s\n", list.c_str());
    for (const PenFigures& p : r.pens)
      appendf(out, "  pen %-3d        %s pen down, %s strokes\n", p.pen,
              formatMetres(p.downLength, r.unitsPerMillimetre).c_str(),
              formatCount(p.strokes).c_str());
  }
  appendf(out, "Pen-up travel:   %s\n", formatMetres(r.penUpTravel, r.unitsPerMillimetre).c_str());
  appendf(out, "Pen lifts:       %s\n", formatCount(r.lifts).c_str());
  appendf(out, "Pen changes:     %s\n", formatCount(r.penChanges).c_str());
  const double mm = r.unitsPerMillimetre;
  if (r.drawn) {
    appendf(out, "Extent:          %.1f x %.1f mm, from %.1f,%.1f to %.1f,%.1f mm\n",
            (static_cast<double>(r.maxX) - r.minX) / mm, (static_cast<double>(r.maxY) - r.minY) / mm,
            r.minX / mm, r.minY / mm, r.maxX / mm, r.maxY / mm);
  } else {
    out += "Extent:          nothing is drawn\n";
  }
  appendf(out, "Page:            %.1f x %.1f mm, from %.1f,%.1f to %.1f,%.1f mm: ",
          (static_cast<double>(r.pageHighX) - r.pageLowX) / mm,
          (static_cast<double>(r.pageHighY) - r.pageLowY) / mm, r.pageLowX / mm, r.pageLowY / mm,
          r.pageHighX / mm, r.pageHighY / mm);
  if (r.fits()) {
    out += "the drawing fits\n";
  } else {
    std::string sides;
    const struct {
      const char* name;
      double by;
    } over[] = {{"left", r.overLeft()}, {"right", r.overRight()}, {"bottom", r.overBottom()},
                {"top", r.overTop()}};
    for (const auto& o : over) {
      if (o.by <= 0.0) continue;
      char text[64];
      std::snprintf(text, sizeof text, "%s%s by %.1f mm", sides.empty() ? "" : ", ", o.name, o.by);
      sides += text;
    }
    appendf(out, "overflows %s\n", sides.c_str());
  }
  // A plotter matched by prefix shows the name on the file's line, not its own model name.
  appendf(out, "Estimated time:  %s (%s figures)\n", formatDuration(r.estimatedSeconds).c_str(),
          r.speeds.line.empty() ? "built-in" : r.speeds.line == "*" ? "default" : r.speeds.line.c_str());
  return out;
}

// Counts go out without formatCount, whose commas would break JSON numbers.
std::string reportJson(const PlotReport& r) {
  std::string out = "{\n";
  const double mm = r.unitsPerMillimetre;
  appendf(out, "  \"file\": %s,\n", jsonString(r.file).c_str());
  appendf(out, "  \"bytes\": %lld,\n", static_cast<long long>(r.bytes));
  appendf(out, "  \"dialect\": \"%s\",\n", dialectName(r.dialect));
  appendf(out, "  \"plotter\": {\"model\": %s, \"paperSize\": %s},\n", jsonString(r.model).c_str(),
          jsonString(r.paperSize).c_str());
  appendf(out, "  \"commands\": %lld,\n", static_cast<long long>(r.commands));
  appendf(out, "  \"unknownCommands\": %lld,\n", static_cast<long long>(r.unknownCommands));
  out += "  \"pens\": [";
  for (std::size_t i = 0; i < r.pens.size(); ++i)
    appendf(out, "%s\n    {\"pen\": %d, \"penDownMetres\": %.4f, \"strokes\": %lld}", i ? "," : "",
            r.pens[i].pen, r.pens[i].downLength / mm / 1000.0,
            static_cast<long long>(r.pens[i].strokes));
  out += r.pens.empty() ? "],\n" : "\n  ],\n";
  appendf(out, "  \"penUpTravelMetres\": %.4f,\n", r.penUpTravel / mm / 1000.0);
  appendf(out, "  \"lifts\": %lld,\n", static_cast<long long>(r.lifts));
  appendf(out, "  \"penChanges\": %lld,\n", static_cast<long long>(r.penChanges));
  // null tells a plot that draws nothing from one that draws a single point at the origin.
  if (r.drawn) {
    appendf(out,
            "  \"extentMillimetres\": {\"minX\": %.2f, \"minY\": %.2f, \"maxX\": %.2f, \"maxY\": "
            "%.2f},\n",
            r.minX / mm, r.minY / mm, r.maxX / mm, r.maxY / mm);
  } else {
    out += "  \"extentMillimetres\": null,\n";
  }
  appendf(out,
          "  \"pageMillimetres\": {\"minX\": %.2f, \"minY\": %.2f, \"maxX\": %.2f, \"maxY\": %.2f},\n",
          r.pageLowX / mm, r.pageLowY / mm, r.pageHighX / mm, r.pageHighY / mm);
  appendf(out, "  \"fits\": %s,\n", r.fits() ? "true" : "false");
  appendf(out,
          "  \"overflowMillimetres\": {\"left\": %.2f, \"right\": %.2f, \"bottom\": %.2f, \"top\": "
          "%.2f},\n",
          r.overLeft(), r.overRight(), r.overBottom(), r.overTop());
  appendf(out, "  \"estimatedSeconds\": %.1f,\n", r.estimatedSeconds);
  appendf(out, "  \"motionSeconds\": %.1f,\n", r.motionSeconds);
  appendf(out, "  \"transferSeconds\": %.1f,\n", r.transferSeconds);
  appendf(out, "  \"speeds\": %s\n", jsonString(r.speeds.line.empty() ? "built-in" : r.speeds.line).c_str());
  out += "}\n";
  return out;
}

}  // namespace kestrova
