#include "display/drawing_survey.h"

#include <algorithm>

namespace kestrova {

void SurveyBox::add(double x, double y) {
  if (empty) {
    minX = maxX = x;
    minY = maxY = y;
    empty = false;
    return;
  }
  minX = std::min(minX, x);
  maxX = std::max(maxX, x);
  minY = std::min(minY, y);
  maxY = std::max(maxY, y);
}

void DrawingSurvey::begin(bool travel) {
  extent_ = SurveyBox{};
  moves_.clear();
  zoom_ = interpreter.zoom > 0.0 ? interpreter.zoom : 1.0;
  travel_ = travel;
  whole_ = false;
  running_ = true;
  last_ = {0.0f, 0.0f};
}

void DrawingSurvey::finish(bool whole) {
  running_ = false;
  whole_ = whole;
  if (!whole) moves_.clear();
}

UnpannedPoint DrawingSurvey::penPosition() const {
  const InterpreterState& s = interpreter;
  // The interpreter may have put the pen somewhere itself (an arc's end):
  // then its pixel is all there is.
  if (panScreenX(last_.x) == s.screenX && panScreenY(last_.y) == s.screenY) return last_;
  return {static_cast<float>(static_cast<double>(s.screenX) + s.panX),
          static_cast<float>(static_cast<double>(s.screenY) + s.panY)};
}

void DrawingSurvey::ink(UnpannedPoint to) {
  const UnpannedPoint from = penPosition();
  addInk(from.x, from.y);
  addInk(to.x, to.y);
  last_ = to;
}

void DrawingSurvey::inkBox(double x1, double y1, double x2, double y2) {
  addInk(x1, y1);
  addInk(x2, y2);
}

void DrawingSurvey::stroke(UnpannedPoint from, UnpannedPoint to) {
  addInk(from.x, from.y);
  addInk(to.x, to.y);
}

void DrawingSurvey::move(UnpannedPoint to) {
  last_ = to;
}

void DrawingSurvey::penUpMove(UnpannedPoint to) {
  const UnpannedPoint from = penPosition();
  if (travel_ && (from.x != to.x || from.y != to.y))
    moves_.push_back({static_cast<float>(from.x / zoom_), static_cast<float>(from.y / zoom_),
                      static_cast<float>(to.x / zoom_), static_cast<float>(to.y / zoom_)});
  last_ = to;
}

}  // namespace kestrova
