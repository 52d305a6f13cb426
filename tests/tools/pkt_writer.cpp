/*
 * Serialises a list of echomail messages into the bytes of one packet, and supplies the date and
 * character conversions that tests need to fill those messages. PacketWriter::Bytes writes the
 * header, then each message with the text PacketText composes, then the end mark. The fields are
 * written purely in sequence, so adding, dropping or reordering one shifts everything behind it.
 * The calendar functions count days from 1970-01-01, and SeadogDateText takes its weekday from
 * that count.
 */
#include "tests/tools/pkt_writer.h"

#include <cstdio>

#include "support/bytes.h"

namespace pkt {

namespace {

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};  // from 1970-01-01

const char* MonthName(int Month) { return Month >= 1 && Month <= 12 ? kMonths[Month - 1] : "???"; }

// The value is reduced to 16 bits, so -1 is stored as FFFFh.
void PutU16(std::string& Out, int V) {
  unsigned char B[2];
  PutU16LE(B, static_cast<uint16_t>(V));
  Out.append(reinterpret_cast<const char*>(B), 2);
}

void PutText(std::string& Out, const std::string& S) {
  Out += S;
  Out += '\0';
}

}  // namespace

std::string FtsDateText(const DateTime& D) {
  char Buf[40];
  std::snprintf(Buf, sizeof Buf, "%02d %s %02d  %02d:%02d:%02d", D.Day, MonthName(D.Month),
                D.Year % 100, D.Hour, D.Minute, D.Second);
  return Buf;
}

std::string SeadogDateText(const DateTime& D) {
  long W = DaysFromCivil(D.Year, D.Month, D.Day) % 7;
  // The remainder of a negative number is negative or zero in C++. For 1969-12-31 the day count is
  // -1, which becomes index 6, "Wed".
  if (W < 0) W += 7;
  char Buf[40];
  std::snprintf(Buf, sizeof Buf, "%s %2d %s %02d %02d:%02d", kWeekdays[W], D.Day, MonthName(D.Month),
                D.Year % 100, D.Hour, D.Minute);
  return Buf;
}

std::string Cp866(const std::string& Utf8) {
  std::string Out;
  for (size_t I = 0; I < Utf8.size();) {
    const unsigned char C = static_cast<unsigned char>(Utf8[I]);
    if (C < 0x80) {
      Out += static_cast<char>(C);
      ++I;
      continue;
    }
    // Only two-byte sequences are decoded. A longer one gives a single "?", because its
    // continuation bytes are skipped along with the lead byte.
    if ((C & 0xE0) != 0xC0 || I + 1 >= Utf8.size()) {
      Out += '?';
      ++I;
      while (I < Utf8.size() && (static_cast<unsigned char>(Utf8[I]) & 0xC0) == 0x80) ++I;
      continue;
    }
    // Bytes D0 9F give 10h<<6 | 1Fh = 41Fh, which the first range below maps to 8Fh.
    const unsigned U = ((C & 0x1Fu) << 6) | (static_cast<unsigned char>(Utf8[I + 1]) & 0x3Fu);
    I += 2;
    if (U >= 0x410 && U <= 0x43F)
      Out += static_cast<char>(0x80 + (U - 0x410));
    else if (U >= 0x440 && U <= 0x44F)
      Out += static_cast<char>(0xE0 + (U - 0x440));
    else if (U == 0x401)
      Out += '\xF0';
    else if (U == 0x451)
      Out += '\xF1';
    else
      Out += '?';
  }
  return Out;
}

// Howard Hinnant's days_from_civil.
long DaysFromCivil(int Year, int Month, int Day) {
  // Years are counted from March, which puts the leap day at the end of the year. For 2024-03-01
  // this gives Era 5, Yoe 24, Doy 0 and Doe 8766, so the result is 730485 + 8766 - 719468 = 19783.
  const long Y = Year - (Month <= 2 ? 1 : 0);
  const long Era = (Y >= 0 ? Y : Y - 399) / 400;
  const long Yoe = Y - Era * 400;
  const long Doy = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
  const long Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  return Era * 146097 + Doe - 719468;
}

