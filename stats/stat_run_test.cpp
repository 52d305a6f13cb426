// Whole runs of the built programs on small *.MSG areas: console, report files and
// the data file, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/clock.h"
#include "support/dates.h"
#include "tests/support/e2e.h"
#include "tests/support/expected_file.h"
#include "tests/support/msg_fixture.h"

namespace {

// Everything the program printed before its leak line.
std::string BeforeLeakLine(const std::string& out) { return out.substr(0, out.rfind("[Leak: ")); }

const char kBanner[] =
    "Norvel/W32 v0.2.7.\r\n"
    "Loading configuration from \"Norvel.Cfg\"... \r\n"
    "\xC0\xC4 done.\r\n"
    "Unknown areafile type: \r\n";

TEST(StatRun, FixedDateWindowAndDataFile) {
  // With the clock set to 1 March 2024, daystostat 30 picks the same messages on every run: 30
  // days back is 31 January, as February has 29 days that year.
  E2E_REQUIRE_FAKETIME();
  e2e::TempDir dir;
  std::filesystem::copy(expected::DataPath("msg/hpt/test.one"), dir.PathOf("test.one"));
  dir.Write("Norvel.Cfg",
            "datafile norvel.dat\r\n"
            "define test.one\r\n"
            "path msg test.one\r\n"
            "out report.txt\r\n"
            "usedatafile\r\n"
            "daystostat 30\r\n"
            "byfrom 5\r\nbyto 3\r\nbysize 4\r\nbysubjects 5\r\nbydays\r\nbytime\r\n"
            "end\r\n");
  e2e::RunOptions options;
  options.Prefix = {"faketime", "2024-03-01 18:00:00"};
  const e2e::RunResult r = e2e::RunW32(dir, {}, options);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(BeforeLeakLine(r.Out),
            std::string(kBanner) + "Generating statistic for [TEST.ONE]... done.\r\n");
  expected::ExpectMatches("stats/hpt-test-one-30days.report", dir.Read("report.txt"));
  // Count field 0, then TEST.ONE with the base's highest number, 29.
  EXPECT_EQ(dir.Read("norvel.dat"), std::string("\0\0\0\0\x08TEST.ONE\x1D\x00", 15));

  // The OS/2 program signs its report with its own platform word.
  const e2e::RunResult os2 = e2e::RunOs2(dir, {"Norvel.Cfg"}, options);
  EXPECT_EQ(os2.ExitCode, 0);
  // norvel.dat from the first run is still in the directory, with 29 stored, so this report can
  // hold other figures than the first; only its end is compared.
  const std::string report = dir.Read("report.txt");
  EXPECT_TRUE(report.ends_with("\r\n\r\n// Norvel/OS2 ver.0.2.7.\r\n"));
}

// Date text of the day `back` days before today, at noon.
std::string DaysAgo(int back, uint32_t& stamp) {
  const platform::LocalTime now = ClockNow();
  DateTimeRec d;
  d.Day = static_cast<uint16_t>(now.Day);
  d.Month = static_cast<uint16_t>(now.Month);
  d.Year = static_cast<uint16_t>(now.Year);
  uint16_t y, m, day;
  // Going through day numbers carries the step across months and years: one day back from 1 March
  // 2024 is 29 February. A negative back gives a later day, so -3 from 1 March is 4 March.
  JulianToDate(DateToJulian(d) - back, y, m, day);
  d.Year = y;
  d.Month = m;
  d.Day = day;
  d.Hour = 12;
  stamp = msgfix::Stamp(y, m, day, 14, 0, 0);  // arrived two hours later
  return FormatMsgDate(d);
}

TEST(StatRun, WindowsRelativeToToday) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  const int back[] = {0, 1, 2, -3};  // today, yesterday, two days ago, in three days
  for (int i = 0; i < 4; ++i) {
    msgfix::MsgHeader h;
    h.From = "Writer " + std::to_string(i);
    h.To = "All";
    h.Subject = "Day " + std::to_string(back[i]);
    // One call gives both dates of the message: the text returned is noon of the day, and
    // DateArrived is filled through the reference with 14:00.
    h.DateText = DaysAgo(back[i], h.DateArrived);
    dir.Write("base/" + std::to_string(i + 1) + ".msg", msgfix::MsgFile(h, "Hello\r> quoted\r"));
  }
  std::string cfg;
  // Three windows on the same four messages, each in an area with its own report; -1 sets no
  // limit.
  for (const char* days : {"0", "1", "-1"})
    cfg += std::string("define days") + days + "\r\npath msg base\r\nout days" + days +
           ".txt\r\ndaystostat " + days + "\r\nend\r\n";
  // Three areas that give no report: one has no out line, one no path, and one a path that is not
  // there. The run still goes through them and exits with 0.
  cfg += "define noout\r\npath msg base\r\nend\r\n";
  cfg += "define nobase\r\nout nobase.txt\r\nend\r\n";
  cfg += "define missing\r\npath msg missing\r\nout missing.txt\r\nend\r\n";
  dir.Write("Norvel.Cfg", cfg);
  uint32_t unused = 0;
  const std::string before = DaysAgo(0, unused);
  const e2e::RunResult r = e2e::RunW32(dir, {});
  // If midnight passes during the run, the program's today is no longer the day the messages were
  // dated from, and the counts below would not hold.
  if (DaysAgo(0, unused) != before) GTEST_SKIP() << "the date changed during the run";
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(BeforeLeakLine(r.Out),
            std::string(kBanner) +
                "Generating statistic for [DAYS0]... done.\r\n"
                "Generating statistic for [DAYS1]... done.\r\n"
                "Generating statistic for [DAYS-1]... done.\r\n"
                "Generating statistic for [NOOUT]... No report file defined.\r\n"
                "Generating statistic for [NOBASE]... not defined. Skipped. \r\n"
                "Generating statistic for [MISSING]... Unable to open message base.\r\n");
  // Today and the message in the future; then yesterday too; then all four.
  EXPECT_NE(dir.Read("days0.txt").find("  Messgaes: 2\r\n  Users: 2\r\n  Days: 3\r\n"),
            std::string::npos);
  // Days is the distance from the first date to the last, not the number of days with messages:
  // from yesterday to three days ahead is 1 + 3 = 4.
  EXPECT_NE(dir.Read("days1.txt").find("  Messgaes: 3\r\n  Users: 3\r\n  Days: 4\r\n"),
            std::string::npos);
  // Here 2 + 3 = 5 days; 4 messages over 5 days is 0 in whole numbers, and noon to 14:00 is the
  // delivery time of 2 hours.
  EXPECT_NE(dir.Read("days-1.txt")
                .find("  Messgaes: 4\r\n  Users: 4\r\n  Days: 5\r\n  "
                      "Messsages per day: 0\r\n  Average delivering time "
                      "(hours): 2\r\n"),
            std::string::npos);
  EXPECT_FALSE(dir.Exists("nobase.txt"));
  EXPECT_FALSE(dir.Exists("missing.txt"));
  EXPECT_FALSE(dir.Exists("norvel.dat"));
}

}  // namespace
