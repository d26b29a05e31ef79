/*
 * Tests the random number generator and the millisecond tick helpers. CrtRandom objects must
 * repeat their sequence for a given seed; the free CrtRand draws from a per-thread generator
 * unless SetRandomSource has replaced it. The tick tests cover comparison of 32-bit counts that
 * wrap past zero and the 64-bit clock behind them.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/base/services/clock.h"
#include "platform/base/services/crt_random.h"

namespace {

TEST(CrtRandom, FirstValuesOfSeedOne) {
  kv::base::CrtRandom random;
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int value : expected) EXPECT_EQ(random.Next(), value);
}

TEST(CrtRandom, ValuesStayInRangeAndReseedingRepeats) {
  kv::base::CrtRandom random(12345);
  std::vector<int> first;
  for (int i = 0; i < 1000; ++i) {
    const int value = random.Next();
    ASSERT_GE(value, 0);
    ASSERT_LE(value, kv::base::kCrtRandMax);
    first.push_back(value);
  }
  random.Seed(12345);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(random.Next(), first[static_cast<size_t>(i)]);
}

TEST(CrtRandom, EachThreadStartsAtSeedOneAndSourceCanBeInjected) {
  int onWorker = -1;
  std::thread worker([&] { onWorker = kv::base::CrtRand(); });
  worker.join();
  EXPECT_EQ(onWorker, 41);

  int next = 7;
  // The source refers to the local variable next, so the previous source must be back in place
  // before this test returns.
  auto previous = kv::base::SetRandomSource([&] { return next++; });
  EXPECT_EQ(kv::base::CrtRand(), 7);
  EXPECT_EQ(kv::base::CrtRand(), 8);
  kv::base::SetRandomSource(previous);
  // This thread's generator may have been advanced by earlier code; seeding with 1 brings it back
  // to the start, where the first value is 41.
  kv::base::CrtSeed(1);
  EXPECT_EQ(kv::base::CrtRand(), 41);
}

TEST(TickCount, ComparisonAcrossTheWrap) {
  using kv::base::TickBefore;
  using kv::base::TicksBetween;
  EXPECT_TRUE(TickBefore(0xFFFFFF00u, 0x00000010u));
  EXPECT_FALSE(TickBefore(0x00000010u, 0xFFFFFF00u));
  // From 0xFFFFFF00 to the wrap is 0x100 ticks and then 0x10 more, 0x110 in all. Unsigned
  // subtraction gives this without a special case.
  EXPECT_EQ(TicksBetween(0xFFFFFF00u, 0x00000010u), 0x110u);
  EXPECT_TRUE(TickBefore(100, 200));
  EXPECT_FALSE(TickBefore(200, 200));
}

TEST(TickCount, MonotonicClockNeverGoesBack) {
  const std::uint64_t a = kv::base::MonotonicMilliseconds();
  const std::uint64_t b = kv::base::MonotonicMilliseconds();
  EXPECT_LE(a, b);
  // The two readings may differ either way, so both differences are tried. Unsigned subtraction
  // turns the wrong direction into a huge number, and the other must be within 1000 ms.
  EXPECT_EQ(static_cast<std::uint32_t>(b) - kv::base::TickCount32() <= 1000u ||
                kv::base::TickCount32() - static_cast<std::uint32_t>(b) <= 1000u,
            true);
}

}  // namespace
