// Drawing on several threads: the framebuffer hands its lines, circles,
// filled rectangles and pixels over in order, and each thread owns one
// horizontal band of rows and draws there every one of them in that order.
// A pixel belongs to one band only and sees the drawing in the order it
// came, so the picture (XOR included) is exactly the one drawing it all on
// one thread would make. Drawing goes on while the caller goes on; finish()
// waits until everything handed over is drawn.
//
// Used from one thread (the framebuffer's) only; the threads are its own.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/graphics/raster.h"

namespace kestrova {

class DrawingBands {
 public:
  // Starts `bands` threads (at least 2) for the picture; throws
  // std::system_error when a thread cannot start.
  DrawingBands(uint8_t* pixels, int width, int height, int bands);
  ~DrawingBands();  // finishes, then stops the threads
  DrawingBands(const DrawingBands&) = delete;
  DrawingBands& operator=(const DrawingBands&) = delete;

  // Pixels lo .. hi of the line, already cut to the picture.
  void line(const LineWalk& walk, int64_t lo, int64_t hi, const LineInk& ink) {
    Op& op = next(Op::kLine, ink);
    op.walk = walk;
    op.lo = lo;
    op.hi = hi;
    added();
  }
  // A rectangle in order and on the picture.
  void fill(int left, int top, int right, int bottom, uint8_t colour) {
    Op& op = next(Op::kFill, LineInk{0xFFFF, colour, false});
    op.a = left;
    op.b = top;
    op.c = right;
    op.d = bottom;
    added();
  }
  void pixel(int x, int y, uint8_t colour) { fill(x, y, x, y, colour); }
  // As drawCirclePixels.
  void circle(int cx, int cy, int radius, bool whole, double start, double span, uint8_t colour,
              bool xorMode) {
    Op& op = next(Op::kCircle, LineInk{0xFFFF, colour, xorMode});
    op.a = cx;
    op.b = cy;
    op.c = radius;
    op.d = whole;
    op.start = start;
    op.span = span;
    added();
  }
  void finish();

 private:
  struct Op {
    enum Kind : uint8_t { kLine, kFill, kCircle };
    Kind kind;
    LineInk ink;
    int a, b, c, d;  // fill: left, top, right, bottom; circle: x, y, radius, whole
    LineWalk walk;
    int64_t lo, hi;
    double start, span;
  };
  static constexpr int kChunks = 4;
  static constexpr int kChunkOps = 16384;

  Op& next(Op::Kind kind, const LineInk& ink) {
    Op& op = chunks_[filling_ % kChunks][count_];
    op.kind = kind;
    op.ink = ink;
    return op;
  }
  void added() {
    if (++count_ == kChunkOps) publish();
  }
  void publish();  // hands the chunk being filled to the threads
  void work(int band);
  void draw(const Op& op, const RasterRows& rows) const;

  uint8_t* pixels_;
  int width_, height_;
  std::vector<int> firstRow_;  // band b has rows firstRow_[b] .. firstRow_[b + 1] - 1
  std::array<std::unique_ptr<Op[]>, kChunks> chunks_;
  std::array<int, kChunks> counts_{};
  uint64_t filling_ = 0;      // the chunk being filled (all before it are handed over)
  int count_ = 0;             // operations in it
  bool outstanding_ = false;  // handed-over chunks may still be drawing

  std::mutex mutex_;
  std::condition_variable handedOver_, drawn_;
  std::vector<uint64_t> done_;  // per band: chunks drawn
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kestrova
