// Whole runs with a summary across areas, the date fixed with faketime: the
// console, the summary file, and the summary of a configuration without areas.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/dates.h"
#include "tests/support/e2e.h"
#include "tests/support/msg_fixture.h"

namespace {

// Without a leak line rfind gives npos and substr then keeps the whole text, so the exact
// comparisons work with or without it.
std::string BeforeLeakLine(const std::string& out) { return out.substr(0, out.rfind("[Leak: ")); }

// A *.MSG message written at the date text's time by From; it arrived Hours
// later, or has an arrival stamp of 0 when Hours is negative.
void Put(const e2e::TempDir& dir, const std::string& file, const char* from, const char* date,
         int hours = -1) {
  msgfix::MsgHeader h;
  h.From = from;
  h.To = "All";
  h.Subject = "Hi";
  h.DateText = date;
  if (hours >= 0) {
    DateTimeRec w;
    ParseMsgDate(date, w);
    // The hours are added with no carry into the next day, so the sum must stay below 24. The
    // largest here is 12 + 10 = 22.
    h.DateArrived = msgfix::Stamp(w.Year, w.Month, w.Day, w.Hour + hours, w.Min, w.Sec);
  }
  dir.Write(file, msgfix::MsgFile(h, "Hello\r"));
}

// What each run here prints before its first area or summary line. The tests compare the whole
// console text, so a change in these lines fails all of them.
const char kHead[] =
    "Norvel/W32 v0.2.7.\r\n"
    "Loading configuration from \"Norvel.Cfg\"... \r\n"
    "\xC0\xC4 done.\r\n"
    "Unknown areafile type: \r\n";

// The clock stands at 1 March 2024, so lastmonth covers 1 to 29 February. The messages sit on both
// edges: 31 January 23:59:59 and 1 March 00:00:00 are left out, 1 February 00:00:00 and 29
// February 23:59 count. Each of the four areas ends another way: reported, empty, unreadable, or
// without a report file yet still in the summary.
TEST(SummaryRun, ThreeAreasOneEmptyOneNotRead) {
  E2E_REQUIRE_FAKETIME();
  e2e::TempDir dir;
  Put(dir, "fido/1.msg", "Bob", "31 Jan 24  23:59:59");  // before last month
  Put(dir, "fido/2.msg", "Bob", "01 Feb 24  00:00:00", 3);
  Put(dir, "fido/3.msg", "Ann", "29 Feb 24  23:59:00");
  Put(dir, "fido/4.msg", "Eve", "01 Mar 24  00:00:00");  // this month
  // bob and Bob count as two users, while Ann, who writes in both areas, counts once. Each area
  // has 2 users and the total is 3: Bob, Ann and bob.
  Put(dir, "general/1.msg", "bob", "10 Feb 24  12:00:00", 5);
  Put(dir, "general/2.msg", "Ann", "11 Feb 24  12:00:00", 10);
  Put(dir, "quiet/1.msg", "Kim", "10 Jan 24  12:00:00");
  dir.Write("Norvel.Cfg",
            "summary summary.txt\r\n"
            "period lastmonth\r\n"
            "define ru.fido\r\npath msg fido\r\nout fido.txt\r\nend\r\n"
            "define su.quiet\r\npath msg quiet\r\nout quiet.txt\r\nend\r\n"
            "define ru.broken\r\npath msg missing\r\nout broken.txt\r\nend\r\n"
            "define su.general\r\npath msg general\r\nend\r\n");  // no report file
  e2e::RunOptions options;
  options.Prefix = {"faketime", "2024-03-01 08:00:00"};
  const e2e::RunResult r = e2e::RunW32(dir, {}, options);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(BeforeLeakLine(r.Out), std::string(kHead) +
                                       "Generating statistic for [RU.FIDO]... done.\r\n"
                                       "Generating statistic for [SU.QUIET]... done.\r\n"
                                       "Generating statistic for [RU.BROKEN]... Unable to open message base.\r\n"
                                       "Generating statistic for [SU.GENERAL]... No report file defined.\r\n"
                                       "Writing summary... done.\r\n");
  const std::string s = dir.Read("summary.txt");
  EXPECT_TRUE(s.starts_with(" Statistics for all areas\r\n")) << s;
  // The four areas include the empty one and the unread one. Divisions drop the fraction: 4
  // messages over 28 days print 0 a day, and (5 + 10) / 2 prints 7.
  for (const char* line : {
           "  Period: 01.02.2024-29.02.2024\r\n  Areas: 4\r\n  Messages: 4\r\n  Users: 3\r\n"
           "  Days: 28\r\n  Messages per day: 0\r\n  Average delivering time (hours): 6\r\n",
           // Delivery: 3 hours (the other message has no arrival date); 5 and 10
           // hours, 7 on average; over all areas 18 / 3 (not an average of averages).
           "\r\n  1 RU.FIDO                              2      2       0     3 29.02.2024\r\n"
           "  2 SU.GENERAL                           2      2       2     7 11.02.2024\r\n",
           "\r\n    Total                                4      3       0     6 29.02.2024\r\n",
           "\r\n Areas without messages: 1\r\n    SU.QUIET\r\n",
           "\r\n Areas not read: 1\r\n    RU.BROKEN (unable to open message base)\r\n",
       })
    EXPECT_NE(s.find(line), std::string::npos) << line << "\n--- in ---\n" << s;
  EXPECT_TRUE(s.ends_with("\r\n\r\n// Norvel/W32 ver.0.2.7.\r\n"));
}

TEST(SummaryRun, NoAreasAndAFileThatCannotBeWritten) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  dir.Write("Norvel.Cfg", "summary summary.txt\r\n");
  const e2e::RunResult r = e2e::RunW32(dir, {});
  EXPECT_EQ(BeforeLeakLine(r.Out), std::string(kHead) + "Writing summary... done.\r\n");
  const std::string s = dir.Read("summary.txt");
  EXPECT_NE(s.find("  Period: -\r\n  Areas: 0\r\n  Messages: 0\r\n"), std::string::npos) << s;

