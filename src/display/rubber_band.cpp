#include "display/rubber_band.h"

namespace kestrova {

RubberBand::RubberBand(Framebuffer& fb, Presenter* presenter, Shape shape, Point anchor)
    : fb_(fb),
      presenter_(presenter),
      shape_(shape),
      anchor_(anchor),
      savedColour_(fb.color()),
      savedStyle_(fb.lineStyle()),
      savedPattern_(fb.linePattern()),
      savedMode_(fb.writeMode()) {
  fb_.setWriteMode(WriteMode::kXor);
  fb_.setColor(fb_.maxColor());
  fb_.setLineStyle(LineStyle::kSolid);
  if (shape_ == Shape::kLine) drawCross();
}

void RubberBand::drawCross() {
  fb_.line(anchor_.x - 4, anchor_.y, anchor_.x + 5, anchor_.y);
  fb_.line(anchor_.x, anchor_.y - 4, anchor_.x, anchor_.y + 5);
}

void RubberBand::drawTo(Point p) {
  if (shape_ == Shape::kLine) {
    fb_.line(anchor_.x, anchor_.y, p.x, p.y);
    return;
  }
  fb_.line(anchor_.x, anchor_.y, p.x, anchor_.y);  // top
  fb_.line(p.x, anchor_.y, p.x, p.y);              // right
  fb_.line(anchor_.x, anchor_.y, anchor_.x, p.y);  // left
  fb_.line(anchor_.x, p.y, p.x, p.y);              // bottom
}

void RubberBand::cursor(bool visible) {
  if (presenter_ != nullptr) presenter_->showMouseCursor(visible);
}

void RubberBand::update(Point p) {
  if (finished_ || (drawn_ && p == last_)) return;
  cursor(false);
  if (drawn_) drawTo(last_);
  drawTo(p);
  drawn_ = true;
  last_ = p;
  cursor(true);
  if (presenter_ != nullptr) presenter_->present();
}

void RubberBand::finish() {
  if (finished_) return;
  finished_ = true;
  cursor(false);
  if (drawn_) drawTo(last_);
  if (shape_ == Shape::kLine) drawCross();
  drawn_ = false;
  last_ = {-1, -1};
  fb_.setWriteMode(savedMode_);
  fb_.setColor(savedColour_);
  fb_.setLineStyle(savedStyle_, savedPattern_);
}

}  // namespace kestrova
