/*
 * Pins the date conversions down with fixed values, and with round trips that feed one routine's
 * result to its opposite. Rec builds the input records and Show turns a result into one line of
 * text, so that a single comparison covers all seven fields and a failure prints the whole date.
 * Several tests put marker values into a record beforehand, to tell the fields a routine writes
 * from those it leaves alone.
 */
#include "support/dates.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/clock.h"

namespace {

// Narrows its arguments without a range check, so tests can build records with minute 64 or month
// 16. Sec100 stays 0.
DateTimeRec Rec(int year, int month, int day, int hour = 0, int min = 0, int sec = 0) {
  DateTimeRec d;
  d.Year = static_cast<uint16_t>(year);
  d.Month = static_cast<uint16_t>(month);
  d.Day = static_cast<uint16_t>(day);
  d.Hour = static_cast<uint16_t>(hour);
  d.Min = static_cast<uint16_t>(min);
  d.Sec = static_cast<uint16_t>(sec);
  return d;
}

std::string Show(const DateTimeRec& d) {
  // Seven fields of at most five digits and six separators make 41 characters, so the buffer holds
  // any record.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%02u", d.Year, d.Month, d.Day,
                d.Hour, d.Min, d.Sec, d.Sec100);
  return buf;
}

TEST(Julian, KnownDaysBothWays) {
  struct Case {
    int y, m, d;
    int32_t j;
  };
  const Case cases[] = {
      {1970, 1, 1, 2440588}, {2000, 2, 29, 2451604}, {2000, 3, 1, 2451605}, {1999, 12, 31, 2451544},
      {1900, 3, 1, 2415080}, {2024, 2, 29, 2460370}, {1600, 3, 1, 2305508},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateToJulian(Rec(c.y, c.m, c.d)), c.j) << c.y << "-" << c.m << "-" << c.d;
    uint16_t y = 0, m = 0, d = 0;
    JulianToDate(c.j, y, m, d);
    EXPECT_EQ(Show(Rec(y, m, d)), Show(Rec(c.y, c.m, c.d)));
  }
}

// Every day from 1900 to 2100 follows its predecessor and converts back.
TEST(Julian, ConsecutiveDaysRoundTrip) {
  uint16_t y = 0, m = 0, d = 0;
  const int32_t first = DateToJulian(Rec(1900, 1, 1));
  const int32_t last = DateToJulian(Rec(2100, 12, 31));
  ASSERT_EQ(last - first + 1, 73414);  // 201 years, 49 leap days (1900 and 2100 are not leap)
  for (int32_t j = first; j <= last; ++j) {
    JulianToDate(j, y, m, d);
    ASSERT_EQ(DateToJulian(Rec(y, m, d)), j);
    // The round trip alone would miss a result such as 32 January if DateToJulian counted it as 1
    // February.
    ASSERT_TRUE(m >= 1 && m <= 12 && d >= 1 && d <= 31) << j;
  }
}

TEST(UnixTime, BothWays) {
  struct Case {
    DateTimeRec d;
    int32_t secs;
  };
  // 1 January 2000 is Julian day 2451545, which is 10957 days after 2440588, and 10957 * 86400
  // gives 946684800.
  const Case cases[] = {
      {Rec(1970, 1, 1, 0, 0, 0), 0},
      {Rec(1999, 12, 31, 23, 59, 59), 946684799},
      {Rec(2000, 1, 1, 0, 0, 0), 946684800},
      {Rec(2003, 7, 15, 12, 34, 56), 1058272496},
      {Rec(2038, 1, 19, 3, 14, 7), 2147483647},
      {Rec(1969, 12, 31, 23, 59, 59), -1},  // before 1970: the day before, not a negative second
      {Rec(1901, 12, 13, 20, 45, 52), -2147483647 - 1},
  };
  for (const Case& c : cases) {
    int32_t secs = 0;
    DateTimeToUnix(c.d, secs);
    EXPECT_EQ(secs, c.secs) << Show(c.d);
    DateTimeRec back;
    back.Sec100 = 42;  // left as it was
    UnixToDateTime(c.secs, back);
    DateTimeRec want = c.d;
    want.Sec100 = 42;
    EXPECT_EQ(Show(back), Show(want)) << c.secs;
  }
  int32_t secs = 0;
  DateTimeToUnix(Rec(2038, 1, 19, 3, 14, 8), secs);  // one past the range wraps around
  EXPECT_EQ(secs, -2147483647 - 1);
}

