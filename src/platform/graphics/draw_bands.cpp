#include "platform/graphics/draw_bands.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <chrono>

namespace kestrova {

namespace {

// Wider than any picture: a band's columns are all of them.
constexpr int64_t kAllColumns = int64_t{1} << 40;

// How long a thread with nothing to draw looks for the next chunk before it
// sleeps, and how long the caller looks for the threads to catch up. Within
// a drawing the chunks come far more often than that; after it, every
// thread is asleep this long after its last chunk.
constexpr auto kThreadLooks = std::chrono::microseconds(500);
constexpr auto kCallerLooks = std::chrono::microseconds(300);
// A band this many chunks behind is drawn by any thread free to: its own
// thread is held up (one or two behind, it is about to take the next, and
// has the band's pixels in its cache).
constexpr uint64_t kStealLag = 4;
// A chunk this old is handed over however full it is: well within the time
// the threads look for work.
constexpr auto kChunkAge = std::chrono::microseconds(200);

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Looks at `ready` until it holds or `limit` has passed; true when it held.
// Every few tens of microseconds the core is offered to any other thread waiting for
// it, which on a busy machine may be the very one the looking waits for.
template <typename Ready>
bool lookFor(Ready ready, std::chrono::microseconds limit) {
  if (ready()) return true;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (unsigned looks = 1;; ++looks) {
    for (int k = 0; k < 64; ++k) {
      relax();
      if (ready()) return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    if (looks % 16 == 0) sched_yield();
  }
}

}  // namespace

DrawingBands::DrawingBands(uint8_t* pixels, int width, int height, int bands)
    : pixels_(pixels),
      width_(width),
      height_(height),
      bands_(std::make_unique<Band[]>(static_cast<size_t>(bands))),
      bandCount_(bands) {
  for (int b = 0; b <= bands; ++b)
    firstRow_.push_back(static_cast<int>(static_cast<int64_t>(height) * b / bands));
  for (auto& chunk : chunks_) chunk = std::make_unique<Slot[]>(kChunkSlots);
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
  counts_[filling_ % kChunks] = count_;
  ++filling_;
  count_ = 0;
  outstanding_ = true;
#if defined(__SSE2__)
  _mm_sfence();  // the slots written past the caches are in memory before the count
#endif
  // The count, then the sleepers: a thread counts itself asleep before it
  // looks at the count a last time, so one of the two sees the other.
  published_.store(filling_, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) > 0) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_all();
  }
  // The next chunk's slot must be drawn by every band before it is refilled.
  if (filling_ >= kChunks) waitDrawn(filling_ + 1 - kChunks);
}

void DrawingBands::lookAtTheClock(bool first) {
  const auto now = std::chrono::steady_clock::now();
  if (first) {
    started_ = now;
  } else if (now - started_ >= kChunkAge) {
    publish();
  }
}

