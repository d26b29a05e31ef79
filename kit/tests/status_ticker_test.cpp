/*
 * Checks that the ticker's text is the base text followed by a run of one character, which grows
 * with each count and starts again with the next character when a period ends.
 */
#include "kit/format/status_ticker.h"

#include <gtest/gtest.h>

TEST(StatusTicker, GrowsAndRestartsEveryPeriod) {
  StatusTicker ticker{"Unmeshing ", "*", 20, ""};
  EXPECT_EQ("Unmeshing *", ticker.Tick(0));
  EXPECT_EQ("Unmeshing **", ticker.Tick(1));
  for (long s = 2; s < 20; ++s) ticker.Tick(s);
  EXPECT_EQ("Unmeshing " + std::string(20, '*'), ticker.text);
  EXPECT_EQ("Unmeshing *", ticker.Tick(20));
}

TEST(StatusTicker, CyclesThroughItsCharactersPerPeriod) {
  StatusTicker ticker{"Wait", "-+", 2, ""};
  EXPECT_EQ("Wait-", ticker.Tick(0));
  EXPECT_EQ("Wait--", ticker.Tick(1));
  EXPECT_EQ("Wait+", ticker.Tick(2));
  EXPECT_EQ("Wait++", ticker.Tick(3));
  // 4 / 2 = 2 periods have passed, which wraps round the two characters to the first.
  EXPECT_EQ("Wait-", ticker.Tick(4));
}

TEST(StatusTicker, OddSettingsDoNotFail) {
  StatusTicker none{"Base", "", 0, ""};
  EXPECT_EQ("Base", none.Tick(5));
  StatusTicker negative{"Base", "*", 20, ""};
  EXPECT_EQ("Base*", negative.Tick(-3));
}
