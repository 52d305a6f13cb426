#include "support/dates.h"

#include "support/clock.h"
#include "support/helpers.h"

namespace {

constexpr int32_t kJulian1970 = 2440588;  // Julian day number of 1 January 1970
constexpr int32_t kSecsPerDay = 86400;

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

uint16_t U16(int32_t v) { return static_cast<uint16_t>(static_cast<uint32_t>(v)); }

uint16_t Word(int n, std::string_view s, std::string_view delims) {
  int16_t v = 0;
  StrToInt16(ExtractWord(n, s, delims), v);
  return static_cast<uint16_t>(v);
}

// Character at 1-based position pos, or 0 when the text is shorter.
char At(std::string_view s, size_t pos) { return pos <= s.size() ? s[pos - 1] : '\0'; }

uint16_t DateWord(const DateTimeRec& D, bool mask) {
  const uint32_t year = static_cast<uint32_t>(D.Year) - 1980u;
  if (mask)
    return static_cast<uint16_t>(((year & 127u) << 9) | (uint32_t{D.Month} << 5) | (D.Day & 31u));
  return static_cast<uint16_t>((year << 9) + (uint32_t{D.Month} << 5) + D.Day);
}

uint16_t TimeWord(const DateTimeRec& D, bool mask) {
  const uint32_t half = D.Sec / 2u;
  if (mask)
    return static_cast<uint16_t>(((D.Hour & 31u) << 11) | ((D.Min & 63u) << 5) | (half & 31u));
  return static_cast<uint16_t>((uint32_t{D.Hour} << 11) + (uint32_t{D.Min} << 5) + half);
}

void UnpackWords(uint16_t date, uint16_t time, DateTimeRec& D) {
  D.Hour = static_cast<uint16_t>(time >> 11);
  D.Min = static_cast<uint16_t>((time >> 5) & 63u);
  D.Sec = static_cast<uint16_t>((time & 31u) * 2u);
  D.Day = static_cast<uint16_t>(date & 31u);
  D.Month = static_cast<uint16_t>((date >> 5) & 15u);
  D.Year = static_cast<uint16_t>((date >> 9) + 1980u);
}

}  // namespace

void GetNow(DateTimeRec& D) {
  const platform::LocalTime t = ClockNow();
  D.Hour = U16(t.Hour);
  D.Min = U16(t.Min);
  D.Sec = U16(t.Sec);
  D.Sec100 = U16(t.Sec100);
  D.Day = U16(t.Day);
  D.Month = U16(t.Month);
  D.Year = U16(t.Year);
}

// Fields are shifted into place without masking; a field out of its range spills
// into its neighbours within the 16-bit word.
void PackDosStamp(const DateTimeRec& D, DosStamp& S) {
  S.Time = TimeWord(D, false);
  S.Date = DateWord(D, false);
}

void UnpackDosStamp(const DosStamp& S, DateTimeRec& D) { UnpackWords(S.Date, S.Time, D); }

// Every field but the month is masked to its width.
void PackMsgStamp(const DateTimeRec& D, MsgStamp& S) {
  S.Date = DateWord(D, true);
  S.Time = TimeWord(D, true);
}

void UnpackMsgStamp(const MsgStamp& S, DateTimeRec& D) { UnpackWords(S.Date, S.Time, D); }

// ACM algorithm 199 with truncating division.
int32_t DateToJulian(const DateTimeRec& D) {
  int32_t m = D.Month;
  int32_t y = D.Year;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  m -= 3;
  const int32_t c = y / 100;
  const int32_t ya = y % 100;
  return (c * 146097) / 4 + (ya * 1461) / 4 + (m * 153 + 2) / 5 + D.Day + 1721119;
}

void JulianToDate(int32_t J, uint16_t& Year, uint16_t& Month, uint16_t& Day) {
  // (J - 1721119) * 4 - 1 in wrapping 32-bit arithmetic
  const auto j = static_cast<int32_t>((static_cast<uint32_t>(J) - 1721119u) * 4u - 1u);
  const int32_t cen = j / 146097;
  const int32_t t = (j % 146097) | 3;
  int32_t yy = t / 1461;
  const int32_t e = ((t % 1461 + 4) / 4) * 5 - 3;
  int32_t m = e / 153;
  Day = U16((e % 153 + 5) / 5);
  if (m >= 10) {
    yy += 1;
    m -= 12;
  }
  Month = U16(m + 3);
  Year = U16(yy + cen * 100);
}

