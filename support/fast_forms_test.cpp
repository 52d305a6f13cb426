// The quick forms of address reading and date splitting used by the base walks,
// checked against the general routines they stand in for.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "support/addr.h"
#include "support/dates.h"

namespace {

std::string Show(const DateTimeRec& d) {
  return std::to_string(d.Year) + "-" + std::to_string(d.Month) + "-" + std::to_string(d.Day) + " " +
         std::to_string(d.Hour) + ":" + std::to_string(d.Min) + ":" + std::to_string(d.Sec) + "." +
         std::to_string(d.Sec100);
}

// The general form: whole days through the Julian day number, the rest of the
// day floored so that seconds before 1970 count back from midnight.
void ReferenceUnixToDateTime(int32_t Secs, DateTimeRec& D) {
  constexpr int32_t kJulian1970 = 2440588;
  int32_t days = Secs / 86400;
  int32_t r = Secs % 86400;
  if (r < 0) {
    r += 86400;
    days -= 1;
  }
  JulianToDate(days + kJulian1970, D.Year, D.Month, D.Day);
  D.Hour = static_cast<uint16_t>(r / 3600);
  D.Min = static_cast<uint16_t>((r % 3600) / 60);
  D.Sec = static_cast<uint16_t>(r % 60);
}

void ExpectSameDate(int32_t secs) {
  DateTimeRec want, got;
  want.Sec100 = got.Sec100 = 77;  // neither touches it
  ReferenceUnixToDateTime(secs, want);
  UnixToDateTime(secs, got);
  ASSERT_EQ(Show(want), Show(got)) << secs;
}

TEST(UnixToDateTime, EqualsTheGeneralFormOverTheWholeRange) {
  // Every day of the 32-bit range, at its first and last second and in between.
  const int64_t first = INT32_MIN, last = INT32_MAX;
  for (int64_t day = first - 86400; day <= last + 86400; day += 86400) {
    for (int64_t s : {day, day + 1, day + 3599, day + 43261, day + 86399}) {
      if (s >= first && s <= last) ExpectSameDate(static_cast<int32_t>(s));
    }
  }
  for (int32_t s : {INT32_MIN, INT32_MIN + 1, -86401, -86400, -86399, -1, 0, 1, 86399, 86400,
                    951782400 /* 29 Feb 2000 */, INT32_MAX - 1,
                    INT32_MAX}) {
    ExpectSameDate(s);
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 200000; ++i) ExpectSameDate(static_cast<int32_t>(rng()));
}

TEST(ParseCanonicalAddr, TakesExactlyTheTextsAddrToStrWrites) {
  struct Case {
    const char* text;
    bool taken;
  };
  const Case cases[] = {
      {"2:5020/1", true},      {"2:5020/1.7", true},     {"0:0/0", true},
      {"32767:32767/32767.32767", true},                 {"1:23/45.6@othernet", false},
      {"2:5020/1.0", false},   {"2:05020/1", false},     {"02:5020/1", false},
      {"2:5020/01", false},    {"2:5020/1.07", false},   {"2:32768/1", false},
      {"2:-1/1", false},       {"2:5020", false},        {"5020/1", false},
      {"2:5020/", false},      {"2:5020/1.", false},     {"2::5020/1", false},
      {"2:5020//1", false},    {"2:5020/1 ", false},     {" 2:5020/1", false},
      {"", false},             {"2:5020/1.2.3", false},  {"2:123456/1", false},
  };
  for (const Case& c : cases) {
    FidoAddr a{9, 9, 9, 9};
    EXPECT_EQ(c.taken, ParseCanonicalAddr(c.text, a)) << c.text;
    if (!c.taken) {
      EXPECT_EQ(0, CompareAddr(a, FidoAddr{9, 9, 9, 9})) << c.text;
      continue;
    }
    FidoAddr general{9, 9, 9, 9};
    ASSERT_TRUE(StrToAddr(c.text, general));
    EXPECT_EQ(0, CompareAddr(a, general)) << c.text;
    EXPECT_EQ(c.text, AddrToStr(a));
  }
  // Random texts over the address characters: whatever is taken reads as
  // StrToAddr reads it and is written back unchanged.
  std::mt19937 rng(11);
  const char alphabet[] = "0123456789:/.@-";
  int taken = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string s;
    const int n = 1 + static_cast<int>(rng() % 14);
    for (int k = 0; k < n; ++k) s += alphabet[rng() % (sizeof alphabet - 1)];
    if (rng() % 2) s = std::to_string(rng() % 40) + ":" + std::to_string(rng() % 40000) + "/" + s;
    FidoAddr a;
    if (!ParseCanonicalAddr(s, a)) continue;
    ++taken;
    FidoAddr general{5, 5, 5, 5};
    ASSERT_TRUE(StrToAddr(s, general)) << s;
    ASSERT_EQ(0, CompareAddr(a, general)) << s;
    ASSERT_EQ(s, AddrToStr(a));
  }
  EXPECT_GT(taken, 1000);
}

}  // namespace
