// Posted statistics tossed by a real tosser: the program posts an area's report
// into the area itself (JAM) and into a *.MSG area, CrashMail II (Debian's
// crashmail) tosses the packets from the post directory (TOSSDIR ... NOSECURITY),
// and the program's own readers then find the posted messages: names, subject,
// kludges, and a body that is the report file, the parts joined. A second run posts
// again with new MSGIDs and the tosser keeps both (no dupe).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "msgbase/base_factory.h"
#include "msgbase/msg_base.h"
#include "support/streams.h"
#include "tests/support/e2e.h"
#include "tests/tools/pkt_writer.h"

namespace {

namespace fs = std::filesystem;

// The shell's command -v searches PATH and exits with 0 only when it finds the program, so any
// other status from std::system makes SetUp skip the test.
bool HaveCrashmail() { return std::system("command -v crashmail >/dev/null 2>&1") == 0; }

// The paths here are relative to the test's temporary directory. The area names and base paths
// have to agree with the define and post lines of kConfig and with the paths the test hands to
// ReadPosted.
std::string Prefs() {
  return "SYSOP \"Test Sysop\"\n"
         "LOGFILE \"crashmail.log\"\n"
         "LOGLEVEL 3\n"
         "DUPEFILE \"work/dupes\" 300000\n"
         "DUPEMODE BAD\n"
         "INBOUND \"work/in\"\n"
         "TEMPDIR \"work/tmp\"\n"
         "CREATEPKTDIR \"work/tmp\"\n"
         "PACKETDIR \"work/out\"\n"
         "STATSFILE \"work/stats\"\n"
         "DEFAULTZONE 2\n"
         "AKA 2:5020/999.0\n"
         "DOMAIN \"FidoNet\"\n"
         "NODE 2:5020/100.0 \"\" \"\"\n"
         "NETMAIL \"NETMAIL\" 2:5020/999.0 MSG \"base/NETMAIL\"\n"
         "AREA \"BAD\" 2:5020/999.0 MSG \"base/BAD\"\n"
         "AREA \"NORVEL.JAM\" 2:5020/999.0 JAM \"base/NORVEL.JAM\"\n"
         "EXPORT %2:5020/100.0\n"
         "AREA \"NORVEL.MSG\" 2:5020/999.0 MSG \"base/NORVEL.MSG\"\n"
         "EXPORT %2:5020/100.0\n";
}

// The area has no path line of its own, because the areafile line points to the same
// crashmail.prefs the tosser uses. The bare post targets the area itself and the second one
// NORVEL.MSG, in the order Post expects on the console. A postsize of 2048 is small enough to
// split the report, which CheckRun relies on, and the limits of 1000 lie far above the 25 writers
// and 11 subjects SetUp makes.
const char* kConfig =
    "areafile crashmail crashmail.prefs\r\n"
    "address 2:5020/999\r\n"
    "postdir work/post\r\n"
    "origin Norvel interop test\r\n"
    "postsize 2048\r\n"
    "define NORVEL.JAM\r\n"
    "  out jam.txt\r\n"
    "  daystostat -1\r\n"
    "  byfrom 1000\r\n  byto 1000\r\n  bysize 1000\r\n  bysubjects 1000\r\n  bydays\r\n  bytime\r\n"
    "  post\r\n"
    "  post norvel.msg\r\n"
    "  postfrom Norvel Robot\r\n"
    "  postto All Sysops\r\n"
    "  postsubject Weekly statistics of the area\r\n"
    "end\r\n";

// One posted message as the program's reader gives it back.
struct Posted {
  std::string To, Subject;
  // A name that occurs twice keeps its last value.
  std::map<std::string, std::string> Kludges;  // name -> value
  std::vector<std::string> KludgeOrder;        // the names in text order
  std::vector<std::string> Body;               // lines between the kludges and the tearline
  // Stays empty when the message has no tearline or nothing follows it.
  std::string Origin;
};

// The messages from "Norvel Robot" in base Path (with its type letter), in base order.
std::vector<Posted> ReadPosted(const std::string& Path) {
  std::vector<Posted> Out;
  std::unique_ptr<MsgBase> Base;
  // The function returns a value, so a fatal gtest assertion cannot be used here. The failure is
  // recorded and the empty result then stops CheckRun at its size check.
  if (!OpenMsgBase(Path, Base)) {
    ADD_FAILURE() << "cannot open " << Path;
    return Out;
  }
  for (Base->SeekFirst(0); Base->SeekFound(); Base->SeekNext()) {
    if (!Base->OpenMsg()) continue;
    // The JAM area also holds the 40 messages from SetUp, whose writers are named "Writer number
    // N". They are closed again before the loop moves on.
    if (Base->GetFrom() != "Norvel Robot") {
      Base->CloseMsg();
      continue;
    }
    Posted P;
    P.To = Base->GetTo();
    P.Subject = Base->GetSubj();
    std::vector<std::string> Lines;
    // The cap ends the loop even if the reader never reports the end of the text, so the test
    // fails instead of hanging.
    for (int N = 0; !Base->EndOfText() && N < 100000; ++N) Lines.push_back(Base->GetString());
    Base->CloseMsg();
    for (const std::string& L : Lines) {
      const size_t Colon = L.find(": ");
      // In "\x01MSGID: 2:5020/999 ..." the colon is at 6, so the name is the 5 characters from 1
      // and the value starts at 8. A kludge without ": " is not recorded here, but is still kept
      // out of the body below.
      if (!L.empty() && L[0] == '\x01' && Colon != std::string::npos) {
        P.Kludges[L.substr(1, Colon - 1)] = L.substr(Colon + 2);
        P.KludgeOrder.push_back(L.substr(1, Colon - 1));
      }
    }
    // The body: every line that is no kludge, up to the tearline.
    const auto Tear = std::find(Lines.rbegin(), Lines.rend(), "---");
    // The search runs backwards, so a "---" line inside the report does not end the body early.
    // With 10 lines and the last "---" at index 7, rend - Tear is 8 and End is 7. Without a
    // tearline End is the line count, and the origin test below is false.
    const size_t End = Tear == Lines.rend() ? Lines.size() : static_cast<size_t>(Lines.rend() - Tear) - 1;
    for (size_t I = 0; I < End; ++I)
      if (Lines[I].empty() || Lines[I][0] != '\x01') P.Body.push_back(Lines[I]);
    if (End + 1 < Lines.size()) P.Origin = Lines[End + 1];
    Out.push_back(std::move(P));
  }
  CloseMsgBase(Base);
  return Out;
}

// Splits at CRLF and keeps empty lines: "a\r\n\r\nb" gives "a", "" and "b". A final CRLF adds no
// empty line, and a last line without one is still returned.
std::vector<std::string> ReportLines(const std::string& Report) {
  std::vector<std::string> Out;
  size_t Pos = 0;
  while (Pos < Report.size()) {
    const size_t End = Report.find("\r\n", Pos);
    if (End == std::string::npos) {
      Out.push_back(Report.substr(Pos));
      break;
    }
    Out.push_back(Report.substr(Pos, End - Pos));
    Pos = End + 2;
  }
  return Out;
}

class PostToss : public ::testing::Test {
 protected:
  void SetUp() override {
    E2E_REQUIRE_CHILD_PROCESS();
    if (!HaveCrashmail())
      GTEST_SKIP() << "crashmail (CrashMail II) is not installed: posted packets cannot be tossed here "
                      "(scripts/test installs it when it runs as root)";
    RegisterStreamFactories();
    // In POSIX notation the offset counts westward, so MSK-3 is three hours ahead of UTC. CheckRun
    // expects this as TZUTC 0300.
    Options.Env = {{"TZ", "MSK-3"}};
    Dir.Write("crashmail.prefs", Prefs());
    for (const char* D : {"work/in", "work/out", "work/tmp", "work/post", "base"}) Dir.MakeDir(D);
    // Something to report: messages of many writers from the uplink.
    pkt::PacketWriter W({{2, 5020, 100, 0}, {2, 5020, 999, 0}, pkt::FromUnixSeconds(std::time(nullptr)), ""});
    // The different moduli spread the messages over 25 writers, 11 subjects and 5 nodes, and the
    // steps of 7 hours reach back 273 hours, a little over 11 days.
    for (int I = 0; I < 40; ++I) {
      pkt::EchoMessage M;
      M.Area = "NORVEL.JAM";
      M.From = "Writer number " + std::to_string(I % 25);
      M.To = I % 3 ? "All" : "Sysop " + std::to_string(I % 7);
      M.Subject = "Subject " + std::to_string(I % 11);
      M.Written = pkt::FromUnixSeconds(std::time(nullptr) - I * 3600L * 7);
      M.DateText = pkt::FtsDateText(M.Written);
      M.Orig = {2, 5020, 100 + I % 5, 0};
      M.Dest = {2, 5020, 999, 0};
      char Serial[16];
      // Each message needs its own serial, message 10 getting 4b00000a, or the tosser could count
      // duplicates and the check for 40 imports would fail.
      std::snprintf(Serial, sizeof Serial, "%08x", 0x4b000000u + static_cast<unsigned>(I));
      M.Kludges = {std::string("MSGID: 2:5020/") + std::to_string(100 + I % 5) + " " + Serial};
      M.Body = {"Hello!", "> quoted", "text"};
      M.Tear = "--- test";
      M.Origin = " * Origin: o (2:5020/" + std::to_string(100 + I % 5) + ")";
      M.SeenBy = {"5020/100 5020/999"};
      M.Path = {"5020/100"};
      W.Add(M);
    }
    Dir.Write("work/in/4b000001.pkt", W.Bytes());
    // This toss has to come before the first Post, since it fills the area that the report is made
    // from.
    Toss({"TOSSFILE", "work/in/4b000001.pkt"}, 40);
    Dir.Write("Norvel.Cfg", kConfig);
  }

