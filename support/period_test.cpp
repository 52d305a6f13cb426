#include "support/period.h"

#include <gtest/gtest.h>

#include "support/dates.h"

namespace {

int32_t J(int y, int m, int d) {
  DateTimeRec r;
  r.Year = static_cast<uint16_t>(y);
  r.Month = static_cast<uint16_t>(m);
  r.Day = static_cast<uint16_t>(d);
  return DateToJulian(r);
}

// "all", "FIRST.." (open) or "FIRST..LAST".
std::string Show(const DayWindow& w) {
  if (w.All) return "all";
  std::string s = IsoDate(static_cast<int32_t>(w.First)) + "..";
  if (w.Closed) s += IsoDate(static_cast<int32_t>(w.Last));
  return s;
}

std::string WindowOf(const char* form, int32_t today) {
  PeriodForm p;
  if (!ParsePeriod(form, p)) return "bad";
  return Show(PeriodWindow(p, today));
}

TEST(Period, WeekdaysOfKnownDays) {
  EXPECT_EQ(Weekday(J(1970, 1, 1)), 3);    // a Thursday
  EXPECT_EQ(Weekday(J(2024, 1, 1)), 0);    // a Monday
  EXPECT_EQ(Weekday(J(2026, 12, 27)), 6);  // a Sunday
}

TEST(Period, WindowsOfEveryFormAtTheEdges) {
  struct Case {
    int y, m, d;  // the local day of the run
    const char* form;
    const char* window;
  };
  const Case cases[] = {
      // Reaching today: no upper end.
      {2024, 3, 1, "days 0", "2024-03-01.."},
      {2024, 3, 1, "days 1", "2024-02-29.."},
      {2024, 3, 1, "days 30", "2024-01-31.."},
      {2024, 3, 1, "days -1", "all"},
      {2024, 3, 1, "DAYS -7", "all"},
      {2024, 3, 1, "today", "2024-03-01.."},
      {2024, 3, 1, "month", "2024-03-01.."},
      {2024, 3, 31, "month", "2024-03-01.."},
      {2024, 12, 31, "year", "2024-01-01.."},
      {2025, 1, 1, "Year", "2025-01-01.."},
      // week: Monday of this week to today; Monday itself and Sunday.
      {2024, 1, 1, "week", "2024-01-01.."},  // Monday
      {2024, 1, 7, "week", "2024-01-01.."},  // Sunday
      {2024, 1, 3, "week", "2024-01-01.."},
      // Closed periods.
      {2024, 3, 1, "yesterday", "2024-02-29..2024-02-29"},
      {2025, 1, 1, "yesterday", "2024-12-31..2024-12-31"},
      {2024, 1, 1, "lastweek", "2023-12-25..2023-12-31"},  // run on a Monday
      {2024, 1, 7, "lastweek", "2023-12-25..2023-12-31"},  // run on a Sunday
      {2024, 1, 8, "LastWeek", "2024-01-01..2024-01-07"},
      {2024, 3, 1, "lastmonth", "2024-02-01..2024-02-29"},   // leap February, run on the 1st
      {2023, 3, 31, "lastmonth", "2023-02-01..2023-02-28"},  // run on the 31st
      {2000, 3, 15, "lastmonth", "2000-02-01..2000-02-29"},  // 2000 is a leap year
      {1900, 3, 15, "lastmonth", "1900-02-01..1900-02-28"},  // 1900 is not
      {2025, 1, 1, "lastmonth", "2024-12-01..2024-12-31"},   // across the year end
      {2025, 1, 31, "lastmonth", "2024-12-01..2024-12-31"},
      {2024, 12, 31, "lastmonth", "2024-11-01..2024-11-30"},
      {2024, 5, 31, "lastmonth", "2024-04-01..2024-04-30"},
      {2025, 1, 1, "lastyear", "2024-01-01..2024-12-31"},
      {2024, 12, 31, "lastyear", "2023-01-01..2023-12-31"},
      {2024, 3, 1, "2024-02-28 2024-03-01", "2024-02-28..2024-03-01"},
      {2024, 3, 1, "2024-03-01 2024-03-01", "2024-03-01..2024-03-01"},
      {2024, 3, 1, "  2023-12-31\t2024-01-01  ", "2023-12-31..2024-01-01"},
      // Bad forms.
      {2024, 3, 1, "2024-03-02 2024-03-01", "bad"},  // start after end
      {2024, 3, 1, "2023-02-29 2023-03-01", "bad"},  // no 29 February in 2023
      {2024, 3, 1, "2024-04-31 2024-05-01", "bad"},
      {2024, 3, 1, "2024-13-01 2024-13-02", "bad"},
      {2024, 3, 1, "2024-3-1 2024-03-02", "bad"},
      {2024, 3, 1, "2024-03-01", "bad"},
      {2024, 3, 1, "2024-03-01 2024-03-02 x", "bad"},
      {2024, 3, 1, "days", "bad"},
      {2024, 3, 1, "days x", "bad"},
      {2024, 3, 1, "days 7 8", "bad"},
      {2024, 3, 1, "days 99999999999", "bad"},
      {2024, 3, 1, "week 2", "bad"},
      {2024, 3, 1, "fortnight", "bad"},
      {2024, 3, 1, "", "bad"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowOf(c.form, J(c.y, c.m, c.d)), c.window)
        << "\"" << c.form << "\" on " << IsoDate(J(c.y, c.m, c.d));
}

TEST(Period, ABadFormLeavesThePeriodAsItWas) {
  PeriodForm p{PeriodKind::Days, 7, 0, 0};
  EXPECT_FALSE(ParsePeriod("2024-03-02 2024-03-01", p));
  EXPECT_EQ(p, (PeriodForm{PeriodKind::Days, 7, 0, 0}));
}

TEST(Period, ContainsByDayNumberAtBothEnds) {
  const DayWindow closed = PeriodWindow(PeriodForm{PeriodKind::LastMonth}, J(2024, 3, 1));
  EXPECT_FALSE(closed.Contains(J(2024, 1, 31)));
  EXPECT_TRUE(closed.Contains(J(2024, 2, 1)));
  EXPECT_TRUE(closed.Contains(J(2024, 2, 29)));  // up to 23:59:59 of the last day
  EXPECT_FALSE(closed.Contains(J(2024, 3, 1)));  // 00:00 the day after
  const DayWindow open = PeriodWindow(PeriodForm{PeriodKind::Month}, J(2024, 3, 1));
  EXPECT_TRUE(open.Contains(J(2030, 1, 1)));  // dated in the future: counted
  EXPECT_FALSE(open.Contains(J(2024, 2, 29)));
  EXPECT_TRUE(DaysWindow(-1, J(2024, 3, 1)).Contains(0));
  // The widest daystostat does not wrap.
  EXPECT_TRUE(DaysWindow(INT32_MAX, J(2024, 3, 1)).Contains(1));
}

}  // namespace
