/*
 * Checks the model that BuildReport makes from an area's settings and tables: which sections
 * appear, in what order, and what their rows, cells and chart points hold. Two tests share
 * hand-filled tables full of ties, one compares TopEntries with a full Resort on generated lists,
 * and the last fills its tables through a HeaderCounter first. Sections are picked by index, so
 * changing what an area asks for moves the indexes.
 */
#include "stats/report_model.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "stats/area_scan.h"
#include "stats/report_text.h"

namespace {

// Names of their rows, "name=value" one after another.
std::string Rows(const ReportSection& s) {
  std::string out;
  // std::get throws when the section is a chart, so only top lists may be passed. The value
  // printed is the row's Bar, and the blank after each row belongs to the expected strings.
  for (const ReportRow& r : std::get<TopList>(s).Rows)
    out += std::to_string(r.Rank) + ":" + r.Name + "=" + std::to_string(r.Bar) + " ";
  return out;
}

// Tables full of ties: every list has entries of equal values, in and across the limit.
struct TiedArea {
  TiedArea() : Area("ru.ties") {
    Area.ByFrom = Area.ByTo = Area.BySize = Area.BySubjects = 3;
    Area.ByDays = Area.ByTime = true;
    Area.MsgCount = 9;
    const char* names[] = {"A", "B", "C", "D", "E"};
    const int counts[] = {2, 3, 2, 3, 2};
    for (int i = 0; i < 5; ++i) {
      FindOrAddName(Stats.Writers, names[i]).Count = static_cast<uint16_t>(counts[i]);
      // Added from E down to A with equal counts, so the tie rule alone decides: the last added
      // comes first, giving A, B, C.
      FindOrAddName(Stats.Recipients, names[4 - i]).Count = 1;
      FindOrAddName(Stats.Subjects, names[i]).Count = static_cast<uint16_t>(counts[4 - i]);
      SizeStat& s = FindOrAddSize(Stats.Sizes, names[i]);
      s.Size = 100 * counts[i];
      s.Lines = 10;
      s.Quoted = i;
    }
    DateTimeRec d;
    d.Day = 2;
    d.Month = 3;
    d.Year = 2024;
    FindOrAddDay(Stats.Days, d).Count = 5;
    d.Day = 1;
    FindOrAddDay(Stats.Days, d).Count = 4;
    Stats.Hours[7] = 9;
  }
  AreaDef Area;
  EchoStats Stats;
};

TEST(ReportModel, BuildingTwiceGivesTheSameModel) {
  TiedArea t;
  const ReportModel first = BuildReport(t.Area, t.Stats);
  const ReportModel second = BuildReport(t.Area, t.Stats);
  EXPECT_EQ(first, second);
  EXPECT_EQ(ReportText(first), ReportText(second));
  // Ties: the later entry first; the rows cut to the limit; the tables untouched.
  ASSERT_EQ(first.Sections.size(), 6u);
  // Counts are A=2, B=3, C=2, D=3, E=2: D was added after B and leads the threes, E leads the
  // twos, and A and C fall past the limit of 3.
  EXPECT_EQ(Rows(first.Sections[0]), "1:D=3 2:B=3 3:E=2 ");
  EXPECT_EQ(Rows(first.Sections[1]), "1:A=1 2:B=1 3:C=1 ");
  EXPECT_EQ(Rows(first.Sections[2]), "1:D=300 2:B=300 3:E=200 ");
  // Subjects have no bar, so Rows prints 0; the order still comes from the counts.
  EXPECT_EQ(Rows(first.Sections[3]), "1:D=0 2:B=0 3:E=0 ");
  EXPECT_EQ(t.Stats.Writers[0].Name, "A");
  EXPECT_EQ(std::get<TopList>(first.Sections[0]).Entries, 5u);
  EXPECT_EQ(std::get<TopList>(first.Sections[0]).BarTop, 3);
}

TEST(ReportModel, SummarySectionsAndSignature) {
  TiedArea t;
  // A limit of 0 and a negative one both leave the list out, which puts sizes at index 1 and hours
  // at index 2.
  t.Area.ByTo = 0;
  t.Area.BySubjects = -1;
  t.Area.ByDays = false;
  t.Area.DaysToStat = 1;
  t.Area.PerDay = 4;
  t.Area.AvgDelivery = 7;
  const ReportModel m = BuildReport(t.Area, t.Stats);
  EXPECT_EQ(m.Summary.Tag, "RU.TIES");
  EXPECT_EQ(m.Summary.FirstDay, (ReportDay{1, 3, 2024}));
  EXPECT_EQ(m.Summary.LastDay, (ReportDay{2, 3, 2024}));
  EXPECT_EQ(m.Summary.Messages, 9);
  EXPECT_EQ(m.Summary.Users, 5);
  EXPECT_EQ(m.Summary.Days, 1);
  EXPECT_EQ(m.Summary.PerDay, 4);
  EXPECT_EQ(m.Summary.AvgDeliveryHours, 7);
  std::vector<std::string> ids;
  for (const ReportSection& s : m.Sections) ids.push_back(SectionId(s));
  EXPECT_EQ(ids, (std::vector<std::string>{"writers", "sizes", "hours"}));
  // D leads with 300 bytes; it was filled with i = 3, hence 3 quoted of 10 lines. The bytes cell
  // is no share, so its second figure is 0.
  const TopList& sizes = std::get<TopList>(m.Sections[1]);
  EXPECT_EQ(sizes.Rows[0].Cells, (std::vector<ReportCell>{{300, 0}, {3, 10}}));  // bytes, quoted of lines
  const Chart& hours = std::get<Chart>(m.Sections[2]);
  ASSERT_EQ(hours.Points.size(), 24u);
  EXPECT_EQ(hours.Points[7].Count, 9);
  EXPECT_EQ(hours.Top, 9);
  EXPECT_EQ(m.Signature, (ReportSignature{"Norvel", "W32", "0.2.7"}));

  EchoStats none;
  const ReportModel empty = BuildReport(t.Area, none);
  EXPECT_FALSE(empty.Summary.FirstDay);
  EXPECT_TRUE(std::get<TopList>(empty.Sections[0]).Rows.empty());
  EXPECT_EQ(std::get<Chart>(empty.Sections[2]).Top, 0);
}

// The report's order is the order the tables' re-sort gives: equal values in
// reverse order of first appearance.
TEST(ReportModel, TopEntriesInTheOrderOfTheResort) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20; ++round) {
    NameList sorted, top;
    SizeList sortedSizes, topSizes;
    const int n = static_cast<int>(rng() % 300);
    for (int i = 0; i < n; ++i) {
      const std::string key = "k" + std::to_string(i);
      // Six possible values among up to 299 entries force many ties, where the two orders could
      // differ.
      const auto count = static_cast<uint16_t>(rng() % 6);
      FindOrAddName(sorted, key).Count = FindOrAddName(top, key).Count = count;
      FindOrAddSize(sortedSizes, key).Size = FindOrAddSize(topSizes, key).Size = count * 1000;
    }
    Resort(sorted);
    Resort(sortedSizes);
    // May exceed n, which can be 0, so the smaller of the two is the expected length.
    const size_t limit = rng() % 350;
    const std::vector<size_t> names = TopEntries(top, limit), sizes = TopEntries(topSizes, limit);
    ASSERT_EQ(names.size(), std::min<size_t>(limit, static_cast<size_t>(n)));
    for (size_t i = 0; i < names.size(); ++i) {
      // TopEntries returns positions in the unsorted table, so they are looked up in top and
      // compared with place i of the sorted one.
      EXPECT_EQ(top[names[i]].Name, sorted[i].Name) << round << " " << i;
      EXPECT_EQ(topSizes[sizes[i]].Name, sortedSizes[i].Name) << round << " " << i;
    }
  }
}

