/*
 * Checks the text rendered from the report model and the small formatting functions behind it.
 * Whole reports built from hand-filled tables are compared with expected files, while BarText,
 * ShareText, RoundDiv and PadRight are tried on single cases. The last two tests split a report
 * with ReportTextSections, to hold the section boundaries in place and to show how a list with an
 * unknown Id is laid out.
 */
#include "stats/report_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/expected_file.h"

namespace {

void AddName(NameList& list, const std::string& name, int count) {
  // Sets the count instead of adding to it, so a repeated name keeps the last value.
  FindOrAddName(list, name).Count = static_cast<uint16_t>(count);
}

void AddSize(SizeList& list, const std::string& name, int32_t size, int32_t lines, int32_t quoted) {
  SizeStat& s = FindOrAddSize(list, name);
  s.Size = size;
  s.Lines = lines;
  s.Quoted = quoted;
}

void AddDay(DayList& days, uint16_t d, uint16_t m, uint16_t y, int count) {
  DateTimeRec r;
  r.Day = d;
  r.Month = m;
  r.Year = y;
  FindOrAddDay(days, r).Count = static_cast<uint16_t>(count);
}

// An area with every section and tables filled by hand, in order of first
// appearance (the report re-sorts them).
struct FullArea {
  FullArea() : Area("Ru.Test") {
    Area.FirstDate = "31.12.2023";
    Area.LastDate = "03.03.2024";
    Area.MsgCount = 119;
    Area.DaysToStat = 63;
    Area.PerDay = 1;
    Area.AvgDelivery = 5;
    Area.ByFrom = 10;
    Area.ByTo = 2;
    Area.BySize = 7;
    Area.BySubjects = 3;
    Area.ByDays = true;
    Area.ByTime = true;

    AddName(Stats.Writers, "Alex Brown", 50);
    AddName(Stats.Writers, "A sender name of 30 characters", 5);
    AddName(Stats.Writers, "Irina", 5);
    AddName(Stats.Writers, "\x88\xA2\xA0\xAD", 1);  // a Cyrillic name, bytes as stored

    AddName(Stats.Recipients, "Alex Brown", 20);
    AddName(Stats.Recipients, "All", 40);
    AddName(Stats.Recipients, "Sysop", 1);

    AddSize(Stats.Sizes, "Alex Brown", 123456789, 200, 75);                // 37.5
    // Just over half of the largest size: 61728395 x 34 / 123456789 truncates to 17 blocks, while
    // one byte less would give 16.
    AddSize(Stats.Sizes, "Irina", 61728395, 50, 2);                        // 4.0
    AddSize(Stats.Sizes, "\x88\xA2\xA0\xAD", 1500, 1, 1);                  // 100.0
    AddSize(Stats.Sizes, "A sender name of 30 characters", 900, 251, 25);  // 9.96
    AddSize(Stats.Sizes, " ", 0, 0, 0);                                    // no lines
    AddSize(Stats.Sizes, "Sixteen", 3631, 16, 1);                          // 6.25
    AddSize(Stats.Sizes, "Tiny", 3631, 2000, 3);                           // 0.15

    AddName(Stats.Subjects, "Hello", 2);
    // Subjects are not cut, so these 72 characters overrun the column of 65 and push the count 7
    // places right.
    AddName(Stats.Subjects,
            "A subject of seventy-two characters, which is longer than its column....", 7);
    AddName(Stats.Subjects, " ", 2);
    AddName(Stats.Subjects, "Never shown", 1);

    // Bars here have 62 cells: against a Top of 70 the counts 70, 40, 7 and 1 give 62, 35 and 6
    // blocks and a corner.
    AddDay(Stats.Days, 28, 2, 2024, 70);
    AddDay(Stats.Days, 31, 12, 2023, 40);
    AddDay(Stats.Days, 3, 3, 2024, 7);
    AddDay(Stats.Days, 1, 1, 2024, 1);
    AddDay(Stats.Days, 1, 3, 2024, 1);

    // Against a Top of 8 and 20 levels, the counts 8, 1, 4, 7 and 3 stand 20, 3, 10, 18 and 8
    // high; 2.5, 17.5 and 7.5 round up.
    Stats.Hours[0] = 8;
    Stats.Hours[1] = 1;
    Stats.Hours[5] = 4;
    Stats.Hours[12] = 7;
    Stats.Hours[23] = 3;
  }
  AreaDef Area;
  EchoStats Stats;
};

TEST(Report, FullReport) {
  FullArea f;
  expected::ExpectMatches("stats/full.report", ReportText(f.Area, f.Stats));
}

TEST(Report, NothingCounted) {
  AreaDef area("EMPTY");
  area.ByFrom = 5;
  area.BySize = 5;
  area.ByDays = true;
  area.ByTime = true;
  // With nothing counted the hour chart's Top is 0, which the renderer tests before dividing, so
  // its columns stay empty.
  EchoStats stats;
  expected::ExpectMatches("stats/empty.report", ReportText(area, stats));
}

TEST(Report, SectionsOnlyWhenAsked) {
  AreaDef area("X");
  area.ByFrom = 0;
  area.ByTo = -1;
  EchoStats stats;
  AddName(stats.Writers, "A", 1);
  const std::string text = ReportText(area, stats);
  EXPECT_EQ(text.find("Toplist"), std::string::npos);
  EXPECT_EQ(text.find("By "), std::string::npos);
  // Users comes from the writers table even when the list of writers is not asked for.
  EXPECT_NE(text.find("  Users: 1\r\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\r\n\r\n// Norvel/W32 ver.0.2.7.\r\n"));
}

TEST(Report, BarText) {
  const std::string corner = "\xDA";
  auto blocks = [](size_t n) { return std::string(n, '\xDC'); };
  struct Case {
    int32_t v, w, m;
    std::string bar;
  };
  // The widths 42, 62 and 34 are those of the writers, days and sizes bars. Results are truncated:
  // 1 x 62 / 40 is 1.55 and gives one block. The last case needs a 64-bit product, as 2000000000 x
  // 34 does not fit in 32 bits.
  const std::vector<Case> cases = {
      {50, 42, 50, blocks(42)}, {5, 42, 50, blocks(4)}, {1, 42, 50, corner},
      {1, 62, 10, blocks(6)},   {1, 62, 70, corner},    {1, 62, 40, blocks(1)},
      {0, 42, 0, corner},       {3, 42, -1, corner},    {2000000000, 34, 2000000000, blocks(34)},
  };
  for (const Case& c : cases) EXPECT_EQ(BarText(c.v, c.w, c.m), c.bar) << c.v << "/" << c.m;
}

TEST(Report, ShareText) {
  struct Case {
    int32_t lines, quoted;
    std::string text;
  };
  // The extra 0 follows the truncated percentage, the digits the rounded one: 25 of 251 is 9.96,
  // so the 9 brings the 0 and the digits read 10.0, giving 010.0%. A part above the whole is not
  // capped.
  const std::vector<Case> cases = {
      {50, 2, "04.0%"},   {8, 3, "37.5%"},     {1, 1, "100.0%"},   {251, 25, "010.0%"},
      {0, 0, "00.0%"},    {0, 7, "00.0%"},     {16, 1, "06.3%"},   {2000, 3, "00.2%"},
      {10, 1, "10.0%"},   {3, 1, "33.3%"},     {3, 2, "66.7%"},    {1, 3, "300.0%"},
      {1000, 5, "00.5%"}, {20000, 1, "00.0%"}, {2000, 1, "00.1%"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShareText(c.quoted, c.lines), c.text) << c.quoted << "/" << c.lines;
}

TEST(Report, RoundDivHalvesAwayFromZero) {
  EXPECT_EQ(RoundDiv(5, 2), 3);
  EXPECT_EQ(RoundDiv(-5, 2), -3);
  EXPECT_EQ(RoundDiv(49, 10), 5);
  EXPECT_EQ(RoundDiv(44, 10), 4);
  EXPECT_EQ(RoundDiv(20, 8), 3);
  // The sign moves to the numerator first: -7 / 2 is -3 with remainder -1, and twice that reaches
  // -2, so the result steps to -4.
  EXPECT_EQ(RoundDiv(7, -2), -4);
}

TEST(Report, PadRight) {
  EXPECT_EQ(PadRight("abc", '.', 5), "abc..");
  EXPECT_EQ(PadRight("abcdef", '.', 5), "abcdef");
  EXPECT_EQ(PadRight("", ' ', 0), "");
}

}  // namespace

namespace {

TEST(Report, SectionsJoinToTheWholeReport) {
  FullArea f;
  const ReportModel model = BuildReport(f.Area, f.Stats);
  const std::vector<TextSection> sections = ReportTextSections(model);
  std::vector<std::string> ids;
  std::string joined;
  for (const TextSection& s : sections) {
    ids.push_back(s.Id);
    joined += s.Bytes;
    EXPECT_TRUE(s.Bytes.ends_with("\r\n")) << s.Id;
    if (s.Id != "summary") {
      EXPECT_TRUE(s.Bytes.starts_with("\r\n")) << s.Id;
    }
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"summary", "writers", "recipients", "sizes", "subjects",
                                           "days", "hours", "signature"}));
  EXPECT_EQ(joined, ReportText(model));
  EXPECT_EQ(joined, ReportText(f.Area, f.Stats));
}

// A list the text has no description for is laid out like the list of writers:
// a new section needs only its data to be shown.
TEST(Report, ListWithoutLayoutOfItsOwn) {
  FullArea f;
  f.Area.ByTo = f.Area.BySize = f.Area.BySubjects = 0;
  f.Area.ByDays = f.Area.ByTime = false;
  ReportModel model = BuildReport(f.Area, f.Stats);
  TopList copy = std::get<TopList>(model.Sections[0]);
  // No description carries this Id, so LayoutOf falls back to a cut name column of 23 and counts 6
  // wide, the same as the writers' layout.
  copy.Id = "another";
  copy.Title = "Toplist of writers";
  model.Sections.push_back(copy);
  const std::vector<TextSection> sections = ReportTextSections(model);
  ASSERT_EQ(sections.size(), 4u);
  EXPECT_EQ(sections[2].Id, "another");
  EXPECT_EQ(sections[2].Bytes, sections[1].Bytes);
}

}  // namespace
