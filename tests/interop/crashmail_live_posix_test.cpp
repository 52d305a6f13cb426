// Beside a live tosser: CrashMail II (Debian's crashmail) tosses a few thousand
// messages in several packets into a JAM and a *.MSG area while the program scans
// the same two areas again and again, one run after another for each area (each
// area has a scanner of its own, so that the quick JAM scans are not held to the
// pace of the *.MSG ones), paced (a run begun every 100 ms) and back to back. The tosser must lose nothing and file nothing as bad or dupe, must not
// be held up for long, and every report made during the toss must be that of the
// base after some number of messages in toss order.
//
// CrashMail locks byte 0 of the .JHR around every message it stores, trying again
// once a second for about ten seconds; a lock it cannot take costs it a second.
//
// NORVEL_LIVE_PACKETS and NORVEL_LIVE_PER_PACKET (messages per packet and area)
// make the toss larger for measurements, and NORVEL_LIVE_AREAS (1 the JAM area,
// 2 the *.MSG area, 3 both) tosses into one area alone; the figures of each toss
// are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/base_factory.h"
#include "support/streams.h"
#include "tests/support/e2e.h"
#include "tests/tools/pkt_writer.h"
#include "tests/tools/report_reader.h"

namespace fs = std::filesystem;

namespace {

const pkt::Address kUplink{2, 5020, 100, 0};
const pkt::Address kSystem{2, 5020, 999, 0};
const char* const kAreas[] = {"LIVE.JAM", "LIVE.MSG"};

bool HaveCrashmail() { return std::system("command -v crashmail >/dev/null 2>&1") == 0; }

int EnvInt(const char* Name, int Default) {
  const char* V = std::getenv(Name);
  return V != nullptr && std::atoi(V) > 0 ? std::atoi(V) : Default;
}

double Seconds(std::chrono::steady_clock::time_point From) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - From).count();
}

std::string Prefs() {
  return "SYSOP \"Test Sysop\"\n"
         "LOGFILE \"crashmail.log\"\n"
         "LOGLEVEL 3\n"
         "DUPEFILE \"work/dupes\" 1000000\n"
         "DUPEMODE BAD\n"
         "INBOUND \"work/in\"\n"
         "OUTBOUND \"work/out\"\n"
         "TEMPDIR \"work/tmp\"\n"
         "CREATEPKTDIR \"work/tmp\"\n"
         "PACKETDIR \"work/out\"\n"
         "STATSFILE \"work/stats\"\n"
         "DEFAULTZONE 2\n"
         "\n"
         "AKA 2:5020/999.0\n"
         "DOMAIN \"FidoNet\"\n"
         "NODE 2:5020/100.0 \"\" \"\"\n"
         "\n"
         "NETMAIL \"NETMAIL\" 2:5020/999.0 MSG \"base/NETMAIL\"\n"
         "AREA \"BAD\" 2:5020/999.0 MSG \"base/BAD\"\n"
         "AREA \"LIVE.JAM\" 2:5020/999.0 JAM \"base/LIVE.JAM\"\n"
         "AREA \"LIVE.MSG\" 2:5020/999.0 MSG \"base/LIVE.MSG\"\n";
}

std::string Define(const std::string& Tag, const std::string& Path, const std::string& Out) {
  return "define " + Tag + "\r\npath " + Path + "\r\nout " + Out +
         "\r\ndaystostat -1\r\nbyfrom 100\r\nbyto 100\r\nbysize 100\r\nbysubjects 100\r\nbydays\r\n"
         "bytime\r\nend\r\n";
}

// The messages of the toss, in toss order; the same list goes to both areas,
// each copy with a serial of its own (CrashMail's dupe check spans the areas).
struct Toss {
  std::vector<pkt::EchoMessage> Msgs;
  int Packets = 0, PerPacket = 0;
  unsigned Areas = 3;  // bit A: kAreas[A] gets the messages

  bool Has(int A) const { return (Areas >> A & 1u) != 0; }

