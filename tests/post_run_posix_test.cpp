// Posting from a run of the program: the console line of each post, what a post
// that cannot be made leaves (nothing), and that the report and the data file are
// the same with or without posting.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "tests/support/e2e.h"
#include "tests/support/msg_fixture.h"

namespace {

namespace fs = std::filesystem;

// A directory that cannot be opened gives an empty list, since the error code form of the iterator
// does not throw there. The names are sorted because a directory is read in no fixed order.
std::vector<std::string> Names(const std::string& Dir) {
  std::vector<std::string> Out;
  std::error_code Ec;
  for (const auto& E : fs::directory_iterator(Dir, Ec)) Out.push_back(E.path().filename().string());
  std::sort(Out.begin(), Out.end());
  return Out;
}

// Three messages dated 1, 2 and 3 February 2024, each from a writer of its own. I % 2 gives the
// subjects 1, 0, 1, so two messages share a subject and a table by subject has something to add
// up.
void WriteBase(const e2e::TempDir& Dir) {
  for (int I = 1; I <= 3; ++I) {
    msgfix::MsgHeader H;
    H.From = "Writer " + std::to_string(I);
    H.To = "All";
    H.Subject = "Subject " + std::to_string(I % 2);
    H.DateText = "0" + std::to_string(I) + " Feb 24  10:00:00";
    H.DateWritten = H.DateArrived = msgfix::Stamp(2024, 2, I, 10, 0, 0);
    Dir.Write("base/" + std::to_string(I) + ".MSG",
              msgfix::MsgFile(H, std::string("\x01MSGID: 2:5020/1 1234567") + std::to_string(I) +
                                     "\rHello\r--- x\r * Origin: o (2:5020/1)\r" + '\0'));
  }
}

// The area is left open: a test adds its own lines and the closing end. Global lines such as
// address go in front, before the define.
const char* kArea =
    "datafile norvel.dat\r\n"
    "define NORVEL.TEST\r\n"
    "  path msg base\r\n"
    "  out out/report.txt\r\n"
    "  daystostat -1\r\n"
    "  usedatafile\r\n"
    "  byfrom 10\r\n"
    "  bysubjects 10\r\n"
    "  bydays\r\n";

struct Outputs {
  std::string Console, Report, Data;
};

Outputs RunNorvel(const e2e::TempDir& Dir, const std::string& Cfg, const e2e::RunOptions& Options = {}) {
  Dir.Write("Norvel.Cfg", Cfg);
  // Files of an earlier run go first. Otherwise an old report could pass for this run's, and under
  // usedatafile the old data file could feed into the new figures.
  Dir.Remove("out/report.txt");
  Dir.Remove("norvel.dat");
  const e2e::RunResult R = e2e::RunW32(Dir, {"Norvel.Cfg"}, Options);
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function cannot
  // do.
  EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
  Outputs O;
  O.Console = R.Out;
  if (Dir.Exists("out/report.txt")) O.Report = Dir.Read("out/report.txt");
  if (Dir.Exists("norvel.dat")) O.Data = Dir.Read("norvel.dat");
  return O;
}

// One run without posting gives the baseline. Each case then runs the same base and area with two
// post lines added, and its report and data file must equal the baseline byte for byte, whether
// its posts succeed or fail.
TEST(PostRun, EachPostHasItsLineAndAFailedOneChangesNothingElse) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir Dir;
  WriteBase(Dir);
  Dir.MakeDir("out");
  Dir.MakeDir("inbound");
  const Outputs Plain = RunNorvel(Dir, std::string(kArea) + "end\r\n");
  ASSERT_FALSE(Plain.Report.empty());
  ASSERT_FALSE(Plain.Data.empty());
  const std::string Generated = "Generating statistic for [NORVEL.TEST]... done.\r\n";
  ASSERT_NE(Plain.Console.find(Generated), std::string::npos) << Plain.Console;

