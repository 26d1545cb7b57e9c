// Timeouts counted in ticks of the PC timer, 18.2 a second, measured against
// the monotonic clock; deadlines give the remaining time in the milliseconds
// that poll() takes, so waits block instead of spinning.
#pragma once

#include <cstdint>

namespace kestrova {

constexpr int32_t kTicksPerTenSeconds = 182;

// Ticks for a timeout of `seconds`: seconds x 182 / 10 + 1 (10 s -> 183).
// Computed in 32 bits, so long timeouts do not wrap; negative seconds count as 0.
int32_t timeoutTicks(int32_t seconds);

// Milliseconds on the monotonic clock since an arbitrary moment.
int64_t monotonicMilliseconds();

// Ticks of 1/18.2 s since an arbitrary moment; never goes backwards.
uint64_t clockTicks();

// A moment a number of ticks from now.
struct TickDeadline {
  int64_t endNanoseconds = 0;  // on the monotonic clock
};

TickDeadline deadlineAfterTicks(int32_t ticks);  // ticks <= 0: already passed
bool deadlinePassed(const TickDeadline& deadline);
int32_t ticksLeft(const TickDeadline& deadline);     // rounded up; 0 once passed
int millisecondsLeft(const TickDeadline& deadline);  // rounded up; 0 once passed

}  // namespace kestrova