  Toss(int P, int N, unsigned Which) : Packets(P), PerPacket(N), Areas(Which) {
    const pkt::DateTime Now = pkt::FromUnixSeconds(static_cast<long long>(std::time(nullptr)));
    const long Today = pkt::DaysFromCivil(Now.Year, Now.Month, Now.Day);
    for (int I = 0; I < P * N; ++I) {
      pkt::EchoMessage M;
      M.From = "Writer " + std::to_string(I * 7 % 37);
      M.To = I % 5 == 0 ? "All" : "Reader " + std::to_string(I % 4);
      M.Subject = "Subject " + std::to_string(I * 3 % 11);
      M.Orig = {2, 5020, 101 + I % 7, 0};
      M.Dest = kSystem;
      pkt::DateTime D = pkt::FromUnixSeconds((Today - 1 - I % 40) * 86400LL);
      D.Hour = I * 5 % 24;
      D.Minute = I % 60;
      M.Written = D;
      M.DateText = pkt::FtsDateText(D);
      M.Body = {"Line one of message " + std::to_string(I), "", "> a quoted line",
                std::string(static_cast<size_t>(I % 13) * 40, 'x')};
      M.Tear = "--- live";
      M.Origin = " * Origin: node (2:5020/" + std::to_string(101 + I % 7) + ")";
      M.SeenBy = {"5020/100"};
      M.Path = {"5020/100"};
      Msgs.push_back(std::move(M));
    }
  }

  static std::string Serial(size_t I, int Area) {
    char B[16];
    std::snprintf(B, sizeof B, "%08zx", I * 2 + static_cast<size_t>(Area) + 0x10000000u);
    return B;
  }

  // Packets First to End - 1 into the inbound.
  void WritePackets(const e2e::TempDir& Dir, int First, int End) const {
    for (int P = First; P < End; ++P) {
      pkt::PacketWriter W({kUplink, kSystem, pkt::FromUnixSeconds(std::time(nullptr)), ""});
      for (int K = 0; K < PerPacket; ++K) {
        const size_t I = static_cast<size_t>(P * PerPacket + K);
        for (int A = 0; A < 2; ++A) {
          if (!Has(A)) continue;
          pkt::EchoMessage M = Msgs[I];
          M.Area = kAreas[A];
          M.Kludges = {"MSGID: 2:5020/100 " + Serial(I, A)};
          W.Add(std::move(M));
        }
      }
      char Name[32];
      std::snprintf(Name, sizeof Name, "work/in/%08x.pkt", 0x5a000000u + static_cast<unsigned>(P));
      Dir.Write(Name, W.Bytes());
    }
  }

  // The report of the first Count messages.
  rpt::Report Expected(size_t Count, const std::string& Tag) const {
    std::vector<rpt::Message> Want;
    for (size_t I = 0; I < Count; ++I) Want.push_back({Msgs[I].From, Msgs[I].To, Msgs[I].Subject, Msgs[I].Written, {}});
    rpt::Report R = rpt::Expect(Want);
    R.Title = " Statistics for echo: [" + Tag + "]";
    return R;
  }
};

// The MSGID serials of an area as the program's own reader finds them, in base order.
std::vector<std::string> StoredSerials(const std::string& BaseText) {
  std::vector<std::string> Out;
  std::unique_ptr<MsgBase> Base;
  if (!OpenMsgBase(BaseText, Base)) {
    ADD_FAILURE() << "cannot open " << BaseText;
    return Out;
  }
  for (Base->SeekFirst(0); Base->SeekFound(); Base->SeekNext()) {
    if (!Base->OpenMsg()) {
      ADD_FAILURE() << "message " << Base->GetMsgNum() << " of " << BaseText << " does not load";
      continue;
    }
    std::string Line;
    Out.push_back(Base->FindKludgeStr("\x01MSGID:", Line) && Line.size() >= 8 ? Line.substr(Line.size() - 8) : "?");
    Base->CloseMsg();
  }
  CloseMsgBase(Base);
  return Out;
}

// Every count of Lo (messages, and each row of the lists and of the chart by
// days) is at most the same count of Hi.
void ExpectCountsWithin(const rpt::Report& Lo, const rpt::Report& Hi) {
  EXPECT_LE(Lo.Messages, Hi.Messages);
  auto within = [](const std::vector<rpt::Row>& L, const std::vector<rpt::Row>& H, const char* What) {
    std::map<std::string, long> Top;
    for (const rpt::Row& R : H) Top[R.Name] = R.Count;
    for (const rpt::Row& R : L) {
      const auto It = Top.find(R.Name);
      EXPECT_TRUE(It != Top.end() && R.Count <= It->second) << What << " " << R.Name << ": " << R.Count;
    }
  };
  within(Lo.Writers, Hi.Writers, "writer");
  within(Lo.Readers, Hi.Readers, "recipient");
  within(Lo.Subjects, Hi.Subjects, "subject");
  within(Lo.ByDays, Hi.ByDays, "day");
}