DateTime FromUnixSeconds(long long Seconds) {
  long long Days = Seconds / 86400, Rest = Seconds % 86400;
  // Rounds the day down for times before 1970: -1 second becomes day -1 with 86399 seconds left,
  // that is 1969-12-31 23:59:59.
  if (Rest < 0) {
    Rest += 86400;
    --Days;
  }
  const long long Z = Days + 719468;
  const long long Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const long long Doe = Z - Era * 146097;
  const long long Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const long long Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  // Month number counted from March as 0, so 10 and 11 are January and February of the next civil
  // year.
  const long long Mp = (5 * Doy + 2) / 153;
  DateTime D;
  D.Day = static_cast<int>(Doy - (153 * Mp + 2) / 5 + 1);
  D.Month = static_cast<int>(Mp < 10 ? Mp + 3 : Mp - 9);
  D.Year = static_cast<int>(Yoe + Era * 400 + (D.Month <= 2 ? 1 : 0));
  D.Hour = static_cast<int>(Rest / 3600);
  D.Minute = static_cast<int>(Rest / 60 % 60);
  D.Second = static_cast<int>(Rest % 60);
  return D;
}

std::string EchoMessage::PacketText() const {
  std::string T = "AREA:" + Area + "\r";
  if (EmptyText) return T;
  // Control lines end in a bare CR whatever LineEnd says; LineEnd applies to the body, tear and
  // origin lines.
  for (const std::string& K : Kludges) T += "\x01" + K + "\r";
  for (const std::string& L : Body) T += L + LineEnd;
  if (!Tear.empty()) T += Tear + LineEnd;
  if (!Origin.empty()) T += Origin + LineEnd;
  for (const std::string& S : SeenBy) T += "SEEN-BY: " + S + "\r";
  for (const std::string& P : Path) T += "\x01PATH: " + P + "\r";
  return T;
}

std::string PacketWriter::Bytes() const {
  const PacketHeader& H = Header_;
  std::string Out;
  PutU16(Out, H.Orig.Node);
  PutU16(Out, H.Dest.Node);
  PutU16(Out, H.Created.Year);
  PutU16(Out, H.Created.Month - 1);  // 0 = January
  PutU16(Out, H.Created.Day);
  PutU16(Out, H.Created.Hour);
  PutU16(Out, H.Created.Minute);
  PutU16(Out, H.Created.Second);
  PutU16(Out, 0);  // baud
  PutU16(Out, 2);  // packet type
  PutU16(Out, H.Orig.Net);
  PutU16(Out, H.Dest.Net);
  Out += '\xFE';  // product code, low byte: no registered product
  Out += '\0';    // revision, major
  // A password of 8 characters fills the field and leaves no ending zero.
  std::string Pw = H.Password.substr(0, 8);
  Pw.resize(8, '\0');
  Out += Pw;
  PutU16(Out, H.Orig.Zone);  // zones as FTS-0001 QMail places them
  PutU16(Out, H.Dest.Zone);
  PutU16(Out, 0);       // auxiliary net
  PutU16(Out, 0x0100);  // capability word, byte-swapped copy
  Out += '\0';          // product code, high byte
  Out += '\x01';        // revision, minor
  PutU16(Out, 0x0001);  // capability word: type 2+
  PutU16(Out, H.Orig.Zone);
  PutU16(Out, H.Dest.Zone);
  PutU16(Out, H.Orig.Point);
  PutU16(Out, H.Dest.Point);
  Out.append(4, '\0');  // product data

  for (const EchoMessage& M : Messages_) {
    PutU16(Out, 2);
    PutU16(Out, M.Orig.Node);
    PutU16(Out, M.Dest.Node);
    PutU16(Out, M.Orig.Net);
    PutU16(Out, M.Dest.Net);
    PutU16(Out, M.Attribute);
    PutU16(Out, 0);  // cost
    // Cutting to 19 before padding to 20 guarantees a zero in the last byte.
    std::string Date = M.DateText.substr(0, 19);
    Date.resize(20, '\0');
    Out += Date;
    // The recipient goes before the sender, unlike the member order in EchoMessage.
    PutText(Out, M.To);
    PutText(Out, M.From);
    PutText(Out, M.Subject);
    PutText(Out, M.PacketText());
  }
  // Stands where the type word 2 of another message would be, and so ends the list.
  PutU16(Out, 0);
  return Out;
}

}  // namespace pkt
