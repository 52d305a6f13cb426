// Calendar periods: which days of local time a report covers, and the window of
// Julian day numbers each form stands for on a given day. Dates carry no time
// zone; a day is a local calendar day, so "up to the end of the last day"
// (23:59:59) is "the day number is at most the last day's".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class PeriodKind {
  Days,       // today minus N days and on; N < 0: every message
  Today,      // today and on
  Yesterday,  // yesterday only
  Week,       // Monday of this week and on
  LastWeek,   // the Monday to Sunday before this week
  Month,      // the 1st of this month and on
  LastMonth,  // the calendar month before this one
  Year,       // 1 January of this year and on
  LastYear,   // the calendar year before this one
  Range,      // First to Last, both given, inclusive
};

struct PeriodForm {
  PeriodKind Kind = PeriodKind::Days;
  int32_t N = 0;      // Days: the number of days back
  int32_t First = 0;  // Range: Julian day numbers of the two days
  int32_t Last = 0;
  bool operator==(const PeriodForm&) const = default;
};

// The days a period selects: day numbers from First on, up to Last when Closed.
// All: every message, whatever its date.
struct DayWindow {
  bool All = false;
  bool Closed = false;
  int64_t First = 0;  // wide: Today - N of any 32-bit N
  int64_t Last = 0;
  bool Contains(int32_t Day) const { return All || (Day >= First && (!Closed || Day <= Last)); }
  bool operator==(const DayWindow&) const = default;
};

// Reads a period form: "days N" (N decimal with an optional sign), "today",
// "yesterday", "week", "lastweek", "month", "lastmonth", "year", "lastyear"
// (words in any letter case), or two days "YYYY-MM-DD YYYY-MM-DD", the first not
// after the second. Words are separated by spaces or tabs; nothing may follow.
// False for anything else, P unchanged.
bool ParsePeriod(std::string_view Text, PeriodForm& P);

// The window of P on the local day Today (a Julian day number). A period that
// reaches today is open at the top, as the window of daystostat: a message dated
// in the future counts. Yesterday, the last week, month and year, and a range
// are closed at their last day.
DayWindow PeriodWindow(const PeriodForm& P, int32_t Today);

// The window of "daystostat N": today minus N days and on; N < 0 takes all.
DayWindow DaysWindow(int32_t N, int32_t Today);

// 0 for Monday to 6 for Sunday.
int Weekday(int32_t Julian);

// "YYYY-MM-DD" of a Julian day number (the form ParsePeriod reads).
std::string IsoDate(int32_t Julian);
