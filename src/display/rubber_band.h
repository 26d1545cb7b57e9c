// The mouse's rubber band on the graphics screen: the rectangle of a zoom
// window or the line of a pan, drawn in XOR so that drawing it again erases
// it exactly, with the mouse cursor hidden around every change.
#pragma once

#include "platform/graphics/framebuffer.h"
#include "platform/graphics/presenter.h"

namespace kestrova {

class RubberBand {
 public:
  enum class Shape { kBox, kLine };
  // Starts at `anchor`; the line shape draws a cross there at once. The
  // screen's colour, line style and write mode come back at finish().
  RubberBand(Framebuffer& fb, Presenter* presenter, Shape shape, Point anchor);
  ~RubberBand() { finish(); }
  RubberBand(const RubberBand&) = delete;
  RubberBand& operator=(const RubberBand&) = delete;

  // Redraws the band to `point` (nothing when it is already there).
  void update(Point point);
  // Erases whatever the band drew; the picture is as before the start.
  void finish();

 private:
  void drawTo(Point point);
  void drawCross();
  void cursor(bool visible);

  Framebuffer& fb_;
  Presenter* presenter_;
  Shape shape_;
  Point anchor_;
  Point last_{-1, -1};
  bool drawn_ = false, finished_ = false;
  int savedColour_;
  LineStyle savedStyle_;
  uint16_t savedPattern_;
  WriteMode savedMode_;
};

}  // namespace kestrova