  // An area with nothing but its name is skipped, and the summary's folder does not exist. The run
  // still goes on to the summary and reports that failure on the summary's own line.
  dir.Write("Norvel.Cfg", "summary no/such/dir/summary.txt\r\ndefine a\r\nend\r\n");
  const e2e::RunResult bad = e2e::RunW32(dir, {});
  EXPECT_EQ(BeforeLeakLine(bad.Out), std::string(kHead) +
                                         "Generating statistic for [A]... not defined. Skipped. \r\n"
                                         "Writing summary... Unable to create summary file.\r\n");
}

// The summary's page links to each area's page written in the run, from the
// summary page's folder; an area whose page could not be written is named only.
TEST(SummaryRun, PageLinksToTheAreasPagesWritten) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  Put(dir, "fido/1.msg", "Bob", "01 Feb 24  00:00:00");
  Put(dir, "general/1.msg", "Ann", "10 Feb 24  12:00:00");
  // Only www/areas is made. nodir stays missing, so the page of SU.GENERAL cannot be written,
  // which is the failure this test needs.
  dir.MakeDir("www/areas");
  dir.Write("Norvel.Cfg",
            "summaryhtml www/index.html\r\nsummaryjson www/summary.json\r\n"
            "define ru.fido\r\npath msg fido\r\ndaystostat -1\r\nhtml www/areas/ru.fido.html\r\nend\r\n"
            "define su.general\r\npath msg general\r\ndaystostat -1\r\nhtml nodir/su.general.html\r\nend\r\n");
  const e2e::RunResult r = e2e::RunW32(dir, {});
  EXPECT_EQ(BeforeLeakLine(r.Out), std::string(kHead) +
                                       "Generating statistic for [RU.FIDO]... done.\r\n"
                                       "Generating statistic for [SU.GENERAL]... done.\r\n"
                                       "Unable to create html file.\r\n");
  const std::string page = dir.Read("www/index.html");
  // The link starts from www, the folder of index.html, so www/areas/ru.fido.html becomes
  // areas/ru.fido.html.
  EXPECT_NE(page.find("<a href=\"areas/ru.fido.html\">RU.FIDO</a>"), std::string::npos) << page;
  EXPECT_NE(page.find("<td class=\"name\">SU.GENERAL</td>"), std::string::npos) << page;
  // The failed page does not take the area out of the JSON summary.
  EXPECT_NE(dir.Read("www/summary.json").find("\"area\": \"SU.GENERAL\""), std::string::npos);
  EXPECT_TRUE(dir.Exists("www/areas/ru.fido.html"));
}

// postsummary alone makes the post: the area has neither a report file nor a post line, and is
// still counted. The run uses the real clock, and daystostat -1 keeps the February 2024 message in
// the count however long ago that is.
TEST(SummaryRun, PostedIntoAnEcho) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  Put(dir, "base/1.msg", "Bob", "10 Feb 24  12:00:00");
  dir.MakeDir("inbound");
  dir.Write("Norvel.Cfg",
            "address 2:5020/999\r\npostdir inbound\r\npostsummary ru.stat\r\n"
            "define a\r\npath msg base\r\ndaystostat -1\r\nend\r\n");
  const e2e::RunResult r = e2e::RunW32(dir, {});
  EXPECT_EQ(BeforeLeakLine(r.Out), std::string(kHead) +
                                       "Generating statistic for [A]... No report file defined.\r\n"
                                       "Posting statistic into [RU.STAT]... done.\r\n");
  std::string packet;
  // The folder also holds the serial state, so the packet is picked by its extension. With none
  // found the text stays empty and the assertion below stops the test.
  for (const auto& e : std::filesystem::directory_iterator(dir.PathOf("inbound")))
    if (e.path().extension() == ".pkt") packet = dir.Read("inbound/" + e.path().filename().string());
  ASSERT_FALSE(packet.empty());
  // In the packet, lines end in CR alone, unlike the CR LF of the summary file, so the same
  // heading is searched for with another ending.
  for (const char* part : {"Statistics summary", "AREA:RU.STAT\r", " Statistics for all areas\r",
                           "  1 A                                    1      1       1     0 10.02.2024\r"})
    EXPECT_NE(packet.find(part), std::string::npos) << part;
}

}  // namespace