// Seconds before 1970 count back from midnight of the day they fall on, so the
// time of day is always 00:00:00 to 23:59:59. No signed division: the walks
// convert two dates of every message.
void UnixToDateTime(int32_t Secs, DateTimeRec& D) {
  // Shifted by whole days to be non-negative: 24856 days reach below INT32_MIN.
  constexpr int64_t kShiftDays = 24856;
  const auto u = static_cast<uint64_t>(static_cast<int64_t>(Secs) + kShiftDays * kSecsPerDay);
  const auto r = static_cast<uint32_t>(u % kSecsPerDay);
  // The 32-bit range runs from December 1901 to January 2038, where every fourth
  // year is a leap year (1904 ... 2036, 2000 among them). Days are counted from
  // 1 March 1900 (25508 days before 1970) in cycles of four years that end with
  // the leap day.
  const auto z = static_cast<uint32_t>(u / kSecsPerDay - kShiftDays + 25508);
  const uint32_t cycle = z / 1461;
  const uint32_t rest = z - cycle * 1461;
  const uint32_t yoc = rest >= 1095 ? 3 : rest / 365;  // year of the cycle
  const uint32_t doy = rest - yoc * 365;                // from 1 March
  const uint32_t mp = (5 * doy + 2) / 153;              // March = 0
  D.Day = static_cast<uint16_t>(doy - (153 * mp + 2) / 5 + 1);
  D.Month = static_cast<uint16_t>(mp < 10 ? mp + 3 : mp - 9);
  D.Year = static_cast<uint16_t>(1900 + cycle * 4 + yoc + (mp >= 10 ? 1 : 0));
  D.Hour = static_cast<uint16_t>(r / 3600);
  D.Min = static_cast<uint16_t>(r % 3600 / 60);
  D.Sec = static_cast<uint16_t>(r % 60);
}

void DateTimeToUnix(const DateTimeRec& D, int32_t& Secs) {
  const uint32_t days = static_cast<uint32_t>(DateToJulian(D) - kJulian1970);
  Secs = static_cast<int32_t>(days * 86400u + uint32_t{D.Hour} * 3600u + uint32_t{D.Min} * 60u +
                              D.Sec);
}

void MonthFromName(std::string_view S, uint16_t& M) {
  M = 0;
  if (S.size() != 3) return;
  for (uint16_t i = 0; i < 12; ++i) {
    bool equal = true;
    for (size_t k = 0; k < 3; ++k) {
      char c = S[k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      char n = kMonthNames[i][k];
      if (n >= 'a' && n <= 'z') n = static_cast<char>(n - 'a' + 'A');
      if (c != n) equal = false;
    }
    if (equal) {
      M = static_cast<uint16_t>(i + 1);
      return;
    }
  }
}

std::string MonthName(uint16_t M) { return M >= 1 && M <= 12 ? kMonthNames[M - 1] : "???"; }

int YearToTwoDigits(int Y) { return Y >= 2000 ? Y - 2000 : Y - 1900; }

int TwoDigitsToYear(int YY) { return YY > 70 ? YY + 1900 : YY + 2000; }

std::string ZeroPad2(uint16_t N) {
  std::string s = std::to_string(N);
  if (s.size() == 1) return "0" + s;
  return s.substr(0, 2);
}

// "05 Mar 99  17:04:09": two blanks between year and time.
std::string FormatMsgDate(const DateTimeRec& D) {
  return ZeroPad2(D.Day) + " " + MonthName(D.Month) + " " + ZeroPad2(U16(YearToTwoDigits(D.Year))) +
         "  " + ZeroPad2(D.Hour) + ":" + ZeroPad2(D.Min) + ":" + ZeroPad2(D.Sec);
}

// Reads "05 Mar 99  17:04:09" (one or two blanks before the time),
// "Tue  5 Mar 99 17:04" (weekday in front, no seconds) and "05-03-99 17:04:09".
// Anything else leaves day, month and time 0; the year is always taken through
// the two-digit rule, so an unreadable text gives the year 2000.
void ParseMsgDate(std::string_view S, DateTimeRec& D) {
  D = DateTimeRec{};
  std::string s(S.substr(0, 255));
  if (At(s, 3) == ' ') {
    MonthFromName(ExtractWord(2, s, " "), D.Month);
    D.Day = Word(1, s, " ");
    D.Year = Word(3, s, " ");
    s.erase(0, At(s, 11) == ' ' ? 11 : 10);
    D.Hour = Word(1, s, ":");
    D.Min = Word(2, s, ":");
    D.Sec = Word(3, s, " :");
  } else if (At(s, 4) == ' ') {
    s.erase(0, 4);
    MonthFromName(ExtractWord(2, s, " "), D.Month);
    D.Day = Word(1, s, " ");
    D.Year = Word(3, s, " ");
    s.erase(0, 10);
    D.Hour = Word(1, s, ":");
    D.Min = Word(2, s, ":");
    D.Sec = 0;
  } else if (At(s, 3) == '-') {
    for (char& c : s) {
      if (c == '-' || c == ':') c = ' ';
    }
    D.Day = Word(1, s, " ");
    D.Month = Word(2, s, " ");
    D.Year = Word(3, s, " ");
    D.Hour = Word(4, s, " ");
    D.Min = Word(5, s, " ");
    D.Sec = Word(6, s, " ");
  }
  D.Year = U16(TwoDigitsToYear(D.Year));
}
