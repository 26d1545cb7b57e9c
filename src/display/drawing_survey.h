// The drawing survey: while a drawing runs, what it puts on the paper (its
// extent: pen-down strokes, figures and labels, unclipped) and, when asked,
// the pen-up moves between them. Both are kept in the pixels of the initial
// view's zoom before the pan (a point's unpanned position divided by the
// zoom), so one survey serves every view: a view scales them by its zoom and
// takes its pan off.
#pragma once

#include <cstdint>
#include <vector>

#include "plotlang/interpreter_state.h"

namespace kestrova {

// A box in initial-view pixels (before the pan); empty until a point is added.
struct SurveyBox {
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
  bool empty = true;
  void add(double x, double y);
  double width() const { return maxX - minX; }
  double height() const { return maxY - minY; }
};

// One pen-up move, from (x1, y1) to (x2, y2) in initial-view pixels.
struct TravelMove {
  float x1, y1, x2, y2;
};

class DrawingSurvey {
 public:
  // Starts over for a drawing at the interpreter state's zoom; `travel`
  // also keeps the pen-up moves.
  void begin(bool travel);
  // The drawing ended; `whole` when it went to the end of the plot.
  void finish(bool whole);
  // True when a whole drawing has been surveyed (the extent is all of it).
  bool whole() const { return whole_; }
  bool hasTravel() const { return whole_ && travel_; }

  const SurveyBox& extent() const { return extent_; }
  const std::vector<TravelMove>& moves() const { return moves_; }

  // The drawing's steps report here (points before the pan, at the current
  // zoom): ink laid from the pen position to `to` or a box of ink, and moves
  // of the pen position.
  void ink(UnpannedPoint to);               // from the pen position
  void inkBox(double x1, double y1, double x2, double y2);
  void stroke(UnpannedPoint from, UnpannedPoint to);
  void move(UnpannedPoint to);              // the pen goes there (up or down)
  void penUpMove(UnpannedPoint to);         // from the pen position, pen up

  // The pen position before the pan, as exactly as the survey knows it.
  UnpannedPoint penPosition() const;

 private:
  void addInk(double x, double y) { extent_.add(x / zoom_, y / zoom_); }

  SurveyBox extent_;
  std::vector<TravelMove> moves_;
  double zoom_ = 1.0;
  bool travel_ = false, whole_ = false, running_ = false;
  UnpannedPoint last_{0.0f, 0.0f};  // the last point the pen went to
};

}  // namespace kestrova
