// The scan and the report together, on *.MSG bases written by a real tosser (hpt),
// compared byte for byte with reports worked out by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "stats/area_report.h"
#include "stats/area_scan.h"
#include "stats/report_text.h"
#include "support/clock.h"
#include "support/console.h"
#include "support/streams.h"
#include "tests/support/e2e.h"
#include "tests/support/expected_file.h"

namespace {

class ScanReport : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterStreamFactories();  // the bases open their files through them
    // A copy, so that nothing the scan does can touch the fixture.
    std::filesystem::copy(expected::DataPath("msg/hpt/test.one"), dir.PathOf("test.one"));
    SetFixedClock(platform::LocalTime{2024, 3, 1, 18, 0, 0, 0});
  }
  void TearDown() override { SetFixedClock(std::nullopt); }

  // Scans and reports the area; returns the console text.
  std::string Run(AreaDef& area) {
    area.BasePath = "F" + dir.PathOf("test.one");
    area.OutFile = dir.PathOf("report.txt");
    ConsoleCapture con;
    ReportArea(area, data);
    return con.Text();
  }

  e2e::TempDir dir;
  DataList data;
};

TEST_F(ScanReport, WholeBase) {
  AreaDef area("test.one");
  area.DaysToStat = -1;
  area.ByFrom = area.ByTo = area.BySize = 20;
  area.BySubjects = 30;
  area.ByDays = area.ByTime = true;
  EXPECT_EQ(Run(area), "done.\r\n");
  expected::ExpectMatches("stats/hpt-test-one-all.report", dir.Read("report.txt"));
  EXPECT_FALSE(dir.Exists("report.txt.tmp"));
  EXPECT_TRUE(data.empty());
}

TEST_F(ScanReport, ThirtyDaysWithTheDataFile) {
  AreaDef area("TEST.ONE");
  area.DaysToStat = 30;
  area.ByFrom = 5;
  area.ByTo = 3;
  area.BySize = 4;
  area.BySubjects = 5;
  area.ByDays = area.ByTime = true;
  area.UseDataFile = true;
  EXPECT_EQ(Run(area), "done.\r\n");
  expected::ExpectMatches("stats/hpt-test-one-30days.report", dir.Read("report.txt"));
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0]->Tag, "TEST.ONE");
  EXPECT_EQ(data[0]->LastMsgNum, 29);

  // The next run starts at message 29 itself, the only one left to count.
  AreaDef again("TEST.ONE");
  again.DaysToStat = -1;
  again.UseDataFile = true;
  EXPECT_EQ(Run(again), "done.\r\n");
  EXPECT_EQ(again.MsgCount, 1);
  EXPECT_EQ(again.FirstDate, "00.00.2000");  // its date text is in no known form
}

TEST_F(ScanReport, ArrivalStampsOfZeroTakeNoPartInTheDelivery) {
  // CrashMail leaves both stamps of its *.MSG files at 0.
  std::filesystem::copy(expected::DataPath("msg/crashmail/LOCAL.CHAT"), dir.PathOf("cm"));
  AreaDef area("LOCAL.CHAT");
  area.DaysToStat = -1;
  area.BasePath = "F" + dir.PathOf("cm");
  ConsoleCapture con;
  EchoStats stats;
  ASSERT_TRUE(ScanArea(area, stats, data));
  EXPECT_EQ(area.MsgCount, 14);
  EXPECT_EQ(area.AvgDelivery, 0);
  EXPECT_EQ(area.FirstDate, "31.12.2023");
  EXPECT_EQ(area.LastDate, "01.03.2024");
}

TEST_F(ScanReport, ReportFileMissingOrNotWritable) {
  AreaDef area("test.one");
  area.DaysToStat = -1;
  area.ByFrom = 3;
  area.BasePath = "F" + dir.PathOf("test.one");
  ConsoleCapture con;
  const std::optional<ReportModel> model = ReportArea(area, data);  // no report file
  ASSERT_TRUE(model);
  EXPECT_EQ(model->Summary.Tag, "TEST.ONE");
  // A missing directory, and a directory in the report's place: it stays, and so
  // does what it holds.
  dir.MakeDir("taken");
  dir.Write("taken/keep", "x");
  for (const char* out : {"no/such/dir/x.rep", "taken"}) {
    area.OutFile = dir.PathOf(out);
    EXPECT_TRUE(ReportArea(area, data)) << out;
  }
  EXPECT_EQ(con.Text(),
            "No report file defined.\r\nUnable to create report file.\r\n"
            "Unable to create report file.\r\n");
  EXPECT_EQ(dir.Read("taken/keep"), "x");
  EXPECT_FALSE(dir.Exists("taken.tmp"));
  area.BasePath = "F" + dir.PathOf("no-such-dir");
  EXPECT_FALSE(ReportArea(area, data));
}

// A tosser creates each *.MSG file empty and then writes it: the newest files,
// caught at 0 and 100 bytes, are not messages yet. The report and the data file
// are those of the base without them, and the next run counts them once whole.
TEST_F(ScanReport, NewestFilesStillBeingWrittenArePassedOver) {
  dir.Write("test.one/30.msg", "");
  dir.Write("test.one/31.msg", dir.Read("test.one/29.msg").substr(0, 100));
  AreaDef area("test.one");
  area.DaysToStat = -1;
  area.ByFrom = area.ByTo = area.BySize = 20;
  area.BySubjects = 30;
  area.ByDays = area.ByTime = true;
  area.UseDataFile = true;
  EXPECT_EQ(Run(area), "done.\r\n");
  expected::ExpectMatches("stats/hpt-test-one-all.report", dir.Read("report.txt"));
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0]->LastMsgNum, 29);

  dir.Write("test.one/30.msg", dir.Read("test.one/29.msg"));
  dir.Write("test.one/31.msg", dir.Read("test.one/29.msg"));
  AreaDef again("test.one");
  again.DaysToStat = -1;
  again.UseDataFile = true;
  EXPECT_EQ(Run(again), "done.\r\n");
  EXPECT_EQ(again.MsgCount, 3);  // 29 again, then 30 and 31
  EXPECT_EQ(data[0]->LastMsgNum, 31);
}

TEST_F(ScanReport, MissingDirectory) {
  AreaDef area("GONE");
  area.BasePath = "F" + dir.PathOf("no-such-dir");
  ConsoleCapture con;
  EchoStats stats;
  EXPECT_FALSE(ScanArea(area, stats, data));
  EXPECT_EQ(con.Text(), "Unable to open message base.\r\n");
}

}  // namespace