TEST(Stamps, PackAndUnpack) {
  // Second 9 is odd, so the two-second steps of the stamps show: 9 / 2 is stored as 4 and comes
  // back as 8.
  const DateTimeRec d = Rec(1999, 3, 5, 17, 4, 9);
  MsgStamp m;
  PackMsgStamp(d, m);
  EXPECT_EQ(m.Date, 0x2665);  // year 19, month 3, day 5
  EXPECT_EQ(m.Time, 0x8884);  // 17:04, seconds / 2 = 4
  EXPECT_EQ(m.Packed(), 0x88842665u);
  DosStamp s;
  PackDosStamp(d, s);
  EXPECT_EQ(s.Packed(), 0x26658884u);

  DateTimeRec u;
  u.Sec100 = 77;
  UnpackMsgStamp(m, u);
  EXPECT_EQ(Show(u), "1999-03-05 17:04:08.77");
  UnpackDosStamp(s, u);
  EXPECT_EQ(Show(u), "1999-03-05 17:04:08.77");

  // Unpacking does not validate: an all-zero stamp gives month 0 and day 0 in 1980.
  UnpackMsgStamp(MsgStamp{}, u);
  EXPECT_EQ(Show(u), "1980-00-00 00:00:00.77");
  UnpackDosStamp(DosStamp{}, u);
  EXPECT_EQ(Show(u), "1980-00-00 00:00:00.77");
}

// The *.MSG stamp masks every field but the month; the DOS stamp masks nothing.
TEST(Stamps, OutOfRangeFields) {
  DateTimeRec u;
  MsgStamp m;
  DosStamp s;
  PackMsgStamp(Rec(1999, 3, 5, 17, 64, 9), m);  // minute 64 masked to 0
  UnpackMsgStamp(m, u);
  EXPECT_EQ(Show(u), "1999-03-05 17:00:08.00");
  // 64 << 5 equals 1 << 11, one hour. Hour 17 already has its lowest bit set, so adding the fields
  // gives 18 where OR would leave 17.
  PackDosStamp(Rec(1999, 3, 5, 17, 64, 9), s);  // minute 64 carries into the hour
  UnpackDosStamp(s, u);
  EXPECT_EQ(Show(u), "1999-03-05 18:00:08.00");
  // 16 << 5 equals 1 << 9, the lowest year bit, so year 20 becomes 21 and the month bits stay 0.
  PackMsgStamp(Rec(2000, 16, 5), m);  // month 16 spills into the year
  UnpackMsgStamp(m, u);
  EXPECT_EQ(Show(u), "2001-00-05 00:00:00.00");
  PackMsgStamp(Rec(1979, 1, 1), m);  // year before 1980: masked to 127
  UnpackMsgStamp(m, u);
  EXPECT_EQ(u.Year, 2107);
}

TEST(MonthNames, BothWays) {
  const std::pair<const char*, int> names[] = {
      {"mar", 3}, {"MAR", 3}, {"Jan", 1}, {"dEc", 12}, {"Mrz", 0}, {"June", 0}, {"", 0}, {"Ma", 0},
  };
  for (const auto& [name, want] : names) {
    // Starting from 99 shows that an unknown name writes 0 instead of leaving the month alone.
    uint16_t m = 99;
    MonthFromName(name, m);
    EXPECT_EQ(m, want) << name;
  }
  EXPECT_EQ(MonthName(1), "Jan");
  EXPECT_EQ(MonthName(12), "Dec");
  EXPECT_EQ(MonthName(0), "???");
  EXPECT_EQ(MonthName(13), "???");
}