struct Figures {
  double TossSeconds = 0;
  int Runs[2] = {0, 0};
  int Unable[2] = {0, 0};
  int Reports[2] = {0, 0};
  double Longest[2] = {0, 0};  // the longest run, seconds
};

class CrashmailLive : public ::testing::Test {
 protected:
  void SetUp() override {
    E2E_REQUIRE_CHILD_PROCESS();
    if (!HaveCrashmail())
      GTEST_SKIP() << "crashmail (CrashMail II) is not installed: no live tosser to run beside "
                      "(scripts/test installs it when it runs as root)";
    RegisterStreamFactories();
    Options.Env = {{"TZ", "UTC"}};
  }

  // The first packet tossed into fresh bases, then the others in one toss; with
  // Pace >= 0 the program scans both areas during that toss, a run begun every
  // Pace ms (0: back to back), Extra put before the area blocks.
  Figures Run(int Pace, const std::string& Extra = "") {
    e2e::TempDir Dir;
    Dir.Write("crashmail.prefs", Prefs());
    for (const char* D : {"work/in", "work/out", "work/tmp", "base"}) Dir.MakeDir(D);
    Data.WritePackets(Dir, 0, 1);
    const e2e::RunResult First =
        e2e::Run("crashmail", {"SETTINGS", "crashmail.prefs", "TOSS", "NOSECURITY"}, Dir.Path(), Options);
    EXPECT_EQ(First.ExitCode, 0) << First.Out << First.Err;
    Data.WritePackets(Dir, 1, Data.Packets);
    const char* const Configs[] = {"jam.cfg", "msg.cfg"};
    const char* const Reports[] = {"jam.txt", "msg.txt"};
    Dir.Write(Configs[0], Extra + Define(kAreas[0], "jam base/LIVE.JAM", Reports[0]));
    Dir.Write(Configs[1], Extra + Define(kAreas[1], "msg base/LIVE.MSG/", Reports[1]));

    Figures F;
    std::atomic<bool> Done{false};
    std::vector<rpt::Report> Seen[2];
    std::vector<std::thread> Scanners;
    for (int A = 0; A < 2 && Pace >= 0; ++A) {
      if (!Data.Has(A)) continue;
      Scanners.emplace_back([&, A] {
        const std::string Line = std::string("Generating statistic for [") + kAreas[A] + "]... ";
        while (!Done.load()) {
          const auto Begun = std::chrono::steady_clock::now();
          const e2e::RunResult R = e2e::RunW32(Dir, {Configs[A]}, Options);
          ++F.Runs[A];
          F.Longest[A] = std::max(F.Longest[A], Seconds(Begun));
          const size_t At = R.Out.find(Line);
          if (At == std::string::npos) {
            ADD_FAILURE() << R.Out;
            return;
          }
          if (R.Out.compare(At + Line.size(), 4, "done") == 0) {
            ++F.Reports[A];
            Seen[A].push_back(rpt::ParseReport(Dir.Read(Reports[A])));
          } else if (R.Out.compare(At + Line.size(), 6, "Unable") == 0) {
            ++F.Unable[A];
          }
          if (Pace > 0) std::this_thread::sleep_until(Begun + std::chrono::milliseconds(Pace));
        }
      });
    }
    const auto Start = std::chrono::steady_clock::now();
    e2e::RunOptions TossOptions = Options;
    TossOptions.TimeoutSeconds = 300;
    const e2e::RunResult T = e2e::Run("crashmail", {"SETTINGS", "crashmail.prefs", "TOSS", "NOSECURITY"},
                                      Dir.Path(), TossOptions);
    F.TossSeconds = Seconds(Start);
    Done = true;
    for (std::thread& S : Scanners) S.join();

    // The tosser: every packet tossed, nothing bad or dupe, every message stored once.
    EXPECT_EQ(T.ExitCode, 0) << T.Out << T.Err;
    EXPECT_NE(T.Out.find("Bad messages:      0   Duplicate messages:      0"), std::string::npos) << T.Out;
    EXPECT_EQ(T.Out.find("Timeout"), std::string::npos) << T.Out;
    for (const auto& E : fs::directory_iterator(Dir.PathOf("work/in")))
      ADD_FAILURE() << "left in the inbound: " << E.path().filename();
    EXPECT_FALSE(Dir.Exists("base/BAD")) << "CrashMail put messages into its bad area";
    const size_t N = Data.Msgs.size();
    for (int A = 0; A < 2; ++A) {
      if (!Data.Has(A)) continue;
      SCOPED_TRACE(kAreas[A]);
      const std::vector<std::string> Got =
          StoredSerials(A == 0 ? "J" + Dir.PathOf("base/LIVE.JAM") : "M" + Dir.PathOf("base/LIVE.MSG/"));
      std::vector<std::string> Want;
      for (size_t I = 0; I < N; ++I) Want.push_back(Toss::Serial(I, A));
      EXPECT_EQ(Got, Want);

      // JAM: each report is that of the first k messages, k never falling from
      // one run to the next. *.MSG: a file the tosser creates while the
      // directory is listed may be missed while a later one is found (a listing
      // is not one moment), so there every count lies between the run before
      // and the final report.
      const rpt::Report Final = Data.Expected(N, kAreas[A]);
      const rpt::Report* Before = nullptr;
      for (const rpt::Report& R : Seen[A]) {
        if (A == 0) {
          if (R.Messages < (Before ? Before->Messages : 0) || R.Messages > static_cast<long>(N)) {
            ADD_FAILURE() << "a report of " << R.Messages << " messages after one of " << Before->Messages;
            break;
          }
          if (R.Messages > 0) {
            const rpt::Report Prefix = Data.Expected(static_cast<size_t>(R.Messages), kAreas[A]);
            rpt::Report Report = R;
            Report.AvgDelivery = Prefix.AvgDelivery;  // JAM keeps the time of tossing: not worked out here
            rpt::ExpectSame(Report, Prefix);
          }
        } else {
          if (Before != nullptr) ExpectCountsWithin(*Before, R);
          ExpectCountsWithin(R, Final);
        }
        if (::testing::Test::HasFailure()) return F;
        Before = &R;
      }
    }
    const std::string How = Pace < 0 ? "quiet" : Pace == 0 ? "back to back" : "every " + std::to_string(Pace) + " ms";
    std::printf("[ live toss ] %d packets x %d messages, %s%s: %.2f s", Data.Packets - 1, Data.PerPacket, How.c_str(),
                Extra.empty() ? "" : (", " + Extra.substr(0, Extra.size() - 2)).c_str(), F.TossSeconds);
    for (int A = 0; A < 2 && Pace >= 0; ++A)
      if (Data.Has(A))
        std::printf("; %s %d runs, %d reports, %d unable, longest run %.2f s", A == 0 ? "JAM" : "*.MSG", F.Runs[A],
                    F.Reports[A], F.Unable[A], F.Longest[A]);
    std::printf("\n");
    return F;
  }