// Pairs and totals counted by folded keys show the spelling seen first; every
// section stands in its place, with its column keys.
TEST(ReportModel, MoreSectionsInTheirOrderWithTheFirstSpellings) {
  AreaDef area("ru.more");
  area.Decode = true;
  area.ByFrom = area.BySize = 1;
  area.ByQuoters = area.ByPrograms = area.BySystems = area.ByPairs = area.ByTotal = 5;
  area.ByDays = area.ByWeekday = area.ByTime = true;
  EchoStats stats;
  {
    HeaderCounter c(stats, area, nullptr, true);
    DateTimeRec d;
    d.Day = 1;
    d.Month = 3;
    d.Year = 2024;
    // Keys decide which entry is counted, Shown gives the spelling; Source runs once per message,
    // hence 3 for program P below.
    const auto count = [&](HeaderCounter::Names Keys, HeaderCounter::Names Shown) {
      c.Count(d, Keys, Shown, 10);
      c.Source("P", "2:5020/1");
    };
    count({"alice", "bob", "s"}, {"Alice", "Bob", "S"});
    count({"alice", "bob", "s"}, {"ALICE", "BOB", "S"});
    // Bob writes for the first time here but was seen before as a recipient: the pair is new and
    // shows BOB, the total keeps Bob.
    count({"bob", "alice", "s"}, {"BOB", "Alice", "S"});
  }
  const ReportModel m = BuildReport(area, stats);
  std::vector<std::string> ids, keys;
  for (const ReportSection& s : m.Sections) {
    ids.push_back(SectionId(s));
    if (const auto* list = std::get_if<TopList>(&s))
      for (const ReportColumn& c : list->Columns) keys.push_back(list->Id + "." + c.Key);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"writers", "sizes", "quoters", "programs", "systems",
                                           "pairs", "total", "days", "weekdays", "hours"}));
  EXPECT_EQ(keys,
            (std::vector<std::string>{"writers.messages", "sizes.bytes", "sizes.quoted",
                                      "quoters.messages", "quoters.quoted", "programs.messages",
                                      "systems.messages", "pairs.messages", "total.total"}));
  EXPECT_EQ(Rows(m.Sections[5]), "1:Alice -> Bob=2 2:BOB -> Alice=1 ");
  EXPECT_EQ(std::get<TopList>(m.Sections[5]).Rows[1].NameUtf8, "BOB -> Alice");
  // Written and received messages add up: alice 2 + 1, bob 1 + 2. Of the equal totals the later
  // entry, Bob, comes first.
  EXPECT_EQ(Rows(m.Sections[6]), "1:Bob=3 2:Alice=3 ");
  EXPECT_EQ(Rows(m.Sections[3]), "1:P=3 ");
  EXPECT_FALSE(std::get<TopList>(m.Sections[3]).Rows[0].NameUtf8);  // programs are not decoded
  const Chart& weekdays = std::get<Chart>(m.Sections[8]);
  ASSERT_EQ(weekdays.Points.size(), 7u);
  EXPECT_EQ(weekdays.Axis, ChartAxis::Weekdays);
  // Index counts from 1 for Monday, so Friday's 5 stands at position 4.
  EXPECT_EQ(weekdays.Points[4].Index, 5);  // 1 March 2024 was a Friday
  EXPECT_EQ(weekdays.Points[4].Count, 3);
  EXPECT_EQ(weekdays.Top, 3);
}

}  // namespace