TEST(TwoDigitYears, Rules) {
  EXPECT_EQ(YearToTwoDigits(1999), 99);
  EXPECT_EQ(YearToTwoDigits(2000), 0);
  EXPECT_EQ(YearToTwoDigits(2003), 3);
  // 70 gets 2000 added and 71 gets 1900. A full year is not recognised, so 1999 becomes 3899.
  EXPECT_EQ(TwoDigitsToYear(70), 2070);
  EXPECT_EQ(TwoDigitsToYear(71), 1971);
  EXPECT_EQ(TwoDigitsToYear(99), 1999);
  EXPECT_EQ(TwoDigitsToYear(0), 2000);
  EXPECT_EQ(TwoDigitsToYear(1999), 3899);
  EXPECT_EQ(ZeroPad2(0), "00");
  EXPECT_EQ(ZeroPad2(7), "07");
  EXPECT_EQ(ZeroPad2(42), "42");
  EXPECT_EQ(ZeroPad2(123), "12");
}

TEST(MsgDateText, Format) {
  EXPECT_EQ(FormatMsgDate(Rec(1999, 3, 5, 17, 4, 9)), "05 Mar 99  17:04:09");
  EXPECT_EQ(FormatMsgDate(Rec(2003, 12, 31, 0, 0, 0)), "31 Dec 03  00:00:00");
  EXPECT_EQ(FormatMsgDate(Rec(2003, 13, 1, 0, 0, 0)), "01 ??? 03  00:00:00");
}

TEST(MsgDateText, Parse) {
  // A leading weekday, a one-digit day, a numeric month after the day and missing seconds are all
  // accepted. Text without a usable date ends up in 2000, the year that two-digit 0 stands for.
  const std::pair<const char*, const char*> cases[] = {
      {"05 Mar 99  17:04:09", "1999-03-05 17:04:09.00"},
      {"05 Mar 99 17:04:09", "1999-03-05 17:04:09.00"},
      {"Tue  5 Mar 99 17:04", "1999-03-05 17:04:00.00"},
      {"Sun 15 Jun 03 01:02", "2003-06-15 01:02:00.00"},
      {"05-03-99 17:04:09", "1999-03-05 17:04:09.00"},
      {"31 dec 70  23:59:59", "2070-12-31 23:59:59.00"},
      {"05 Xyz 03  01:02:03", "2003-00-05 01:02:03.00"},
      {"05 Mar 99  17:04:09x", "1999-03-05 17:04:00.00"},  // a malformed word gives 0
      {"05 Mar 99", "1999-03-05 00:00:00.00"},
      {"", "2000-00-00 00:00:00.00"},
      {"garbage", "2000-00-00 00:00:00.00"},
      {"1999-03-05", "2000-00-00 00:00:00.00"},
  };
  for (const auto& [text, want] : cases) {
    DateTimeRec d = Rec(1111, 11, 11, 11, 11, 11);
    d.Sec100 = 11;  // the whole record is cleared first
    ParseMsgDate(text, d);
    EXPECT_EQ(Show(d), want) << '"' << text << '"';
  }
}

TEST(MsgDateText, FormatThenParseRoundTrips) {
  // 1971 and 2070 are the ends of the two-digit window; a year outside it would come back in
  // another century.
  for (int year : {1971, 1999, 2000, 2038, 2070}) {
    // Days stop at 28, so they fit every month. For 1999 this gives 12 August, 07:19:19.
    const DateTimeRec d = Rec(year, year % 12 + 1, year % 28 + 1, year % 24, year % 60, year % 60);
    DateTimeRec back;
    ParseMsgDate(FormatMsgDate(d), back);
    EXPECT_EQ(Show(back), Show(d));
  }
}

TEST(GetNow, ReadsTheClock) {
  platform::LocalTime t;
  t.Year = 2003;
  t.Month = 7;
  t.Day = 15;
  t.Hour = 12;
  t.Min = 34;
  t.Sec = 56;
  t.Sec100 = 78;
  SetFixedClock(t);
  DateTimeRec d;
  GetNow(d);
  SetFixedClock(std::nullopt);
  EXPECT_EQ(Show(d), "2003-07-15 12:34:56.78");
}

}  // namespace