  // Tosses with CrashMail; Expected < 0: some messages, however many.
  void Toss(std::vector<std::string> What, int Expected) {
    std::vector<std::string> Args = {"SETTINGS", "crashmail.prefs"};
    Args.insert(Args.end(), What.begin(), What.end());
    Args.push_back("NOSECURITY");
    const e2e::RunResult R = e2e::Run("crashmail", Args, Dir.Path(), Options);
    EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
    // The -1 remains when the summary line is missing, which fails both checks below instead of
    // passing unnoticed.
    int N = -1;
    const size_t At = R.Out.find("Imported messages:");
    if (At != std::string::npos) std::sscanf(R.Out.c_str() + At, "Imported messages: %d", &N);
    if (Expected >= 0) {
      EXPECT_EQ(N, Expected) << R.Out;
    } else {
      EXPECT_GT(N, 0) << R.Out;
    }
    EXPECT_NE(R.Out.find("Bad messages:      0   Duplicate messages:      0"), std::string::npos) << R.Out;
    EXPECT_FALSE(Dir.Exists("base/BAD")) << "CrashMail put messages into its bad area";
  }

  // Runs the program and returns the report it wrote.
  std::string Post() {
    const e2e::RunResult R = e2e::RunW32(Dir, {"Norvel.Cfg"}, Options);
    EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
    // One unbroken string checks the order of the three steps and that nothing is printed between
    // them.
    EXPECT_NE(R.Out.find("Generating statistic for [NORVEL.JAM]... done.\r\n"
                         "Posting statistic into [NORVEL.JAM]... done.\r\n"
                         "Posting statistic into [NORVEL.MSG]... done.\r\n"),
              std::string::npos)
        << R.Out;
    size_t Packets = 0;
    for (const auto& E : fs::directory_iterator(Dir.PathOf("work/post"))) {
      const std::string Name = E.path().filename().string();
      EXPECT_TRUE(Name == "norvel.seq" || (Name.size() == 12 && Name.substr(8) == ".pkt")) << Name;
      Packets += Name != "norvel.seq";
    }
    // One packet for each target area, however many parts it holds. The second Post expects two
    // again, so the toss in between must have removed the first pair; only norvel.seq may stay.
    EXPECT_EQ(Packets, 2u);
    return Dir.Read("jam.txt");
  }

