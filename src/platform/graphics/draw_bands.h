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

#include <algorithm>
#include <array>
#include <climits>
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

  // Pixels lo .. hi of the line from (x1, y1) to (x2, y2), already cut to
  // the picture, where they lie in rows top .. bottom.
  void line(int x1, int y1, int x2, int y2, int64_t lo, int64_t hi, int top, int bottom,
            const LineInk& ink) {
    Op& op = next(Op::kLine, ink);
    op.a = x1;
    op.b = y1;
    op.c = x2;
    op.d = y2;
    op.top = top;
    op.bottom = bottom;
    op.lo = lo;
    op.hi = hi;
    added();
  }
  // A rectangle in order and on the picture.
  void fill(int left, int top, int right, int bottom, uint8_t colour) {
    Op& op = next(Op::kFill, LineInk{0xFFFF, colour, false});
    op.a = left;
    op.c = right;
    op.top = top;
    op.bottom = bottom;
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
    op.top = static_cast<int>(std::max<int64_t>(int64_t{cy} - radius, INT32_MIN));
    op.bottom = static_cast<int>(std::min<int64_t>(int64_t{cy} + radius, INT32_MAX));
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
    int a, b, c, d;     // line: its ends; fill: left, -, right, -; circle: x, y, radius, whole
    int top, bottom;    // the rows it can touch
    int64_t lo, hi;     // line: the pixels drawn
    double start, span;  // circle
  };
  static constexpr int kChunks = 16;
  static constexpr int kChunkOps = 4096;

  Op& next(Op::Kind kind, const LineInk& ink) {
    Op& op = chunks_[filling_ % kChunks][count_];
    op.kind = kind;
    op.ink = ink;
    return op;
  }
  void added() {
    if (++count_ == kChunkOps) publish();
  }
  // With everything drawn: the bands placed anew so that each would have had
  // about the same share of the pixels drawn since the last placing.
  void placeBands();
  void publish();  // hands the chunk being filled to the threads
  void work(int band);
  int64_t draw(const Op& op, const RasterRows& rows) const;  // pixels, about

  uint8_t* pixels_;
  int width_, height_;
  std::vector<int> firstRow_;  // band b has rows firstRow_[b] .. firstRow_[b + 1] - 1
  std::vector<double> bandWork_;  // per band: pixels drawn since the last placing
  std::array<std::unique_ptr<Op[]>, kChunks> chunks_;
  std::array<int, kChunks> counts_{};
  uint64_t filling_ = 0;      // the chunk being filled (all before it are handed over)
  int count_ = 0;             // operations in it
  bool outstanding_ = false;  // handed-over chunks may still be drawing

  struct Sleeper {
    std::condition_variable wake;
    bool asleep = false;
  };
  void wakeFrom(int band);  // the first thread asleep from `band` on
  void stopThreads();

  std::mutex mutex_;
  std::condition_variable drawn_;
  std::vector<uint64_t> done_;  // per band: chunks drawn
  std::unique_ptr<Sleeper[]> sleepers_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kestrova
