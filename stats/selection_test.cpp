/*
 * Checks by address which of its first two arguments SelectionDate returns: the arrival date when
 * it is asked for and known, otherwise the date written.
 */
#include "stats/selection.h"

#include <gtest/gtest.h>

namespace {

DateTimeRec Rec(int y, int m, int d, int h = 0) {
  DateTimeRec r;
  r.Year = static_cast<uint16_t>(y);
  r.Month = static_cast<uint16_t>(m);
  r.Day = static_cast<uint16_t>(d);
  r.Hour = static_cast<uint16_t>(h);
  return r;
}

TEST(Selection, ArrivalDateWhenAskedAndKnown) {
  const DateTimeRec written = Rec(2024, 2, 29, 23);
  const DateTimeRec arrived = Rec(2024, 3, 1, 1);
  const DateTimeRec zeroStamp = Rec(1980, 0, 0);  // what an arrival stamp of 0 unpacks to
  EXPECT_EQ(&SelectionDate(written, arrived, false), &written);
  EXPECT_EQ(&SelectionDate(written, arrived, true), &arrived);
  // Arrival is asked for here, but month 0 and day 0 make no date.
  EXPECT_EQ(&SelectionDate(written, zeroStamp, true), &written);
  EXPECT_EQ(&SelectionDate(written, Rec(1970, 1, 1), true), &written);  // a JAM time of 0
}

}  // namespace
