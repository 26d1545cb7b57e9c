#include "translate/output_sink.h"

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstring>

namespace kestrova {

OutputSink::OutputSink(Target target, int fd, std::FILE* stream, std::string* memory)
    : target_(target),
      fd_(fd),
      stream_(stream),
      memory_(memory),
      buffer_(new char[kSinkBufferSize]),
      pos_(buffer_.get()),
      end_(buffer_.get() + kSinkBufferSize) {}

OutputSink::OutputSink(int fd) : OutputSink(Target::kFile, fd, nullptr, nullptr) {}

OutputSink::OutputSink(std::FILE* stream) : OutputSink(Target::kStream, -1, stream, nullptr) {}

OutputSink::OutputSink(std::string* memory) : OutputSink(Target::kMemory, -1, nullptr, memory) {}

OutputSink OutputSink::discarding() {
  return OutputSink(Target::kDiscard, -1, nullptr, nullptr);
}

OutputSink::~OutputSink() {
  flush();
  if (writer_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    writer_.join();
  }
}

void OutputSink::write(const void* data, std::size_t size) {
  const char* from = static_cast<const char*>(data);
  while (size > 0) {
    if (pos_ == end_) drain();
    std::size_t room = static_cast<std::size_t>(end_ - pos_);
    std::size_t n = size < room ? size : room;
    std::memcpy(pos_, from, n);
    pos_ += n;
    from += n;
    size -= n;
  }
}

void OutputSink::drain() {
  std::size_t size = static_cast<std::size_t>(pos_ - buffer_.get());
  taken_ += size;
  pos_ = buffer_.get();
  if (size == 0 || error_ != 0) return;
  switch (target_) {
    case Target::kMemory:
      memory_->append(buffer_.get(), size);
      break;
    case Target::kDiscard:
      break;
    case Target::kStream:
      errno = 0;
      if (std::fwrite(buffer_.get(), 1, size, stream_) != size) error_ = errno != 0 ? errno : EIO;
      break;
    case Target::kFile: {
      if (!writer_.joinable()) {
        error_ = writeOut(buffer_.get(), size);
        break;
      }
      // Hand the full buffer to the writer and go on filling another: one
      // it has written, else a new one while fewer than the most are made,
      // else the first it gives back.
      std::unique_lock<std::mutex> lock(mutex_);
      if (free_.empty() && buffersMade_ < kSinkBuffersQueued) {
        free_.emplace_back(new char[kSinkBufferSize]);
        ++buffersMade_;
      }
      changed_.wait(lock, [this] { return !free_.empty() || writerError_ != 0; });
      if (writerError_ != 0) {
        error_ = writerError_;
        return;
      }
      pending_.push_back({std::move(buffer_), size});
      buffer_ = std::move(free_.back());
      free_.pop_back();
      pos_ = buffer_.get();
      end_ = pos_ + kSinkBufferSize;
      lock.unlock();
      changed_.notify_all();
      break;
    }
  }
}

int OutputSink::writeOut(const char* from, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd_, from, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno != 0 ? errno : EIO;
    }
    if (n == 0) return ENOSPC;  // a regular file that takes nothing is as good as full
    from += n;
    size -= static_cast<std::size_t>(n);
    fileOffset_ += static_cast<std::uint64_t>(n);
  }
  if (writeBack_ && fileOffset_ - started_ >= kWriteBackChunk) {
    // Several pieces on their way to the disk at once; only the oldest of
    // them is waited for, once the most are out.
    if (static_cast<int>(inFlight_.size()) >= kWriteBackInFlight) {
      const std::uint64_t end = inFlight_.front();
      inFlight_.pop_front();
      sync_file_range(
          fd_, static_cast<off_t>(waited_), static_cast<off_t>(end - waited_),
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
      waited_ = end;
    }
    sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(fileOffset_ - started_),
                    SYNC_FILE_RANGE_WRITE);
    started_ = fileOffset_;
    inFlight_.push_back(started_);
  }
  return 0;
}

void OutputSink::waitForWriter(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return pending_.empty() && !writing_; });
}

void OutputSink::writerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !pending_.empty() || stopping_; });
    if (pending_.empty()) return;  // stopping, nothing left
    Piece piece = std::move(pending_.front());
    pending_.pop_front();
    writing_ = true;
    const bool write = writerError_ == 0;
    lock.unlock();
    const int error = write ? writeOut(piece.data.get(), piece.size) : 0;
    lock.lock();
    writing_ = false;
    if (error != 0) writerError_ = error;
    free_.push_back(std::move(piece.data));
    changed_.notify_all();
  }
}

void OutputSink::writeInBackground() {
  if (target_ != Target::kFile || writer_.joinable()) return;
  writer_ = std::thread([this] { writerLoop(); });
}

void OutputSink::startWriteBackAsItGoes() {
  // Before the writer starts: its offsets are the writer's own afterwards.
  if (target_ != Target::kFile || writer_.joinable()) return;
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return;  // a pipe or a terminal: nothing to write back
  writeBack_ = true;
  fileOffset_ = started_ = waited_ = static_cast<std::uint64_t>(at);
}