  // Checks the posts of one run (Messages, in toss order) against its report.
  void CheckRun(const std::vector<Posted>& Messages, const std::string& Report,
                std::set<std::string>& MsgIds) {
    // Leaves only CheckRun, not the test that called it.
    ASSERT_GE(Messages.size(), 2u) << "a report of this size takes more than one part";
    std::vector<std::string> Joined;
    for (size_t I = 0; I < Messages.size(); ++I) {
      const Posted& P = Messages[I];
      SCOPED_TRACE("part " + std::to_string(I + 1));
      EXPECT_EQ(P.To, "All Sysops");
      // The total is the number of messages found, so with three of them the subjects must end in
      // [1/3], [2/3] and [3/3]; a lost or extra part fails here.
      EXPECT_EQ(P.Subject, "Weekly statistics of the area [" + std::to_string(I + 1) + "/" +
                               std::to_string(Messages.size()) + "]");
      const std::string MsgId = P.Kludges.count("MSGID") ? P.Kludges.at("MSGID") : "";
      EXPECT_EQ(MsgId.rfind("2:5020/999 ", 0), 0u) << MsgId;
      // The address and its space take 11 characters, the serial 8.
      EXPECT_EQ(MsgId.size(), 19u) << MsgId;
      // The caller passes the same set for both runs of a base, so an MSGID repeated from the
      // first run fails too.
      EXPECT_TRUE(MsgIds.insert(MsgId).second) << "MSGID given twice: " << MsgId;
      EXPECT_EQ(P.Kludges.count("PID") ? P.Kludges.at("PID") : "", "Norvel/W32 0.2.7");
      EXPECT_EQ(P.Kludges.count("TZUTC") ? P.Kludges.at("TZUTC") : "", "0300");
      EXPECT_EQ(P.Kludges.count("CHRS") ? P.Kludges.at("CHRS") : "", "CP866 2");
      EXPECT_EQ(P.Origin, " * Origin: Norvel interop test (2:5020/999)");
      Joined.insert(Joined.end(), P.Body.begin(), P.Body.end());
    }
    const std::vector<std::string> Want = ReportLines(Report);
    EXPECT_EQ(Joined.size(), Want.size());
    // Only the common length is compared, as the size check above does not stop the function, and
    // the first difference ends the loop because one shifted line would make all later ones
    // differ.
    for (size_t I = 0; I < Joined.size() && I < Want.size(); ++I)
      if (Joined[I] != Want[I]) {
        ADD_FAILURE() << "line " << I + 1 << " posted as \"" << Joined[I] << "\", reported as \"" << Want[I] << "\"";
        break;
      }
  }

