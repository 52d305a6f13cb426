// End to end: the Squish bases written by hpt, reported whole, give the figures
// of an independent dump of those bases: summary, top lists, days and hours.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "tests/support/e2e.h"
#include "tests/tools/report_reader.h"

namespace {

// The trailing slash matters, because file names are appended to this text directly.
const std::string kHpt = std::string(NORVEL_TEST_DATA) + "/squish/hpt/";

// Binary mode keeps every CR and LF as stored. A file that cannot be opened yields an empty
// string, so a missing dump shows up only at the check of the number of bases.
std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// "YYYY-MM-DD HH:MM:SS"
pkt::DateTime ParseDate(const std::string& S) {
  pkt::DateTime D;
  std::sscanf(S.c_str(), "%d-%d-%d %d:%d:%d", &D.Year, &D.Month, &D.Day, &D.Hour, &D.Minute, &D.Second);
  return D;
}

// Per base, the messages of the dump in index order.
std::map<std::string, std::vector<rpt::Message>> LoadDump() {
  std::map<std::string, std::vector<rpt::Message>> Out;
  std::istringstream In(ReadFile(kHpt + "expected.tsv"));
  std::string Line;
  while (std::getline(In, Line)) {
    // Empty lines and lines starting with '#' carry no message.
    if (Line.empty() || Line[0] == '#') continue;
    std::vector<std::string> F(1);
    for (char C : Line) {
      if (C == '\t')
        F.emplace_back();
      else
        F.back() += C;
    }
    // Two tabs in a row give an empty field, so empty names keep their column. A line without
    // exactly 11 fields is skipped.
    if (F.size() != 11) continue;
    Out[F[0]].push_back({F[3], F[4], F[5], ParseDate(F[6]), ParseDate(F[7])});
  }
  return Out;
}

TEST(HptSquishReport, DaysHoursAndSummaryAsDumped) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir Dir;
  const auto Dump = LoadDump();
  // Without this check an empty dump would let both loops below run zero times and the test pass.
  ASSERT_EQ(Dump.size(), 3u);
  std::string Cfg;
  for (const auto& [Base, Msgs] : Dump) {
    for (const char* Ext : {".sqd", ".sqi"}) Dir.Write(Base + Ext, ReadFile(kHpt + Base + Ext));
    // One configuration defines all the bases, so a single run has to write one report for each of
    // them.
    Cfg += "define " + Base + "\r\npath squish " + Base + "\r\nout " + Base +
           ".txt\r\ndaystostat -1\r\nbyfrom 500\r\nbyto 500\r\nbysubjects 500\r\nbydays\r\nbytime\r\nend\r\n";
  }
  Dir.Write("Norvel.Cfg", Cfg);
  const e2e::RunResult R = e2e::RunW32(Dir, {"Norvel.Cfg"});
  ASSERT_EQ(R.ExitCode, 0) << R.Out << R.Err;

  for (const auto& [Base, Msgs] : Dump) {
    SCOPED_TRACE(Base);
    ASSERT_TRUE(Dir.Exists(Base + ".txt")) << R.Out;
    rpt::ExpectSame(rpt::ParseReport(Dir.Read(Base + ".txt")), rpt::Expect(Msgs));
  }
}

}  // namespace
