// Interoperability with a real tosser: packets written here are tossed by
// CrashMail II (Debian's crashmail) into a JAM area and a *.MSG area, and the
// program's reports on those bases must give what the packets held.
//
// What CrashMail changes on the way, none of which the reports may show: it drops
// LF bytes (CR LF lines arrive with CR only), adds its own address to SEEN-BY and
// PATH and rewrites SEEN-BY in compressed form, keeps an empty name or subject as
// no JAM subfield at all, stores a text of one zero byte for a message that had
// nothing after its AREA line, leaves both stamps of its *.MSG files at 0, and
// refuses a packet whose names are longer than 35 characters (none are here).
// Its maintenance tool, crashmaint, deletes the oldest files of a *.MSG area.
//
// The dates are relative to today (UTC), so the window of days is exercised
// without a fixed clock; no message is dated 9 to 11 days back, so a run that
// crosses midnight counts the same messages.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "tests/support/e2e.h"
#include "tests/tools/pkt_writer.h"
#include "tests/tools/report_reader.h"

namespace {

using pkt::Cp866;

const pkt::Address kUplink{2, 5020, 100, 0};
const pkt::Address kSystem{2, 5020, 999, 0};
constexpr int kWindow = 10;  // daystostat of the window areas
constexpr int kPackets = 4;

bool HaveCrashmail() { return std::system("command -v crashmail >/dev/null 2>&1") == 0; }

long long Now() { return static_cast<long long>(std::time(nullptr)); }

// One message of the list, before it is given an area.
struct Sent {
  pkt::EchoMessage Msg;
  int DaysBack = 0;  // -1: tomorrow; the fixed dates count as far back
};

std::string Repeat(const std::string& S, size_t Bytes) {
  std::string Out;
  while (Out.size() < Bytes) Out += S;
  return Out.substr(0, Bytes);
}

// The messages sent, the same list to both areas. Writers, recipients and
// subjects repeat with different counts and ties; names differ only in case
// (also in Cyrillic), share their first 23 characters, are empty or one space.
std::vector<Sent> MakeMessages(const pkt::DateTime& Today) {
  const std::vector<std::string> Writers = {
      "Ivan Petrov", "IVAN PETROV", Cp866("Сергей Иванов"), Cp866("СЕРГЕЙ ИВАНОВ"),
      "Alexander Konstantinovich Vorobyov", "Maximilian Featherstone-Hughes",
      "Maximilian Featherstone-Smith", "", " ", Cp866("Ёлкин Пётр"), "Olga Svetlova"};
  const std::vector<std::string> Recipients = {"All", "Ivan Petrov", "", Cp866("Всем"), "Olga Svetlova"};
  const std::vector<std::string> Subjects = {
      "Hello", "Re: Hello", "", Cp866("Привет всем"),
      "Very long subject line that fills the whole field of seventy-one chars!", "Nodelist",
      Cp866("Re: Привет всем")};
  // Days back from today; the day of month, month and year of the fixed dates.
  const int DaysBack[] = {0, -1, 1, 2, 0, 3, 5, 8, 12, 15, 20, 30, 45, 1, 60, 90, 200, 2, 0, 400};
  struct Fixed {
    int Y, M, D, H, Mi, S;
  };
  const Fixed FixedDates[] = {{1999, 12, 31, 23, 59, 59}, {2000, 1, 1, 0, 0, 0}, {2024, 2, 28, 13, 1, 2},
                              {2024, 2, 29, 7, 30, 0},    {2024, 3, 1, 18, 45, 10}, {2023, 12, 31, 22, 0, 0},
                              {2024, 1, 1, 0, 15, 0}};
  const long TodayDays = pkt::DaysFromCivil(Today.Year, Today.Month, Today.Day);
  std::vector<Sent> Out;
  const int Count = 64;
  for (int I = 0; I < Count; ++I) {
    Sent S;
    pkt::EchoMessage& M = S.Msg;
    M.From = Writers[(I * 7 + I / 5 + I * I / 9) % Writers.size()];
    M.To = Recipients[(I * 3 + I / 4 + I * I / 13) % Recipients.size()];
    M.Subject = Subjects[(I * 5 + I / 3 + I * I / 17) % Subjects.size()];
    const int Node = 101 + I % 7;
    const std::string Addr = "2:5020/" + std::to_string(Node) + (I % 9 == 4 ? ".5" : "");
    M.Orig = {2, 5020, Node, 0};
    M.Dest = kSystem;
    if (I % 9 == 8) {
      const Fixed& F = FixedDates[(I / 9) % std::size(FixedDates)];
      M.Written = {F.Y, F.M, F.D, F.H, F.Mi, F.S};
      S.DaysBack = 100000;
    } else {
      S.DaysBack = DaysBack[I % std::size(DaysBack)];
      pkt::DateTime D = pkt::FromUnixSeconds((TodayDays - S.DaysBack) * 86400LL);
      D.Hour = (I * 7 + I / 3) % 24;
      D.Minute = (I * 13) % 60;
      D.Second = (I * 31) % 60;
      M.Written = D;
    }
    // The SEAdog form carries no seconds.
    if (I % 11 == 6) {
      M.Written.Second = 0;
      M.DateText = pkt::SeadogDateText(M.Written);
    } else {
      M.DateText = pkt::FtsDateText(M.Written);
    }
    char Serial[16];
    std::snprintf(Serial, sizeof Serial, "%08x", 0x5a000000u + static_cast<unsigned>(I) * 7919u);
    if (I % 13 != 5) M.Kludges.push_back("MSGID: " + Addr + " " + Serial);
    if (I % 5 == 1) M.Kludges.push_back("REPLY: 2:5020/100 5a000001");
    M.Kludges.push_back("PID: GoldED+/LNX 1.1.5");
    if (I % 3 == 0) M.Kludges.push_back("CHRS: CP866 2");
    if (I % 4 == 2) M.Kludges.push_back("TZUTC: 0300");
    M.Body = {"Hello " + (M.To.empty() ? std::string("All") : M.To) + "!", "",
              " IP> a quoted line of the previous message", "> another quoted line",
              Cp866("Обычная строка текста, номер ") + std::to_string(I), ""};
    if (I % 10 == 7) M.Body.push_back(Repeat("long line without a break ", 1000));
    if (I == 23)  // about 40 KB of text
      for (int L = 0; L < 560; ++L) M.Body.push_back(Repeat(Cp866("Большое письмо, строка ") + std::to_string(L) + ". ", 70));
    if (I % 8 == 3) M.LineEnd = "\r\n";
    M.Tear = I % 12 == 9 ? "---" : I % 12 == 10 ? "" : "--- GoldED+/LNX 1.1.5";
    M.Origin = " * Origin: Node number " + std::to_string(Node) + " (" + Addr + ")";
    M.SeenBy = {"5020/100 5020/" + std::to_string(Node)};
    if (I % 6 == 2) M.SeenBy.push_back("5030/1 5030/2");
    M.Path = {"5020/" + std::to_string(Node) + " 100"};
    if (I == 41) {  // kludges only
      M.Body.clear();
      M.Tear.clear();
      M.Origin.clear();
      M.SeenBy.clear();
      M.Path.clear();
    }
    if (I == 50) M.EmptyText = true;
    Out.push_back(std::move(S));
  }
  return Out;
}

std::string Prefs() {
  return "SYSOP \"Test Sysop\"\n"
         "LOGFILE \"crashmail.log\"\n"
         "LOGLEVEL 3\n"
         "DUPEFILE \"work/dupes\" 300000\n"
         "DUPEMODE BAD\n"
         "INBOUND \"work/in\"\n"
         "OUTBOUND \"work/out\"\n"
         "TEMPDIR \"work/tmp\"\n"
         "CREATEPKTDIR \"work/tmp\"\n"
         "PACKETDIR \"work/out\"\n"
         "STATSFILE \"work/stats\"\n"
         "IMPORTSEENBY\n"
         "DEFAULTZONE 2\n"
         "\n"
         "AKA 2:5020/999.0\n"
         "DOMAIN \"FidoNet\"\n"
         "NODE 2:5020/100.0 \"\" \"\"\n"
         "\n"
         "NETMAIL \"NETMAIL\" 2:5020/999.0 MSG \"base/NETMAIL\"\n"
         "AREA \"BAD\" 2:5020/999.0 MSG \"base/BAD\"\n"
         "AREA \"NORVEL.JAM\" 2:5020/999.0 JAM \"base/NORVEL.JAM\"\n"
         "EXPORT %2:5020/100.0\n"
         "AREA \"NORVEL.MSG\" 2:5020/999.0 MSG \"base/NORVEL.MSG\"\n"
         "EXPORT %2:5020/100.0\n";
}

// The area's definition: every list whole, both charts.
std::string Define(const std::string& Tag, const std::string& Path, int DaysToStat, const std::string& Out) {
  return "define " + Tag + "\r\n" + (Path.empty() ? "" : "path " + Path + "\r\n") + "out " + Out +
         "\r\ndaystostat " + std::to_string(DaysToStat) +
         "\r\nbyfrom 1000\r\nbyto 1000\r\nbysize 1000\r\nbysubjects 1000\r\nbydays\r\nbytime\r\nend\r\n";
}

// Every file under `Dir`, by relative path.
std::map<std::string, std::string> Snapshot(const std::string& Dir) {
  std::map<std::string, std::string> Out;
  for (const auto& E : std::filesystem::recursive_directory_iterator(Dir)) {
    if (!E.is_regular_file()) continue;
    std::ifstream In(E.path(), std::ios::binary);
    Out[std::filesystem::relative(E.path(), Dir).string()] =
        std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  return Out;
}

class CrashmailToss : public ::testing::Test {
 protected:
  void SetUp() override {
    E2E_REQUIRE_CHILD_PROCESS();
    if (!HaveCrashmail())
      GTEST_SKIP() << "crashmail (CrashMail II) is not installed: the bases of a real tosser cannot be "
                      "made here (scripts/test installs it when it runs as root)";
    Options.Env = {{"TZ", "UTC"}};
    // Arrival is the clock's hour during the tosses, kept clear of an hour's end.
    if (3600 - Now() % 3600 < 10) std::this_thread::sleep_for(std::chrono::seconds(3600 - Now() % 3600 + 1));
    Start = Now();
    Arrival = pkt::FromUnixSeconds(Start);
    Msgs = MakeMessages(Arrival);
    Dir.Write("crashmail.prefs", Prefs());
    for (const char* D : {"work/in", "work/out", "work/tmp", "base"}) Dir.MakeDir(D);
  }

  // The messages that packets First to End - 1 of kPackets hold.
  size_t Upto(int Packet) const { return Msgs.size() * static_cast<size_t>(Packet) / kPackets; }

  // Writes the packets First to End - 1 and tosses them one by one, in order.
  void Toss(int First, int End) {
    int Imported = 0;
    for (int P = First; P < End; ++P) {
      pkt::PacketWriter W({kUplink, kSystem, Arrival, ""});
      for (size_t I = Upto(P); I < Upto(P + 1); ++I)
        for (const char* Area : {"NORVEL.JAM", "NORVEL.MSG"}) {
          pkt::EchoMessage M = Msgs[I].Msg;
          M.Area = Area;
          // Two messages for the dupe check: the copies differ in their serial.
          for (std::string& K : M.Kludges)
            if (K.rfind("MSGID:", 0) == 0 && Area[7] == 'M') K[K.size() - 8] = '6';
          W.Add(std::move(M));
        }
      const std::string Name = "work/in/5a00000" + std::to_string(P + 1) + ".pkt";
      Dir.Write(Name, W.Bytes());
      const e2e::RunResult R = e2e::Run(
          "crashmail", {"SETTINGS", "crashmail.prefs", "TOSSFILE", Name, "NOSECURITY"}, Dir.Path(), Options);
      EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
      int N = 0;
      const size_t At = R.Out.find("Imported messages:");
      if (At != std::string::npos) std::sscanf(R.Out.c_str() + At, "Imported messages: %d", &N);
      Imported += N;
      EXPECT_NE(R.Out.find("Bad messages:      0   Duplicate messages:      0"), std::string::npos) << R.Out;
    }
    EXPECT_EQ(Imported, static_cast<int>(2 * (Upto(End) - Upto(First))));
    EXPECT_FALSE(Dir.Exists("base/BAD")) << "CrashMail put messages into its bad area";
    EXPECT_EQ(Start / 3600, Now() / 3600) << "the tosses crossed an hour's end";
  }

  // Runs the program; the bases must be left as they were.
  void Report(const std::string& Cfg) {
    Dir.Write("Norvel.Cfg", Cfg);
    const auto Before = Snapshot(Dir.PathOf("base"));
    const e2e::RunResult R = e2e::RunW32(Dir, {"Norvel.Cfg"}, Options);
    ASSERT_EQ(R.ExitCode, 0) << R.Out << R.Err;
    EXPECT_EQ(R.Out.find("Unable"), std::string::npos) << R.Out;
    EXPECT_TRUE(Snapshot(Dir.PathOf("base")) == Before) << "a reading run changed the bases";
  }

  // The ground truth of one area: the first `Count` messages in toss order that
  // fall within `DaysToStat` (every one when negative).
  std::vector<rpt::Message> Truth(size_t Count, int DaysToStat, bool Arrived) const {
    std::vector<rpt::Message> Out;
    for (size_t I = 0; I < Count; ++I) {
      const Sent& S = Msgs[I];
      if (DaysToStat >= 0 && S.DaysBack > DaysToStat) continue;
      Out.push_back({S.Msg.From, S.Msg.To, S.Msg.Subject, S.Msg.Written, std::nullopt});
      if (Arrived) Out.back().Arrived = Arrival;
    }
    return Out;
  }

  void Check(const std::string& Report, const std::string& Tag, const std::vector<rpt::Message>& Want) {
    SCOPED_TRACE(Tag);
    ASSERT_TRUE(Dir.Exists(Report));
    rpt::Report Expected = rpt::Expect(Want);
    Expected.Title = " Statistics for echo: [" + Tag + "]";
    rpt::ExpectSame(rpt::ParseReport(Dir.Read(Report)), Expected);
  }

  e2e::TempDir Dir;
  e2e::RunOptions Options;
  long long Start = 0;
  pkt::DateTime Arrival;
  std::vector<Sent> Msgs;
};

// The areas are found through the same crashmail.prefs that CrashMail used. JAM
// keeps the time of processing; CrashMail's *.MSG files have no stamps, so no
// delivery time can be worked out there. Between the two runs CrashMail tosses
// into the bases that the first run has read.
TEST_F(CrashmailToss, WholeBasesReportedAsSent) {
  const std::string Cfg = "areafile crashmail crashmail.prefs\r\n" + Define("NORVEL.JAM", "", -1, "jam.txt") +
                          Define("NORVEL.MSG", "", -1, "msg.txt");
  Toss(0, kPackets / 2);
  Report(Cfg);
  Check("jam.txt", "NORVEL.JAM", Truth(Upto(kPackets / 2), -1, true));
  Check("msg.txt", "NORVEL.MSG", Truth(Upto(kPackets / 2), -1, false));

  Toss(kPackets / 2, kPackets);
  Report(Cfg);
  Check("jam.txt", "NORVEL.JAM", Truth(Msgs.size(), -1, true));
  Check("msg.txt", "NORVEL.MSG", Truth(Msgs.size(), -1, false));
}

TEST_F(CrashmailToss, WindowOfDaysCountsTheRecentMessages) {
  Toss(0, kPackets);
  Report(Define("RECENT.JAM", "jam base/NORVEL.JAM", kWindow, "jam.txt") +
         Define("RECENT.MSG", "msg base/NORVEL.MSG", kWindow, "msg.txt"));
  const std::vector<rpt::Message> Recent = Truth(Msgs.size(), kWindow, true);
  ASSERT_LT(Recent.size(), Msgs.size());
  Check("jam.txt", "RECENT.JAM", Recent);
  Check("msg.txt", "RECENT.MSG", Truth(Msgs.size(), kWindow, false));
}

// CrashMail's maintenance tool deletes the oldest *.MSG files of an area kept to
// a number of messages; the numbering then starts higher.
TEST_F(CrashmailToss, MsgAreaAfterMaintenance) {
  constexpr size_t kKeep = 20;
  Toss(0, kPackets);
  Dir.Write("crashmail.prefs", Prefs() + "KEEPNUM " + std::to_string(kKeep) + "\n");  // for NORVEL.MSG
  const e2e::RunResult M = e2e::Run("crashmaint", {"SETTINGS", "crashmail.prefs", "MAINT", "PATTERN", "NORVEL.MSG"},
                                    Dir.Path(), Options);
  ASSERT_EQ(M.ExitCode, 0) << M.Out << M.Err;
  ASSERT_FALSE(Dir.Exists("base/NORVEL.MSG/2.msg")) << M.Out;
  Report(Define("NORVEL.MSG", "msg base/NORVEL.MSG", -1, "msg.txt"));
  std::vector<rpt::Message> Kept = Truth(Msgs.size(), -1, false);
  Kept.erase(Kept.begin(), Kept.end() - kKeep);
  Check("msg.txt", "NORVEL.MSG", Kept);
}

}  // namespace
