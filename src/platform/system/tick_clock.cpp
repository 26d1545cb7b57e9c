#include "platform/system/tick_clock.h"

#include <time.h>

#include <climits>

namespace kestrova {

namespace {

constexpr int64_t kNanosecondsPerTenSeconds = 10'000'000'000;

int64_t nowNanoseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// ticks x 10 s / 182, split so that the product cannot overflow 64 bits.
int64_t ticksToNanoseconds(int64_t ticks) {
  return ticks / kTicksPerTenSeconds * kNanosecondsPerTenSeconds +
         ticks % kTicksPerTenSeconds * kNanosecondsPerTenSeconds / kTicksPerTenSeconds;
}

}  // namespace

int32_t timeoutTicks(int32_t seconds) {
  if (seconds < 0) seconds = 0;
  int64_t ticks = static_cast<int64_t>(seconds) * kTicksPerTenSeconds / 10 + 1;
  return ticks > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ticks);
}

int64_t monotonicMilliseconds() {
  return nowNanoseconds() / 1'000'000;
}

uint64_t clockTicks() {
  int64_t ns = nowNanoseconds();
  return static_cast<uint64_t>(ns / kNanosecondsPerTenSeconds * kTicksPerTenSeconds +
                               ns % kNanosecondsPerTenSeconds * kTicksPerTenSeconds /
                                   kNanosecondsPerTenSeconds);
}

TickDeadline deadlineAfterTicks(int32_t ticks) {
  TickDeadline d;
  d.endNanoseconds = nowNanoseconds() + (ticks > 0 ? ticksToNanoseconds(ticks) : 0);
  return d;
}

bool deadlinePassed(const TickDeadline& deadline) {
  return nowNanoseconds() >= deadline.endNanoseconds;
}

int32_t ticksLeft(const TickDeadline& deadline) {
  int64_t left = deadline.endNanoseconds - nowNanoseconds();
  if (left <= 0) return 0;
  // Round up: a wait with any time left has at least one tick to go.
  int64_t ticks =
      (left / kNanosecondsPerTenSeconds) * kTicksPerTenSeconds +
      ((left % kNanosecondsPerTenSeconds) * kTicksPerTenSeconds + kNanosecondsPerTenSeconds - 1) /
          kNanosecondsPerTenSeconds;
  return ticks > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ticks);
}

int millisecondsLeft(const TickDeadline& deadline) {
  int64_t left = deadline.endNanoseconds - nowNanoseconds();
  if (left <= 0) return 0;
  int64_t ms = (left + 999'999) / 1'000'000;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace kestrova
