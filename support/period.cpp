/*
 * Turns a typed period into a window of Julian day numbers in two steps. ParsePeriod reads the
 * text into a PeriodForm without needing today's date, and PeriodWindow then places that form on a
 * given day. Calendar steps go through Julian and Calendar, which convert both ways with the
 * routines of dates.h, so no month length or leap year rule appears here. Nothing is kept between
 * calls.
 */
#include "support/period.h"

#include <array>
#include <vector>

#include "support/dates.h"
#include "support/text.h"

namespace {

struct FormWord {
  const char* Word;
  PeriodKind Kind;
};

// Words must be in lower case here, since ParsePeriod lowers the typed word before comparing.
constexpr std::array<FormWord, 8> kFormWords = {{
    {"today", PeriodKind::Today},
    {"yesterday", PeriodKind::Yesterday},
    {"week", PeriodKind::Week},
    {"lastweek", PeriodKind::LastWeek},
    {"month", PeriodKind::Month},
    {"lastmonth", PeriodKind::LastMonth},
    {"year", PeriodKind::Year},
    {"lastyear", PeriodKind::LastYear},
}};

// The pieces are views into s, so they are valid only as long as the caller's text.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    // Trailing blanks leave i equal to b; without this test they would add an empty word and spoil
    // the word counts in ParsePeriod.
    if (i > b) out.push_back(s.substr(b, i - b));
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits with an optional sign, within 32 bits.
bool ParseCount(std::string_view s, int32_t& N) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Ten digits at most keep v far inside 64 bits, so the range test can wait until after the loop.
  // Leading zeros count towards the ten.
  if (s.empty() || s.size() > 10) return false;
  int64_t v = 0;
  for (const char c : s) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  // Negated before the range test, so that -2147483648 is accepted while +2147483648 is not.
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  N = static_cast<int32_t>(v);
  return true;
}

int32_t Julian(int Year, int Month, int Day) {
  DateTimeRec d;
  d.Year = static_cast<uint16_t>(Year);
  d.Month = static_cast<uint16_t>(Month);
  d.Day = static_cast<uint16_t>(Day);
  return DateToJulian(d);
}

// "YYYY-MM-DD" of a real calendar day (years 1000 to 9999).
bool ParseDay(std::string_view s, int32_t& J) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (const size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!IsDigit(s[i])) return false;
  auto num = [s](size_t at, size_t len) {
    int v = 0;
    for (size_t i = at; i < at + len; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  const int y = num(0, 4), m = num(5, 2), d = num(8, 2);
  if (y < 1000 || m < 1 || m > 12 || d < 1) return false;
  // J is written before the day is proven real, so it means nothing when the result is false.
  // ParsePeriod reads into locals, which keeps P unchanged.
  J = Julian(y, m, d);
  uint16_t yy = 0, mm = 0, dd = 0;
  JulianToDate(J, yy, mm, dd);  // 31 April comes back as 1 May
  return yy == y && mm == m && dd == d;
}

struct Ymd {
  int Year, Month, Day;
};

Ymd Calendar(int32_t J) {
  uint16_t y = 0, m = 0, d = 0;
  JulianToDate(J, y, m, d);
  return {y, m, d};
}

// Last stays 0 in an open window, so two open windows with the same First compare equal.
DayWindow Open(int64_t First) { return DayWindow{false, false, First, 0}; }
DayWindow Closed(int64_t First, int64_t Last) { return DayWindow{false, true, First, Last}; }

}  // namespace

int Weekday(int32_t J) {
  // Julian day 0 was a Monday.
  const int r = static_cast<int>(J % 7);
  // The remainder takes the sign of J: day -1 gives -1, which becomes 6, a Sunday.
  return r < 0 ? r + 7 : r;
}

std::string IsoDate(int32_t J) {
  const Ymd c = Calendar(J);
  std::string s = std::to_string(c.Year);
  while (s.size() < 4) s.insert(s.begin(), '0');
  s += '-';
  s += ZeroPad2(static_cast<uint16_t>(c.Month));
  s += '-';
  s += ZeroPad2(static_cast<uint16_t>(c.Day));
  return s;
}

bool ParsePeriod(std::string_view Text, PeriodForm& P) {
  const std::vector<std::string_view> w = Words(Text);
  if (w.empty()) return false;
  const std::string first = LowerStr(w[0]);
  if (first == "days") {
    int32_t n = 0;
    if (w.size() != 2 || !ParseCount(w[1], n)) return false;
    P = PeriodForm{PeriodKind::Days, n, 0, 0};
    return true;
  }
  for (const FormWord& f : kFormWords) {
    if (first != f.Word) continue;
    // A known word with anything after it fails here, as "week 2" does, and is not tried as a
    // range.
    if (w.size() != 1) return false;
    P = PeriodForm{f.Kind, 0, 0, 0};
    return true;
  }
  int32_t a = 0, b = 0;
  if (w.size() != 2 || !ParseDay(w[0], a) || !ParseDay(w[1], b) || a > b) return false;
  P = PeriodForm{PeriodKind::Range, 0, a, b};
  return true;
}

DayWindow DaysWindow(int32_t N, int32_t Today) {
  if (N < 0) return DayWindow{true, false, 0, 0};
  // Widened before subtracting: Today -2 with N 2147483647 gives -2147483649, which 32 bits cannot
  // hold.
  return Open(static_cast<int64_t>(Today) - N);
}

DayWindow PeriodWindow(const PeriodForm& P, int32_t Today) {
  const Ymd now = Calendar(Today);
  // On Sunday 2024-01-07 Weekday is 6, which leads back to Monday 2024-01-01.
  const int32_t monday = Today - Weekday(Today);
  const int32_t firstOfMonth = Julian(now.Year, now.Month, 1);
  const int32_t firstOfYear = Julian(now.Year, 1, 1);
  switch (P.Kind) {
    case PeriodKind::Days:
      return DaysWindow(P.N, Today);
    case PeriodKind::Today:
      return Open(Today);
    case PeriodKind::Yesterday:
      return Closed(Today - 1, Today - 1);
    case PeriodKind::Week:
      return Open(monday);
    case PeriodKind::LastWeek:
      return Closed(monday - 7, monday - 1);
    case PeriodKind::Month:
      return Open(firstOfMonth);
    case PeriodKind::LastMonth: {
      // The day before the 1st lies in the previous month, whatever its length: from 2025-01-01 it
      // is 2024-12-31, so the year steps back too.
      const Ymd prev = Calendar(firstOfMonth - 1);
      return Closed(Julian(prev.Year, prev.Month, 1), firstOfMonth - 1);
    }
    case PeriodKind::Year:
      return Open(firstOfYear);
    case PeriodKind::LastYear:
      return Closed(Julian(now.Year - 1, 1, 1), firstOfYear - 1);
    case PeriodKind::Range:
      return Closed(P.First, P.Last);
  }
  // Reached only when Kind holds a value outside the enumeration; the window then takes every
  // message.
  return DayWindow{true, false, 0, 0};
}
