/*
 * Fixes the clock, reads it back, then returns to system time.
 */
#include "support/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, FixedClockThenBackToTheSystemClock) {
  platform::LocalTime t;
  t.Year = 1999;
  t.Month = 12;
  t.Day = 31;
  t.Hour = 23;
  t.Min = 59;
  t.Sec = 58;
  t.Sec100 = 99;
  SetFixedClock(t);
  platform::LocalTime now = ClockNow();
  EXPECT_EQ(now.Year, 1999);
  EXPECT_EQ(now.Day, 31);
  EXPECT_EQ(now.Sec100, 99);
  // Left fixed, the clock would affect later tests in this process.
  SetFixedClock(std::nullopt);
  EXPECT_GE(ClockNow().Year, 2024);
}

}  // namespace