  const struct {
    const char* Name;
    std::string Global;
    std::string Line;      // the post lines' console output after the area's line
    std::string ConfigError;
    size_t Packets;
  } Cases[] = {
      {"posted", "address 2:5020/999\r\npostdir inbound\r\n",
       "Posting statistic into [NORVEL.TEST]... done.\r\nPosting statistic into [NORVEL.STAT]... done.\r\n",
       "", 2},
      {"no address", "postdir inbound\r\n",
       "Posting statistic into [NORVEL.TEST]... No address or postdir defined.\r\n"
       "Posting statistic into [NORVEL.STAT]... No address or postdir defined.\r\n",
       "", 0},
      {"no postdir", "address 2:5020/999.3\r\n",
       "Posting statistic into [NORVEL.TEST]... No address or postdir defined.\r\n"
       "Posting statistic into [NORVEL.STAT]... No address or postdir defined.\r\n",
       "", 0},
      {"bad address", "address 2:5020\r\npostdir inbound\r\n",
       "Posting statistic into [NORVEL.TEST]... No address or postdir defined.\r\n"
       "Posting statistic into [NORVEL.STAT]... No address or postdir defined.\r\n",
       "Bad value for keyword \"address\" at line: 1.", 0},
      {"postdir missing", "address 2:5020/999\r\npostdir missing\r\n",
       "Posting statistic into [NORVEL.TEST]... Unable to write packet.\r\n"
       "Posting statistic into [NORVEL.STAT]... Unable to write packet.\r\n",
       "", 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // inbound is emptied, the serial state included, so that the packets counted below come from
    // this case alone. Names returns a list of its own, so removing files does not disturb the
    // loop.
    for (const std::string& N : Names(Dir.PathOf("inbound"))) Dir.Remove("inbound/" + N);
    const Outputs O = RunNorvel(Dir, C.Global + kArea + "  post\r\n  post norvel.stat\r\nend\r\n");
    EXPECT_NE(O.Console.find(Generated + C.Line), std::string::npos) << O.Console;
    if (!C.ConfigError.empty()) {
      EXPECT_NE(O.Console.find(C.ConfigError), std::string::npos) << O.Console;
    }
    EXPECT_EQ(O.Report, Plain.Report);
    EXPECT_EQ(O.Data, Plain.Data);
    const auto Files = Names(Dir.PathOf("inbound"));
    size_t Packets = 0;
    for (const std::string& N : Files) {
      // Eight characters and .pkt make 12. The length is tested first because substr(8) throws on
      // a name shorter than 8.
      Packets += N.size() == 12 && N.substr(8) == ".pkt";
      EXPECT_TRUE(N == "norvel.seq" || N.substr(8) == ".pkt") << N;
    }
    EXPECT_EQ(Packets, C.Packets);
    EXPECT_FALSE(Dir.Exists("missing"));
  }
}

// The posted report is the report file's text, in its character set.
TEST(PostRun, AReportInUtf8IsPostedAsUtf8) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir Dir;
  WriteBase(Dir);
  Dir.MakeDir("out");
  Dir.MakeDir("inbound");
  const Outputs O = RunNorvel(Dir, std::string("address 2:5020/999\r\npostdir inbound\r\n") + kArea +
                                       "  reportcharset utf-8\r\n  post\r\nend\r\n");
  ASSERT_NE(O.Console.find("Posting statistic into [NORVEL.TEST]... done.\r\n"), std::string::npos) << O.Console;
  std::string Packet;
  for (const std::string& N : Names(Dir.PathOf("inbound")))
    if (N != "norvel.seq") Packet = Dir.Read("inbound/" + N);
  // The literal is split after \x01 because C is a hex digit and would otherwise be read as part
  // of the escape.
  EXPECT_NE(Packet.find("\x01" "CHRS: UTF-8 4\r"), std::string::npos);
  // The box drawing of the report, as UTF-8 (U+2550, double horizontal).
  EXPECT_NE(O.Report.find("\xE2\x95\x90"), std::string::npos);
  EXPECT_NE(Packet.find("\xE2\x95\x90"), std::string::npos);
}

// A postdir the program may not write into: run as an unprivileged user (root
// writes anywhere).
TEST(PostRun, APostdirThatCannotBeWrittenGetsNothing) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir Dir;
  WriteBase(Dir);
  Dir.MakeDir("out");
  Dir.MakeDir("inbound");
  const auto Open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(Dir.Path(), Open);
  fs::permissions(Dir.PathOf("inbound"), Open);
  // out is writable for everyone, so the report can be written and the refused post is the one
  // failure.
  fs::permissions(Dir.PathOf("out"), fs::perms::all);
  e2e::RunOptions Options;
  // User and group 65534 fall under the permission bits for others: they may list inbound and
  // enter it, but not create a file there.
  if (::geteuid() == 0) Options.Prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  Dir.Write("Norvel.Cfg", "address 2:5020/999\r\npostdir inbound\r\ndefine NORVEL.TEST\r\n  path msg base\r\n"
                          "  out out/report.txt\r\n  daystostat -1\r\n  post\r\nend\r\n");
  // RunNorvel is not used here, as it counts a nonzero exit code as a failure; under setpriv such
  // a code leads to a skip instead.
  const e2e::RunResult R = e2e::RunW32(Dir, {"Norvel.Cfg"}, Options);
  if (R.ExitCode != 0 && !Options.Prefix.empty())
    GTEST_SKIP() << "could not run the program as an unprivileged user: " << R.Out << R.Err;
  EXPECT_NE(R.Out.find("Generating statistic for [NORVEL.TEST]... done.\r\n"
                       "Posting statistic into [NORVEL.TEST]... Unable to write packet.\r\n"),
            std::string::npos)
      << R.Out;
  EXPECT_TRUE(Names(Dir.PathOf("inbound")).empty());
  EXPECT_TRUE(Dir.Exists("out/report.txt"));
}

}  // namespace
