#include "platform/graphics/draw_bands.h"

#include <pthread.h>
#include <signal.h>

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
  bandWork_.assign(static_cast<size_t>(bands), 0.0);
  for (auto& chunk : chunks_) chunk = std::make_unique<Op[]>(kChunkOps);
  // The threads take no signals: Ctrl-C, the window size and the rest stay
  // with the program's own thread, which blocks them where it must.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    for (int b = 0; b < bands; ++b) threads_.emplace_back([this, b] { work(b); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    stopThreads();
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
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
  // Enough drawing seen to say where the work lies (a few screens' worth).
  double work = 0;
  for (double w : bandWork_) work += w;
  if (work >= 4.0 * width_ * height_) placeBands();
}

// Each band's pixels taken as spread evenly over its rows (and every row as
// costing a little, so that empty rows still spread out); the new bands cut
// that at equal shares. Over a few drawings of the same picture they settle.
void DrawingBands::placeBands() {
  const size_t bands = done_.size();
  std::vector<double> perRow(bands);
  double total = 0;
  for (size_t b = 0; b < bands; ++b) {
    const int rows = firstRow_[b + 1] - firstRow_[b];
    perRow[b] = rows > 0 ? bandWork_[b] / rows + 1.0 : 0.0;
    total += perRow[b] * rows;
  }
  std::vector<int> placed(bands + 1, height_);
  placed[0] = 0;
  double sum = 0;
  size_t cut = 1;
  for (size_t b = 0; b < bands && cut < bands; ++b) {
    for (int y = firstRow_[b]; y < firstRow_[b + 1] && cut < bands; ++y) {
      sum += perRow[b];
      while (cut < bands && sum >= total * static_cast<double>(cut) / static_cast<double>(bands))
        placed[cut++] = y + 1;
    }
  }
  firstRow_ = placed;
  std::fill(bandWork_.begin(), bandWork_.end(), 0.0);
}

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

int64_t DrawingBands::draw(const Op& op, const RasterRows& rows) const {
  if (op.bottom < rows.top || op.top > rows.bottom) return 0;
  switch (op.kind) {
    case Op::kLine: {
      const LineWalk walk = LineWalk::between(op.a, op.b, op.c, op.d);
      int64_t lo = op.lo, hi = op.hi;
      if (op.top >= rows.top && op.bottom <= rows.bottom) {
        drawLinePixels(pixels_, width_, walk, lo, hi, op.ink);
        return hi - lo + 1;
      }
      if (!walk.clipTo(-kAllColumns, rows.top, kAllColumns, rows.bottom, lo, hi)) return 0;
      drawLinePixels(pixels_, width_, walk, lo, hi, op.ink);
      return hi - lo + 1;
    }
    case Op::kFill:
      fillPixels(rows, op.a, op.top, op.c, op.bottom, op.ink.colour);
      return int64_t{op.c - op.a + 1} * (std::min(op.bottom, rows.bottom) - std::max(op.top, rows.top) + 1);
    case Op::kCircle:
      drawCirclePixels(rows, op.a, op.b, op.c, op.d != 0, op.start, op.span, op.ink.colour,
                       op.ink.xorMode);
      return std::min<int64_t>(op.c, rows.bottom - rows.top + 1) * 4;
  }
  return 0;
}

void DrawingBands::work(int band) {
  uint64_t next = 0;
  double work = 0;  // pixels drawn since the last placing of the bands
  for (;;) {
    int count;
    const Op* ops;
    int top, bottom;  // the band's rows: placed anew only while nothing draws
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
      top = firstRow_[static_cast<size_t>(band)];
      bottom = firstRow_[static_cast<size_t>(band) + 1] - 1;
      if (bandWork_[static_cast<size_t>(band)] == 0) work = 0;  // placed anew
    }
    if (top <= bottom) {
      const RasterRows rows{pixels_, width_, height_, top, bottom};
      int64_t pixels = 0;
      for (int k = 0; k < count; ++k) pixels += draw(ops[k], rows);
      work += static_cast<double>(pixels);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_[static_cast<size_t>(band)] = ++next;
      bandWork_[static_cast<size_t>(band)] = work;
    }
    drawn_.notify_all();
  }
}

}  // namespace kestrova
