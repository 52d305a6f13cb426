// Dates and times: the unpacked record every base delivers, the two packed
// 32-bit stamps, Julian day numbers, seconds since 1970 and the message date text.
// No time zone is ever applied.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct DateTimeRec {
  uint16_t Hour = 0, Min = 0, Sec = 0, Sec100 = 0;
  uint16_t Day = 0, Month = 0, Year = 0;
};

// Date word: bits 15-9 year-1980, 8-5 month, 4-0 day.
// Time word: bits 15-11 hour, 10-5 minute, 4-0 second/2.
// DosStamp: time word low, date word high (FAT file time order).
struct DosStamp {
  uint16_t Time = 0;
  uint16_t Date = 0;
  uint32_t Packed() const { return static_cast<uint32_t>(Time) | (static_cast<uint32_t>(Date) << 16); }
  static DosStamp FromPacked(uint32_t v) {
    return DosStamp{static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 16)};
  }
};
// MsgStamp: date word low, time word high (the *.MSG and Squish header order).
struct MsgStamp {
  uint16_t Date = 0;
  uint16_t Time = 0;
  uint32_t Packed() const { return static_cast<uint32_t>(Date) | (static_cast<uint32_t>(Time) << 16); }
  static MsgStamp FromPacked(uint32_t v) {
    return MsgStamp{static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 16)};
  }
};

void GetNow(DateTimeRec& D);  // through the clock seam (support/clock.h)
void PackDosStamp(const DateTimeRec& D, DosStamp& S);
void UnpackDosStamp(const DosStamp& S, DateTimeRec& D);
void PackMsgStamp(const DateTimeRec& D, MsgStamp& S);
void UnpackMsgStamp(const MsgStamp& S, DateTimeRec& D);
int32_t DateToJulian(const DateTimeRec& D);
void JulianToDate(int32_t J, uint16_t& Year, uint16_t& Month, uint16_t& Day);
void UnixToDateTime(int32_t Secs, DateTimeRec& D);
void DateTimeToUnix(const DateTimeRec& D, int32_t& Secs);
void MonthFromName(std::string_view S, uint16_t& M);
std::string MonthName(uint16_t M);
int YearToTwoDigits(int Y);
int TwoDigitsToYear(int YY);
std::string ZeroPad2(uint16_t N);
std::string FormatMsgDate(const DateTimeRec& D);
void ParseMsgDate(std::string_view S, DateTimeRec& D);
