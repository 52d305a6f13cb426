/*
 * Reads a printed statistics report back into a Report and, separately, computes the Report that a
 * list of messages should produce. ParseReport splits the text into lines and hands them to one
 * reader per section; a row that does not fit its columns goes into Faults and reading goes on.
 * Expect derives the same figures from the messages, with its own counting and ranking. ExpectSame
 * then compares the two through GoogleTest, and any fault in the parsed report fails the test.
 */
#include "tests/tools/report_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

namespace rpt {

namespace {

const std::string kFilledCell = "\xDE\xDB ";
const std::string kDayBarStart = " \xB3";
const std::string kDaysEnd = std::string(14, ' ') + "\xC0";

std::string TrimRight(std::string S) {
  while (!S.empty() && S.back() == ' ') S.pop_back();
  return S;
}

// Makes an empty name and a single space count as one key. Ranked trims it back to an empty name,
// as the row readers do.
std::string Blank(const std::string& S) { return S.empty() ? std::string(" ") : S; }

// Accepts leading spaces and one minus sign, then digits to the end: "   42" gives 42, while a
// blank field or "4 2" fails. V is untouched on failure.
bool ToLong(const std::string& S, long& V) {
  size_t I = 0;
  while (I < S.size() && S[I] == ' ') ++I;
  bool Neg = I < S.size() && S[I] == '-';
  if (Neg) ++I;
  if (I == S.size()) return false;
  long R = 0;
  for (; I < S.size(); ++I) {
    if (S[I] < '0' || S[I] > '9') return false;
    R = R * 10 + (S[I] - '0');
  }
  V = Neg ? -R : R;
  return true;
}

// Index of the line equal to Title, or Lines.size().
size_t Find(const std::vector<std::string>& L, const std::string& Title) {
  // A missing title yields L.size(), so the callers' start index lies past the end and their loops
  // read nothing.
  return static_cast<size_t>(std::find(L.begin(), L.end(), Title) - L.begin());
}

// Writers and recipients: rank in 3, a space, the name in 23, a space, the count in 6.
void NameRows(const std::vector<std::string>& L, const std::string& Title, std::vector<Row>& Out,
              std::vector<std::string>& Faults) {
  // Skips the title and the three lines after it; the list ends at the first empty line.
  for (size_t I = Find(L, Title) + 4; I < L.size() && !L[I].empty(); ++I) {
    long Rank = 0, Count = 0;
    // The length test comes first so that the count's columns 28 to 33 exist. The rank must follow
    // the rows accepted so far, so one rejected row makes its successors fail too: after row 2 is
    // refused, row 3 is still compared with 2.
    if (L[I].size() < 34 || !ToLong(L[I].substr(0, 3), Rank) || Rank != static_cast<long>(Out.size() + 1) ||
        !ToLong(L[I].substr(28, 6), Count)) {
      Faults.push_back(Title + ": " + L[I]);
      continue;
    }
    Out.push_back({TrimRight(L[I].substr(4, 23)), Count});
  }
}

// Subjects: rank in 3, a space, the subject padded to 65, a space, the count.
void SubjectRows(const std::vector<std::string>& L, std::vector<Row>& Out, std::vector<std::string>& Faults) {
  const std::string Title = " Toplist of subjects";
  for (size_t I = Find(L, Title) + 4; I < L.size() && !L[I].empty(); ++I) {
    // The count is found from the last space and not from a fixed column, so a subject longer than
    // 65 characters still parses.
    const size_t Sp = L[I].rfind(' ');
    long Rank = 0, Count = 0;
    // The shortest valid row is 3 + 1 + 65 + 1 + 1 = 71 characters. Sp below 4 would make the
    // length Sp - 4 wrap around.
    if (L[I].size() < 71 || Sp < 4 || !ToLong(L[I].substr(0, 3), Rank) ||
        Rank != static_cast<long>(Out.size() + 1) || !ToLong(L[I].substr(Sp + 1), Count)) {
      Faults.push_back(Title + ": " + L[I]);
      continue;
    }
    Out.push_back({TrimRight(L[I].substr(4, Sp - 4)), Count});
  }
}

void DayRows(const std::vector<std::string>& L, Report& R) {
  size_t I = Find(L, " By days") + 4;
  // This section ends at its axis line, so an empty line before that is recorded as a fault.
  for (; I < L.size() && L[I].rfind(kDaysEnd, 0) != 0; ++I) {
    long Count = 0;
    if (L[I].size() < 16 || !ToLong(L[I].substr(8, 5), Count) || L[I].substr(13, 2) != kDayBarStart) {
      R.Faults.push_back("By days: " + L[I]);
      continue;
    }
    R.ByDays.push_back({L[I].substr(0, 8), Count});
  }
}

void HourColumns(const std::vector<std::string>& L, Report& R) {
  const size_t First = Find(L, " By time") + 4;
  // A chart that is cut short leaves HourHeights empty, which cannot equal the 24 heights Expect
  // produces.
  if (First + 20 > L.size()) return;
  std::vector<std::vector<bool>> Filled(24, std::vector<bool>(21, false));  // [hour][level]
  for (int Level = 20; Level >= 1; --Level) {
    // The top row is level 20: level 20 is read from First and level 1 from First + 19.
    const std::string& Line = L[First + 20 - Level];
    // A row is 5 characters of margin and axis plus 24 hours of 3 characters, 77 in all.
    if (Line.size() != 77 || Line.substr(0, 5) != "    \xB3") R.Faults.push_back("By time: " + Line);
    for (int H = 0; H < 24; ++H) Filled[H][Level] = Line.substr(5 + 3 * H, 3) == kFilledCell;
  }
  for (int H = 0; H < 24; ++H) {
    // The height is the unbroken run of filled cells from level 1 up; a filled cell above that run
    // is a gap.
    int Height = 0;
    while (Height < 20 && Filled[H][Height + 1]) ++Height;
    for (int Level = Height + 1; Level <= 20; ++Level)
      if (Filled[H][Level]) R.Faults.push_back("By time: a gap in the column of hour " + std::to_string(H));
    R.HourHeights.push_back(Height);
  }
}

// Writers, recipients and subjects as listed: the largest count first, and of
// equal counts the one met later first.
std::vector<Row> Ranked(const std::vector<std::string>& Keys, size_t Cut) {
  std::vector<Row> Seen;
  std::map<std::string, size_t> Index;
  for (const std::string& K : Keys) {
    auto [It, New] = Index.emplace(K, Seen.size());
    if (New) Seen.push_back({K, 0});
    ++Seen[It->second].Count;
  }
  // Reversing before a stable sort puts the later of equal counts first. Keys A, B, C, B are
  // counted as A1, B2, C1, reversed to C1, B2, A1 and sorted to B2, C1, A1.
  std::reverse(Seen.begin(), Seen.end());
  std::stable_sort(Seen.begin(), Seen.end(), [](const Row& A, const Row& B) { return A.Count > B.Count; });
  // Names are cut after counting, so two that differ only beyond the cut stay separate rows.
  for (Row& R : Seen) R.Name = TrimRight(R.Name.substr(0, Cut));
  return Seen;
}

std::string TwoDigits(int V) { return (V >= 0 && V < 10 ? "0" : "") + std::to_string(V); }

long DeliveryHours(const pkt::DateTime& W, const pkt::DateTime& A) {
  // Days and hours are compared separately, each without sign, then added: 23:00 to 01:00 on the
  // next day gives 24 + 22 = 46. The sum wraps at 16 bits.
  const long Days = std::labs(pkt::DaysFromCivil(W.Year, W.Month, W.Day) - pkt::DaysFromCivil(A.Year, A.Month, A.Day));
  return (24 * Days + std::labs(static_cast<long>(W.Hour) - A.Hour)) % 65536;
}

}  // namespace

std::ostream& operator<<(std::ostream& S, const Row& R) { return S << "{" << R.Name << "|" << R.Count << "}"; }

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Out;
  size_t Start = 0;
  for (size_t P; (P = Text.find("\r\n", Start)) != std::string::npos; Start = P + 2)
    Out.push_back(Text.substr(Start, P - Start));
  // Keeps a last line without CR LF. Text that ends in CR LF gives no extra empty line.
  if (Start < Text.size()) Out.push_back(Text.substr(Start));
  return Out;
}

