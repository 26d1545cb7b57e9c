#include "platform/graphics/draw_bands.h"

#include <algorithm>

namespace kestrova {

namespace {

// Wider than any picture: a band's columns are all of them.
constexpr int64_t kAllColumns = int64_t{1} << 40;

}  // namespace

DrawingBands::DrawingBands(uint8_t* pixels, int width, int height, int bands)
    : pixels_(pixels),
      width_(width),
      height_(height),
      done_(static_cast<size_t>(bands), 0),
      sleepers_(std::make_unique<Sleeper[]>(static_cast<size_t>(bands))) {
  for (int b = 0; b <= bands; ++b)
    firstRow_.push_back(static_cast<int>(static_cast<int64_t>(height) * b / bands));
  for (auto& chunk : chunks_) chunk = std::make_unique<Op[]>(kChunkOps);
  try {
    for (int b = 0; b < bands; ++b) threads_.emplace_back([this, b] { work(b); });
  } catch (...) {
    stopThreads();
    throw;
  }
}

DrawingBands::~DrawingBands() {
  finish();
  stopThreads();
}

void DrawingBands::publish() {
  std::unique_lock<std::mutex> lock(mutex_);
  counts_[filling_ % kChunks] = count_;
  ++filling_;
  count_ = 0;
  outstanding_ = true;
  // One sleeping thread is woken here, and it wakes the next: a wake costs
  // the waker a system call, and the drawing should not wait for them all.
  wakeFrom(0);
  // The next chunk's slot must be drawn by every band before it is refilled.
  drawn_.wait(lock, [this] {
    return *std::min_element(done_.begin(), done_.end()) + kChunks > filling_;
  });
}

void DrawingBands::finish() {
  if (count_ != 0) publish();
  if (!outstanding_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  drawn_.wait(lock, [this] {
    return *std::min_element(done_.begin(), done_.end()) == filling_;
  });
  outstanding_ = false;
}

// Only a thread that has work is woken: one woken without would go on
// sleeping and the wake would go no further.
void DrawingBands::wakeFrom(int band) {
  for (int b = band; b < static_cast<int>(done_.size()); ++b) {
    if (sleepers_[b].asleep && done_[static_cast<size_t>(b)] < filling_) {
      sleepers_[b].wake.notify_one();
      return;
    }
  }
}

void DrawingBands::stopThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  for (size_t b = 0; b < done_.size(); ++b) sleepers_[b].wake.notify_one();
  for (std::thread& t : threads_) t.join();
}

void DrawingBands::draw(const Op& op, const RasterRows& rows) const {
  if (op.bottom < rows.top || op.top > rows.bottom) return;
  switch (op.kind) {
    case Op::kLine: {
      const LineWalk walk = LineWalk::between(op.a, op.b, op.c, op.d);
      int64_t lo = op.lo, hi = op.hi;
      if (op.top >= rows.top && op.bottom <= rows.bottom) {
        drawLinePixels(pixels_, width_, walk, lo, hi, op.ink);
      } else if (walk.clipTo(-kAllColumns, rows.top, kAllColumns, rows.bottom, lo, hi)) {
        drawLinePixels(pixels_, width_, walk, lo, hi, op.ink);
      }
      break;
    }
    case Op::kFill:
      fillPixels(rows, op.a, op.top, op.c, op.bottom, op.ink.colour);
      break;
    case Op::kCircle:
      drawCirclePixels(rows, op.a, op.b, op.c, op.d != 0, op.start, op.span, op.ink.colour,
                       op.ink.xorMode);
      break;
  }
}

void DrawingBands::work(int band) {
  const int64_t top = firstRow_[static_cast<size_t>(band)];
  const int64_t bottom = firstRow_[static_cast<size_t>(band) + 1] - 1;
  uint64_t next = 0;
  for (;;) {
    int count;
    const Op* ops;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!stop_ && next >= filling_) {
        // Asleep until a chunk comes; woken, it wakes the next thread
        // asleep with work, so that the thread handing over wakes only one.
        Sleeper& me = sleepers_[band];
        me.asleep = true;
        me.wake.wait(lock, [&] { return stop_ || next < filling_; });
        me.asleep = false;
        wakeFrom(band + 1);
      }
      if (next >= filling_) return;  // stopped with nothing left
      count = counts_[next % kChunks];
      ops = chunks_[next % kChunks].get();
    }
    if (top <= bottom) {
      const RasterRows rows{pixels_, width_, height_, static_cast<int>(top), static_cast<int>(bottom)};
      for (int k = 0; k < count; ++k) draw(ops[k], rows);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_[static_cast<size_t>(band)] = ++next;
    }
    drawn_.notify_all();
  }
}

}  // namespace kestrova
