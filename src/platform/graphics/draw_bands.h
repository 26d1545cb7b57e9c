// Drawing on several threads: the framebuffer hands its lines, circles,
// filled rectangles and pixels over in order, and each thread owns one
// horizontal band of rows and draws there every one of them in that order.
// A pixel belongs to one band only and sees the drawing in the order it
// came, so the picture (XOR included) is exactly the one drawing it all on
// one thread would make. Drawing goes on while the caller goes on; finish()
// waits until everything handed over is drawn.
//
// The hand-over is a ring of chunks: the caller fills one and publishes it
// with an atomic count, and each band follows it chunk by chunk, drawn by
// one thread at a time. Each thread has a band of its own; one with nothing
// left there draws the next chunk of a band that lags a few chunks behind
// (its thread held up, sharing its core on a busy machine), so that no one
// thread holds the drawing up. While a drawing goes on, a thread with
// nothing to do looks for work for a short while before it sleeps, and the
// caller makes a system call only to wake a thread that sleeps, so that
// handing over costs the caller little more than writing the operation
// down. Every thread sleeps within about half a millisecond of the end of a
// drawing.
//
// Used from one thread (the framebuffer's) only; the threads are its own.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/graphics/raster.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrova {

class DrawingBands {
 public:
  // Starts `bands` threads (at least 2) for the picture; throws
  // std::system_error when a thread cannot start.
  DrawingBands(uint8_t* pixels, int width, int height, int bands);
  ~DrawingBands();  // finishes, then stops the threads
  DrawingBands(const DrawingBands&) = delete;
  DrawingBands& operator=(const DrawingBands&) = delete;

  // The whole line from (x1, y1) to (x2, y2), on the picture.
  void line(int x1, int y1, int x2, int y2, const LineInk& ink) {
    put(Op::kLine, ink, x1, y1, x2, y2, std::min(y1, y2), std::max(y1, y2));
  }
  // Pixels lo .. hi of the line from (x1, y1) to (x2, y2), already cut to
  // the picture, where they lie in rows top .. bottom.
  void line(int x1, int y1, int x2, int y2, int64_t lo, int64_t hi, int top, int bottom,
            const LineInk& ink) {
    put(Op::kLinePart, ink, x1, y1, x2, y2, top, bottom, Extra{lo, hi, 0, 0});
  }
  // A rectangle in order and on the picture.
  void fill(int left, int top, int right, int bottom, uint8_t colour) {
    put(Op::kFill, LineInk{0xFFFF, colour, false}, left, 0, right, 0, top, bottom);
  }
  void pixel(int x, int y, uint8_t colour) { fill(x, y, x, y, colour); }
  // As drawCirclePixels.
  void circle(int cx, int cy, int radius, bool whole, double start, double span, uint8_t colour,
              bool xorMode) {
    put(Op::kCircle, LineInk{0xFFFF, colour, xorMode}, cx, cy, radius, whole,
        static_cast<int>(std::max<int64_t>(int64_t{cy} - radius, INT32_MIN)),
        static_cast<int>(std::min<int64_t>(int64_t{cy} + radius, INT32_MAX)),
        Extra{0, 0, start, span});
  }
  void finish();

 private:
  // One slot of a chunk; a clipped line and a circle take a second slot, its
  // Extra, straight after.
  struct Op {
    enum Kind : uint8_t { kLine, kLinePart, kFill, kCircle };
    Kind kind;
    LineInk ink;
    int32_t a, b, c, d;   // line: its ends; fill: left, -, right, -; circle: x, y, radius, whole
    int32_t top, bottom;  // the rows it can touch
  };
  struct Extra {
    int64_t lo, hi;       // clipped line: the pixels drawn
    double start, span;   // circle
  };
  union alignas(32) Slot {
    Slot() : extra{} {}
    Op op;
    Extra extra;
  };
  static_assert(sizeof(Slot) == 32);
  static_assert(offsetof(Op, ink) == 2 && offsetof(LineInk, colour) == 2 &&
                offsetof(LineInk, xorMode) == 3 && offsetof(Op, a) == 8 && offsetof(Op, c) == 16 &&
                offsetof(Op, top) == 24 && offsetof(Extra, start) == 16);
  static constexpr int kChunks = 64;
  static constexpr int kChunkSlots = 1024;