Report ParseReport(const std::string& Bytes) {
  Report R;
  const std::vector<std::string> L = Lines(Bytes);
  if (!L.empty()) R.Title = L[0];
  // The labels are matched byte for byte, spelling included. A label that never appears leaves its
  // field at the initial value and records no fault.
  const std::pair<const char*, long Report::*> Figures[] = {
      {"  Messgaes: ", &Report::Messages},
      {"  Users: ", &Report::Users},
      {"  Days: ", &Report::Days},
      {"  Messsages per day: ", &Report::PerDay},
      {"  Average delivering time (hours): ", &Report::AvgDelivery}};
  for (const std::string& Line : L) {
    if (Line.rfind("  Period: ", 0) == 0) R.Period = Line.substr(10);
    for (const auto& [Prefix, Field] : Figures)
      if (Line.rfind(Prefix, 0) == 0 && !ToLong(Line.substr(std::string(Prefix).size()), R.*Field))
        R.Faults.push_back(Line);
  }
  NameRows(L, " Toplist of writers", R.Writers, R.Faults);
  NameRows(L, " Toplist of readers", R.Readers, R.Faults);
  SubjectRows(L, R.Subjects, R.Faults);
  DayRows(L, R);
  HourColumns(L, R);
  return R;
}

Report Expect(const std::vector<Message>& Msgs) {
  Report R;
  R.Messages = static_cast<long>(Msgs.size());
  std::vector<std::string> From, To, Subj;
  // The key order of year, month, day sorts the map by date, so its first and last entries bound
  // the period.
  std::map<std::tuple<int, int, int>, long> Days;
  std::vector<long> Hours(24, 0);
  long DelaySum = 0, DelayCount = 0;
  for (const Message& M : Msgs) {
    From.push_back(Blank(M.From));
    To.push_back(Blank(M.To));
    Subj.push_back(Blank(M.Subject));
    ++Days[{M.Written.Year, M.Written.Month, M.Written.Day}];
    ++Hours[M.Written.Hour];
    if (M.Arrived) {
      const long D = DeliveryHours(M.Written, *M.Arrived);
      // Delays of zero hours are left out of both the sum and the count.
      if (D > 0) DelaySum += D, ++DelayCount;
    }
  }
  R.Users = static_cast<long>(std::set<std::string>(From.begin(), From.end()).size());
  R.Writers = Ranked(From, 23);
  R.Readers = Ranked(To, 23);
  R.Subjects = Ranked(Subj, std::string::npos);
  R.AvgDelivery = DelayCount ? DelaySum / DelayCount : 0;
  long Max = 0;
  for (const auto& [Date, Count] : Days) {
    const auto [Y, M, D] = Date;
    R.ByDays.push_back({TwoDigits(D) + "." + TwoDigits(M) + "." + std::to_string(Y).substr(2, 2), Count});
  }
  if (!Days.empty()) {
    const auto [Y1, M1, D1] = Days.begin()->first;
    const auto [Y2, M2, D2] = Days.rbegin()->first;
    R.Period = TwoDigits(D1) + "." + TwoDigits(M1) + "." + std::to_string(Y1) + "-" + TwoDigits(D2) + "." +
               TwoDigits(M2) + "." + std::to_string(Y2);
    // The distance between the first and last day, not the number of days covered: 1 to 4 March
    // gives 3, and a single day gives 0.
    R.Days = pkt::DaysFromCivil(Y2, M2, D2) - pkt::DaysFromCivil(Y1, M1, D1);
  }
  // Integer division: 10 messages over 3 days give 3. With 0 days the total itself is used, which
  // also avoids dividing by zero.
  R.PerDay = R.Days > 0 ? R.Messages / R.Days : R.Messages;
  for (long H : Hours) Max = std::max(Max, H);
  // Scales the busiest hour to 20 levels and rounds halves up: 1 message against a maximum of 3
  // gives (40 + 3) / 6 = 7.
  for (long H : Hours) R.HourHeights.push_back(Max ? static_cast<int>((H * 40 + Max) / (2 * Max)) : 0);
  return R;
}

void ExpectSame(const Report& Got, const Report& Want) {
  EXPECT_TRUE(Got.Faults.empty()) << ::testing::PrintToString(Got.Faults);
  // An empty title in Want means it is not compared, and Expect leaves it unset. A negative
  // AvgDelivery likewise skips that check.
  if (!Want.Title.empty()) {
    EXPECT_EQ(Got.Title, Want.Title);
  }
  EXPECT_EQ(Got.Period, Want.Period);
  EXPECT_EQ(Got.Messages, Want.Messages);
  EXPECT_EQ(Got.Users, Want.Users);
  EXPECT_EQ(Got.Days, Want.Days);
  EXPECT_EQ(Got.PerDay, Want.PerDay);
  if (Want.AvgDelivery >= 0) {
    EXPECT_EQ(Got.AvgDelivery, Want.AvgDelivery);
  }
  EXPECT_EQ(Got.Writers, Want.Writers);
  EXPECT_EQ(Got.Readers, Want.Readers);
  EXPECT_EQ(Got.Subjects, Want.Subjects);
  EXPECT_EQ(Got.ByDays, Want.ByDays);
  EXPECT_EQ(Got.HourHeights, Want.HourHeights);
}

}  // namespace rpt
