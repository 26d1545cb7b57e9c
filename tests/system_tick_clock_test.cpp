#include <gtest/gtest.h>
#include <time.h>

#include "platform/system/tick_clock.h"

namespace kestrova {
namespace {

void sleepMilliseconds(int ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1'000'000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

TEST(TickClock, TimeoutTicks) {
  const struct {
    int32_t seconds;
    int32_t ticks;
  } cases[] = {{10, 183},
               {0, 1},
               {1, 19},
               {5, 92},
               {180, 3277},
               // Beyond 180 s the product no longer fits 16 bits; it must not wrap.
               {181, 3295},
               {32000, 582401},
               {-5, 1},
               {INT32_MAX, INT32_MAX}};
  for (const auto& c : cases) EXPECT_EQ(timeoutTicks(c.seconds), c.ticks) << c.seconds;
}

TEST(TickClock, DeadlinesRunOnTheMonotonicClock) {
  EXPECT_TRUE(deadlinePassed(deadlineAfterTicks(0)));
  EXPECT_TRUE(deadlinePassed(deadlineAfterTicks(-3)));
  EXPECT_EQ(millisecondsLeft(deadlineAfterTicks(0)), 0);

  TickDeadline d = deadlineAfterTicks(2);  // 2 / 18.2 s = 110 ms
  EXPECT_FALSE(deadlinePassed(d));
  EXPECT_LE(ticksLeft(d), 2);
  EXPECT_GE(ticksLeft(d), 1);
  int ms = millisecondsLeft(d);
  EXPECT_GT(ms, 50);
  EXPECT_LE(ms, 110);
  uint64_t before = clockTicks();
  sleepMilliseconds(ms + 5);
  EXPECT_TRUE(deadlinePassed(d));
  EXPECT_EQ(ticksLeft(d), 0);
  EXPECT_EQ(millisecondsLeft(d), 0);
  EXPECT_GE(clockTicks() - before, 1u);

  // A long deadline does not overflow on the way.
  TickDeadline far = deadlineAfterTicks(INT32_MAX);
  EXPECT_FALSE(deadlinePassed(far));
  EXPECT_GT(ticksLeft(far), INT32_MAX - 10);
}

}  // namespace
}  // namespace kestrova