  // Writes one operation (and its Extra) into the chunk being filled. The
  // slots go straight to memory, past the caller's caches: the threads read
  // them from there, not from the caller's core (which would slow it down),
  // and the caller writes without first taking back the lines the threads
  // have read. The words are put together in registers, as Op lays them out.
  void put(Op::Kind kind, const LineInk& ink, int a, int b, int c, int d, int top, int bottom) {
    if (count_ + 1 > kChunkSlots) publish();
    storeOp(slot(), kind, ink, a, b, c, d, top, bottom);
    added(1);
  }
  void put(Op::Kind kind, const LineInk& ink, int a, int b, int c, int d, int top, int bottom,
           const Extra& extra) {
    if (count_ + 2 > kChunkSlots) publish();
    Slot* to = slot();
    storeOp(to, kind, ink, a, b, c, d, top, bottom);
#if defined(__SSE2__)
    __m128i* words = reinterpret_cast<__m128i*>(to + 1);
    _mm_stream_si128(words, _mm_set_epi64x(extra.hi, extra.lo));
    _mm_stream_si128(words + 1, _mm_castpd_si128(_mm_set_pd(extra.span, extra.start)));
#else
    to[1].extra = extra;
#endif
    added(2);
  }
  Slot* slot() { return chunks_[filling_ % kChunks].get() + count_; }
  void added(int slots) {
    const int before = count_;
    count_ += slots;
    if (count_ == kChunkSlots) {
      publish();
    } else if (before == 0 || (before >> 6) != (count_ >> 6)) {
      lookAtTheClock(before == 0);
    }
  }
  // Every 64 slots: a chunk that fills slowly (a drawing mostly off the
  // picture, say) is handed over once it is a little old, so that the threads
  // draw it while they still look for work instead of falling asleep.
  void lookAtTheClock(bool first);
  static void storeOp(Slot* to, Op::Kind kind, const LineInk& ink, int a, int b, int c, int d,
                      int top, int bottom) {
#if defined(__SSE2__)
    const int head = static_cast<int>(kind) | (static_cast<int>(ink.pattern) << 16);
    const int rest = static_cast<int>(ink.colour) | (static_cast<int>(ink.xorMode) << 8);
    __m128i* words = reinterpret_cast<__m128i*>(to);
    _mm_stream_si128(words, _mm_set_epi32(b, a, rest, head));
    _mm_stream_si128(words + 1, _mm_set_epi32(bottom, top, d, c));
#else
    to->op = Op{kind, ink, a, b, c, d, top, bottom};
#endif
  }
  static const Extra& extraOf(const Op& op) {
    return (reinterpret_cast<const Slot*>(&op) + 1)->extra;
  }
  // With everything drawn: the bands placed anew so that each would have had
  // about the same share of the pixels drawn since the last placing.
  void placeBands();
  void publish();  // hands the chunk being filled to the threads
  // Until every band has drawn `chunks` chunks.
  void waitDrawn(uint64_t chunks);
  void work(int home);
  // Draws the band's next chunk when there is one and no other thread is
  // drawing there; true when it did.
  bool drawNext(int band);
  // A band other than `home` far enough behind to be drawn by any thread,
  // the furthest behind that no thread draws in; -1 when none.
  int lagging(int home) const;
  int64_t draw(const Op& op, const RasterRows& rows) const;  // pixels, about
  void stopThreads();

  uint8_t* pixels_;
  int width_, height_;
  // Written only while nothing draws, read by the threads after a chunk's
  // publishing.
  std::vector<int> firstRow_;  // band b has rows firstRow_[b] .. firstRow_[b + 1] - 1
  std::array<std::unique_ptr<Slot[]>, kChunks> chunks_;
  std::array<int, kChunks> counts_{};
  uint64_t filling_ = 0;      // the chunk being filled (all before it are handed over)
  int count_ = 0;             // slots used in it
  std::chrono::steady_clock::time_point started_;  // its first slot's writing
  bool outstanding_ = false;  // handed-over chunks may still be drawing

  // Each band's own, on a cache line of its own.
  struct alignas(64) Band {
    std::atomic<uint64_t> done{0};   // chunks drawn
    std::atomic<bool> taken{false};  // a thread is drawing in it
    double work = 0;  // pixels drawn since the last placing (read when all is drawn)
  };
  std::unique_ptr<Band[]> bands_;
  int bandCount_;

  alignas(64) std::atomic<uint64_t> published_{0};  // chunks handed over
  std::atomic<bool> stop_{false};
  // Sleeping threads and a sleeping caller, counted so that nobody makes a
  // system call to wake no one.
  alignas(64) std::atomic<int> sleepers_{0};
  std::atomic<bool> callerAsleep_{false};
  std::mutex mutex_;
  std::condition_variable wake_;   // the threads: a chunk has come, or stop
  std::condition_variable drawn_;  // the caller: a band has drawn a chunk
  std::vector<std::thread> threads_;
};

}  // namespace kestrova
