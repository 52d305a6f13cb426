// The sections of quoters, programs, systems, pairs, totals and weekdays: a
// small Squish base scanned on both walks and reported, compared byte for byte
// with a report worked out by hand; an empty base with every section; where a
// *.MSG message without any address line comes from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/area_def.h"
#include "stats/area_scan.h"
#include "stats/data_file.h"
#include "stats/echo_stats.h"
#include "stats/line_pool.h"
#include "stats/report_text.h"
#include "support/clock.h"
#include "support/streams.h"
#include "tests/support/e2e.h"
#include "tests/support/expected_file.h"
#include "tests/support/jam_fixture.h"
#include "tests/support/msg_fixture.h"
#include "tests/support/squish_fixture.h"

namespace {

constexpr const char* kBart = "Bartholomew Fitzgerald-Smythe III";  // longer than the name column

struct Written {
  int Day, Month, Hour;
};

sqfix::Msg Message(int Uid, std::string From, std::string To, Written W, std::string Ctrl,
                   std::string Text) {
  sqfix::Msg m;
  m.Uid = Uid;
  m.From = std::move(From);
  m.To = std::move(To);
  m.Subj = "Subject";
  m.Written = sqfix::Stamp(2024, W.Month, W.Day, W.Hour, 0, 0);
  m.Arrived = sqfix::Stamp(2024, W.Month, W.Day, W.Hour + 1, 0, 0);
  m.Ctrl = std::move(Ctrl);
  m.Text = std::move(Text);
  return m;
}

// Written lines count the control lines too (the base hands them over as the
// text's first lines); the tearline and the origin line are not written lines.
std::vector<sqfix::Msg> Messages() {
  const std::string erin = "> e\rf\r--- hpt/lnx 1.9\r * Origin: Erin (2:5020/5)\r";
  return {
      // 4 written, 1 quoted; the PID wins over the tearline; a point counts with its node.
      Message(1, "Alice", "All", {26, 2, 10},
              "\x01MSGID: 2:5020/1.5 11111111\x01PID: GoldED+/LNX 1.1.5",
              "Hi\r> q\r--- GoldED+/LNX 1.1.5-b2024\r * Origin: Home (of Alice) (2:5020/1.5)\r"),
      // 4 written, 2 quoted; the tearline's program.
      Message(2, "Bob", "Alice", {27, 2, 11}, "\x01MSGID: 2:5020/2 22222222",
              "> Hi\r> q\rYes\r--- hpt/lnx 1.9\r * Origin: Bob (2:5020/2)\r"),
      // 1 written; no program, no system.
      Message(3, "Carol", "Bob", {28, 2, 12}, "", "Plain text\r"),
      // 4 written, 1 quoted; a tearline without a program; the system from the MSGID.
      Message(4, "Alice", "Bob", {28, 2, 13}, "\x01MSGID: 2:5020/1.5 33333333",
              "> a\rb\rc\r---\r * Origin: No address here\r"),
      // 4 written, 2 quoted; a program longer than its column.
      Message(5, "Bob", "Alice", {29, 2, 14},
              "\x01PID: A program name that is much longer than its column 1.0", "> x\r> y\rz\r"),
      // 1 written, 1 quoted: the highest share, but fewer messages than a quoter needs.
      Message(6, "Dave", "All", {1, 3, 15}, "", "> z\r * Origin: Dave (2:5020/4)\r"),
      // 2 written, 1 quoted each.
      Message(7, kBart, "Carol", {24, 2, 16}, "",
              "text\r> quote\r--- GoldED+/LNX 1.1.5\r * Origin: B (2:5020/1)\r"),
      Message(8, kBart, "Carol", {25, 2, 17}, "", "ok\r> fine\r"),
      Message(9, "Erin", "All", {26, 2, 9}, "", erin),
      Message(10, "Erin", "Bob", {1, 3, 18}, "", erin),
      Message(11, "Erin", "Alice", {1, 3, 19}, "", erin),
  };
}

class SectionsReport : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterStreamFactories();
    SetFixedClock(platform::LocalTime{2024, 3, 1, 20, 0, 0, 0});
  }
  void TearDown() override {
    SetScanTuning(nullptr);
    LinePool::SetLineWorkers(-1);
    SetFixedClock(std::nullopt);
  }

  static AreaDef EveryNewSection(const std::string& BasePath) {
    AreaDef a("Ru.Sections");
    a.BasePath = BasePath;
    a.DaysToStat = -1;
    a.ByFrom = 3;
    a.ByQuoters = 10;
    a.ByQuotersMin = 2;
    a.ByPrograms = a.BySystems = a.ByPairs = a.ByTotal = 10;
    a.ByDays = a.ByWeekday = a.ByTime = true;
    return a;
  }

  // The report of a scan on one thread (Readers 0) or on reader threads.
  static std::string Report(const std::string& BasePath, unsigned Readers, size_t Chunk) {
    ScanTuning t;
    t.Readers = Readers;
    t.Chunk = Chunk;
    SetScanTuning(&t);
    AreaDef a = EveryNewSection(BasePath);
    EchoStats stats;
    DataList data;
    EXPECT_TRUE(ScanArea(a, stats, data));
    return ReportText(a, stats);
  }

  e2e::TempDir dir;
};

TEST_F(SectionsReport, EveryNewSectionWorkedOutByHand) {
  sqfix::WriteBase(dir.PathOf("area"), sqfix::Build(Messages()));
  const std::string base = "S" + dir.PathOf("area");
  expected::ExpectMatches("stats/sections.report", Report(base, 0, 2048));
  EXPECT_EQ(Report(base, 2, 3), Report(base, 0, 2048));
  LinePool::SetLineWorkers(0);
  EXPECT_EQ(Report(base, 0, 2048), Report(base, 4, 1));
}

TEST_F(SectionsReport, EmptyAreaWithEverySection) {
  sqfix::WriteBase(dir.PathOf("area"), sqfix::Build({}));
  expected::ExpectMatches("stats/sections-empty.report", Report("S" + dir.PathOf("area"), 0, 2048));
}

// A *.MSG message that names its system nowhere in its text comes from the
// origin address of its header (zone 2 where nothing names a zone).
TEST_F(SectionsReport, SystemOfAStoredMessageFromItsHeader) {
  const std::string path = dir.PathOf("msgs");
  std::filesystem::create_directories(path);
  msgfix::MsgHeader h;
  h.From = "Fred";
  h.To = "All";
  h.Subject = "Hi";
  h.DateWritten = msgfix::Stamp(2024, 2, 20, 12, 0, 0);
  h.OrigNet = 5030;
  h.OrigNode = 7;
  jamfix::WriteFile(std::filesystem::path(path) / "1.msg", msgfix::MsgFile(h, "Hello\r"));
  h.OrigNet = h.OrigNode = 0;
  jamfix::WriteFile(std::filesystem::path(path) / "2.msg", msgfix::MsgFile(h, "Hello\r"));
  AreaDef a("Ru.Msg");
  a.BasePath = "M" + path;
  a.DaysToStat = -1;
  a.BySystems = 5;
  EchoStats stats;
  DataList data;
  ASSERT_TRUE(ScanArea(a, stats, data));
  ASSERT_EQ(stats.Systems.size(), 2u);
  EXPECT_EQ(stats.Systems[0].Name, "2:5030/7");
  EXPECT_EQ(stats.Systems[1].Name, "unknown");
}

}  // namespace