bool OutputSink::flush() {
  drain();
  if (writer_.joinable()) {
    std::unique_lock<std::mutex> lock(mutex_);
    waitForWriter(lock);
    if (writerError_ != 0 && error_ == 0) error_ = writerError_;
  }
  if (target_ == Target::kStream && error_ == 0) {
    errno = 0;
    if (std::fflush(stream_) != 0) error_ = errno != 0 ? errno : EIO;
  }
  return error_ == 0;
}

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Decimal digits of v (at least one).
inline int decimalDigits(std::uint64_t v) {
  static constexpr std::uint64_t kPowers[20] = {1ull,
                                                10ull,
                                                100ull,
                                                1000ull,
                                                10000ull,
                                                100000ull,
                                                1000000ull,
                                                10000000ull,
                                                100000000ull,
                                                1000000000ull,
                                                10000000000ull,
                                                100000000000ull,
                                                1000000000000ull,
                                                10000000000000ull,
                                                100000000000000ull,
                                                1000000000000000ull,
                                                10000000000000000ull,
                                                100000000000000000ull,
                                                1000000000000000000ull,
                                                10000000000000000000ull};
  // log10(2) is about 1233 / 4096: a guess from the bit length, one short at
  // most. (Zero counts as one; no other value changes its count with the low
  // bit set, the powers of ten above one being even.)
  v |= 1;
  const int bits = 64 - std::countl_zero(v);
  const int guess = (bits * 1233) >> 12;
  return guess + (v >= kPowers[guess] ? 1 : 0);
}

// Writes v in decimal straight into `out`, the last pair of digits first.
inline char* writeUnsigned(std::uint64_t v, char* out) {
  char* const end = out + decimalDigits(v);
  char* d = end;
  while (v >= 100) {
    const unsigned pair = static_cast<unsigned>(v % 100);
    v /= 100;
    d -= 2;
    std::memcpy(d, kDigitPairs + 2 * pair, 2);
  }
  if (v >= 10) {
    std::memcpy(d - 2, kDigitPairs + 2 * v, 2);
  } else {
    d[-1] = static_cast<char>('0' + v);
  }
  return end;
}

// Everything the exact fast path does not cover (|value| of 2^63 or more for
// integers, about 1.8e13 for fractions, NaN and infinities) goes to the C
// library, with the "C" locale in force on this thread for the one call.
char* formatFixedSlow(double value, char* out) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  locale_t previous =
      cLocale != static_cast<locale_t>(0) ? uselocale(cLocale) : static_cast<locale_t>(0);
  char text[kFixedMaxLength + 8];
  int n = std::snprintf(text, sizeof text, "%f", value);
  if (previous != static_cast<locale_t>(0)) uselocale(previous);
  if (n < 0) n = 0;
  if (static_cast<std::size_t>(n) > kFixedMaxLength) n = static_cast<int>(kFixedMaxLength);
  std::memcpy(out, text, static_cast<std::size_t>(n));
  return out + n;
}

}  // namespace

namespace {

// How formatFixed goes about a value.
enum class FixedForm { kSlow, kParts };

// The value's sign, whole part and six decimals as %f rounds them, or kSlow
// for what the C library must format.
inline FixedForm fixedParts(double value, bool& negative, std::uint64_t& integerPart,
                            std::uint64_t& decimals) {
  // %f prints the exact binary value rounded to six decimals, ties to even.
  // With value = m * 2^e, value * 10^6 = m * 10^6 * 2^e; m < 2^53 and
  // 10^6 < 2^20, so for e < 0 the product m * 10^6 fits 128 bits exactly and
  // the shift by -e with the remainder compared to one half is that rounding.
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);

  integerPart = 0;
  decimals = 0;
  if (biased == 0x7ff) return FixedForm::kSlow;
  if (biased != 0) {  // zero and subnormals are far below 0.0000005
    const std::uint64_t m = fraction | (std::uint64_t{1} << 52);
    const int e = biased - 1075;
    if (e >= 0) {
      if (e > 10) return FixedForm::kSlow;  // 2^63 or more
      integerPart = m << e;
    } else {
      const int shift = -e;
      // For shift >= 74 the product is below 2^73 <= half a unit: rounds to 0.
      if (shift < 74) {
        const unsigned __int128 product = static_cast<unsigned __int128>(m) * 1000000u;
        unsigned __int128 scaled = product >> shift;
        const unsigned __int128 remainder =
            product & ((static_cast<unsigned __int128>(1) << shift) - 1);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (remainder > half || (remainder == half && (scaled & 1) != 0)) ++scaled;
        if ((scaled >> 64) != 0) return FixedForm::kSlow;
        const std::uint64_t q = static_cast<std::uint64_t>(scaled);
        integerPart = q / 1000000;
        decimals = q % 1000000;
      }
    }
  }
  return FixedForm::kParts;
}

}  // namespace

char* formatFixed(double value, char* out) {
  bool negative;
  std::uint64_t integerPart, decimals;
  if (fixedParts(value, negative, integerPart, decimals) == FixedForm::kSlow)
    return formatFixedSlow(value, out);
  if (negative) *out++ = '-';
  out = writeUnsigned(integerPart, out);
  *out++ = '.';
  const unsigned d = static_cast<unsigned>(decimals);
  std::memcpy(out, kDigitPairs + 2 * (d / 10000), 2);
  std::memcpy(out + 2, kDigitPairs + 2 * (d / 100 % 100), 2);
  std::memcpy(out + 4, kDigitPairs + 2 * (d % 100), 2);
  return out + 6;
}

char* formatInteger(std::int32_t value, char* out) {
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = static_cast<std::uint64_t>(-static_cast<std::int64_t>(value));
  }
  return writeUnsigned(magnitude, out);
}

}  // namespace kestrova
