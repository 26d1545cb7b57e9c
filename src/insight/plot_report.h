// The plot report: what a plot will do on the selected plotter, read by the
// translation interpreter as a DXF run would read it (so its numbers are the
// translation's): the dialect, the commands, the pens with their pen-down
// length and strokes, the pen-up travel, lifts and changes, the drawing's
// extent against the plotting range, and the estimated plotting time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "insight/plot_timing.h"
#include "plotlang/figures.h"
#include "plotlang/dialect_table.h"
#include "plotlang/plot_stream.h"

namespace kestrova {

struct PenFigures {
  int pen = 0;
  double downLength = 0.0;  // plotter units
  int64_t strokes = 0;      // runs of drawing moves between two lifts of the pen
};

struct PlotReport {
  std::string file;  // as the caller names it
  int64_t bytes = 0;
  Dialect dialect = kHpgl;
  std::string model, paperSize;  // the plotter definition's
  int64_t commands = 0;          // commands read, coordinate pairs included
  int64_t unknownCommands = 0;   // skipped, and the one reading stopped at
  bool readingStopped = false;   // at an unknown command: the file looks like no plot
  std::string unknownDetail;     // which, and where
  std::vector<PenFigures> pens;  // the pens that drew, by number
  double penUpTravel = 0.0;      // plotter units
  int64_t lifts = 0;             // times the pen went down to draw
  int64_t penChanges = 0;        // changes from one drawing pen to another
  // The extent of what is drawn on the paper, plotter units; none when nothing is.
  bool drawn = false;
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  // The plotting range of the plotter definition, plotter units.
  int32_t pageLowX = 0, pageLowY = 0, pageHighX = 0, pageHighY = 0;
  double unitsPerMillimetre = 40.0;
  PlotterSpeeds speeds;
  double motionSeconds = 0.0;    // moves, lifts and pen changes
  double transferSeconds = 0.0;  // the bytes at the port's speed
  double estimatedSeconds = 0.0; // the larger of the two
  // When set, receives every move of the pen with the pen up (from, to),
  // plotter units on the paper.
  std::vector<std::pair<PlotPoint, PlotPoint>>* penUpMoves = nullptr;

  // How far the drawing passes each edge of the page, millimetres (0: inside).
  double overLeft() const;
  double overRight() const;
  double overBottom() const;
  double overTop() const;
  bool fits() const;
  double totalDownLength() const;
};

// Reads `stream` from its start with the selected plotter definition and the
// settings (its dialect, the plotting range, the port for the transfer time,
// the speeds of its model from the speeds file) into `report`. 1 when it was
// read to its end; 0 when reading stopped at an unrecognised command (error
// 18 has been shown; what was read before it is reported).
int reportPlot(PlotStream& stream, PlotReport& report);

// The report as one screen of text (lines ending in "\n"), and as JSON.
std::string reportText(const PlotReport& report);
std::string reportJson(const PlotReport& report);
// "HPGL", "DM/PL", "SPGL".
const char* dialectName(Dialect dialect);
// Plotter units as metres, "41.2 m" (two decimals below 10 m).
std::string formatMetres(double units, double unitsPerMillimetre);
// 18776 as "18,776".
std::string formatCount(int64_t n);

}  // namespace kestrova