void DrawingBands::waitDrawn(uint64_t chunks) {
  auto drawn = [&] {
    for (int b = 0; b < bandCount_; ++b)
      if (bands_[b].done.load(std::memory_order_seq_cst) < chunks) return false;
    return true;
  };
  if (lookFor(drawn, kCallerLooks)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  callerAsleep_.store(true, std::memory_order_seq_cst);
  drawn_.wait(lock, drawn);
  callerAsleep_.store(false, std::memory_order_relaxed);
}

void DrawingBands::finish() {
  if (count_ != 0) publish();
  if (!outstanding_) return;
  waitDrawn(filling_);
  outstanding_ = false;
  // Enough drawing seen to say where the work lies (a few screens' worth).
  double work = 0;
  for (int b = 0; b < bandCount_; ++b) work += bands_[b].work;
  if (work >= 4.0 * width_ * height_) placeBands();
}

// Each band's pixels taken as spread evenly over its rows (and every row as
// costing a little, so that empty rows still spread out); the new bands cut
// that at equal shares. Over a few drawings of the same picture they settle.
void DrawingBands::placeBands() {
  const size_t bands = static_cast<size_t>(bandCount_);
  std::vector<double> perRow(bands);
  double total = 0;
  for (size_t b = 0; b < bands; ++b) {
    const int rows = firstRow_[b + 1] - firstRow_[b];
    perRow[b] = rows > 0 ? bands_[b].work / rows + 1.0 : 0.0;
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
  for (size_t b = 0; b < bands; ++b) bands_[b].work = 0;
}

void DrawingBands::stopThreads() {
  stop_.store(true, std::memory_order_seq_cst);
  { std::lock_guard<std::mutex> lock(mutex_); }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

int64_t DrawingBands::draw(const Op& op, const RasterRows& rows) const {
  if (op.bottom < rows.top || op.top > rows.bottom) return 0;
  switch (op.kind) {
    case Op::kLine:
    case Op::kLinePart: {
      const LineWalk walk = LineWalk::between(op.a, op.b, op.c, op.d);
      int64_t lo = 0, hi = walk.n;
      if (op.kind == Op::kLinePart) {
        lo = extraOf(op).lo;
        hi = extraOf(op).hi;
      }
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
      drawCirclePixels(rows, op.a, op.b, op.c, op.d != 0, extraOf(op).start, extraOf(op).span,
                       op.ink.colour, op.ink.xorMode);
      return std::min<int64_t>(op.c, rows.bottom - rows.top + 1) * 4;
  }
  return 0;
}

bool DrawingBands::drawNext(int band) {
  Band& b = bands_[band];
  const uint64_t published = published_.load(std::memory_order_acquire);
  if (b.done.load(std::memory_order_relaxed) >= published ||
      b.taken.load(std::memory_order_relaxed) ||
      b.taken.exchange(true, std::memory_order_acquire))
    return false;
  // Taken: what the thread before drew here is seen.
  const uint64_t chunk = b.done.load(std::memory_order_relaxed);
  if (chunk >= published) {
    b.taken.store(false, std::memory_order_release);
    return false;
  }
  const int top = firstRow_[static_cast<size_t>(band)];
  const int bottom = firstRow_[static_cast<size_t>(band) + 1] - 1;
  if (top <= bottom) {
    const int count = counts_[chunk % kChunks];
    const Slot* slots = chunks_[chunk % kChunks].get();
    const RasterRows rows{pixels_, width_, height_, top, bottom};
    int64_t pixels = 0;
    for (int k = 0; k < count;) {
      const Op& op = slots[k].op;
      // The slots come from memory (the caller streamed them past its
      // caches): asked for a little ahead.
      if (k + 32 < count) __builtin_prefetch(&slots[k + 32]);
      pixels += draw(op, rows);
      k += op.kind == Op::kLinePart || op.kind == Op::kCircle ? 2 : 1;
    }
    b.work += static_cast<double>(pixels);
  }
  b.done.store(chunk + 1, std::memory_order_seq_cst);
  b.taken.store(false, std::memory_order_release);
  if (callerAsleep_.load(std::memory_order_seq_cst)) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    drawn_.notify_one();
  }
  return true;
}

int DrawingBands::lagging(int home) const {
  const uint64_t published = published_.load(std::memory_order_acquire);
  if (published < kStealLag) return -1;
  int best = -1;
  uint64_t least = published + 1 - kStealLag;  // drawn at most this many
  for (int b = 0; b < bandCount_; ++b) {
    if (b == home || bands_[b].taken.load(std::memory_order_relaxed)) continue;
    const uint64_t done = bands_[b].done.load(std::memory_order_relaxed);
    if (done < least) {
      least = done;
      best = b;
    }
  }
  return best;
}

void DrawingBands::work(int home) {
  const Band& mine = bands_[home];
  auto ready = [&] {
    return mine.done.load(std::memory_order_relaxed) < published_.load(std::memory_order_acquire) ||
           lagging(home) >= 0 || stop_.load(std::memory_order_relaxed);
  };
  for (;;) {
    if (drawNext(home)) continue;
    const int other = lagging(home);
    if (other >= 0 && drawNext(other)) continue;
    // Stopped: whatever was handed over is drawn (the caller finished first).
    if (stop_.load(std::memory_order_acquire)) return;
    if (lookFor(ready, kThreadLooks)) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    // Asleep until its own band has a chunk, or stop.
    wake_.wait(lock, [&] {
      return stop_.load(std::memory_order_seq_cst) ||
             mine.done.load(std::memory_order_seq_cst) < published_.load(std::memory_order_seq_cst);
    });
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
  }
}

}  // namespace kestrova