  Toss Data{EnvInt("NORVEL_LIVE_PACKETS", 11), EnvInt("NORVEL_LIVE_PER_PACKET", 1500),
            static_cast<unsigned>(EnvInt("NORVEL_LIVE_AREAS", 3) & 3)};
  e2e::RunOptions Options;
};

// Paced and back to back without waiting for a busy base (an area the tosser
// holds at that moment is reported unable to open), and back to back waiting for
// it: no run then misses an area.
TEST_F(CrashmailLive, TossBesideScansLosesNothingAndIsNotHeldUp) {
  const Figures Quiet = Run(-1);
  const Figures Paced = Run(100);
  const Figures Pressed = Run(0);
  const Figures Busy = Run(0, "waitlock 10\r\n");
  for (int A = 0; A < 2; ++A) {
    if (!Data.Has(A)) continue;
    EXPECT_GT(Paced.Runs[A], 0) << kAreas[A];
    EXPECT_GT(Pressed.Runs[A], 0) << kAreas[A];
    EXPECT_GT(Busy.Runs[A], 0) << kAreas[A];
  }
  EXPECT_EQ(Busy.Unable[0] + Busy.Unable[1], 0);
  // A lock CrashMail cannot take costs it a whole second. The runs beside it
  // share the processors with it, so the toss is allowed some slack beyond
  // twice its quiet time, less than two such seconds. Under a memory checker the
  // program runs many times slower; the times then say nothing about locking.
  if (!e2e::Wrapped()) {
    EXPECT_LE(Paced.TossSeconds, 2 * Quiet.TossSeconds + 1.5) << "quiet " << Quiet.TossSeconds << " s";
    for (const Figures* F : {&Pressed, &Busy})
      EXPECT_LE(F->TossSeconds, 4 * Quiet.TossSeconds + 3) << "quiet " << Quiet.TossSeconds << " s";
  }
}

}  // namespace