  e2e::TempDir Dir;
  e2e::RunOptions Options;
};

TEST_F(PostToss, TheTosserStoresThePostsAndKeepsASecondRun) {
  const std::string First = Post();
  Toss({"TOSSDIR", "work/post"}, -1);  // the parts are counted below, in the bases
  std::vector<Posted> Jam = ReadPosted("J" + Dir.PathOf("base/NORVEL.JAM"));
  std::vector<Posted> Msg = ReadPosted("F" + Dir.PathOf("base/NORVEL.MSG"));
  // The bases keep the first run's posts, so this count marks where the second run's begin.
  const size_t Parts = Jam.size();
  std::set<std::string> JamIds, MsgIds;
  CheckRun(Jam, First, JamIds);
  CheckRun(Msg, First, MsgIds);

  const std::string Second = Post();
  Toss({"TOSSDIR", "work/post"}, -1);
  Jam = ReadPosted("J" + Dir.PathOf("base/NORVEL.JAM"));
  Msg = ReadPosted("F" + Dir.PathOf("base/NORVEL.MSG"));
  ASSERT_GT(Jam.size(), Parts);
  // Together with the line above, this guarantees that Parts lies within both vectors before they
  // are sliced.
  ASSERT_EQ(Msg.size(), Jam.size());
  CheckRun(std::vector<Posted>(Jam.begin() + static_cast<long>(Parts), Jam.end()), Second, JamIds);
  CheckRun(std::vector<Posted>(Msg.begin() + static_cast<long>(Parts), Msg.end()), Second, MsgIds);
}

}  // namespace
