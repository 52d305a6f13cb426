#include "stats/echo_stats.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::vector<std::string> Names(const NameList& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(std::string(e->Name) + "=" + std::to_string(e->Count));
  return out;
}

DateTimeRec Date(uint16_t d, uint16_t m, uint16_t y) {
  DateTimeRec r;
  r.Day = d;
  r.Month = m;
  r.Year = y;
  return r;
}

TEST(EchoStats, FindOrAddNameKeepsFirstAppearanceAndExactKeys) {
  NameList list;
  for (const char* key : {"Revo Vadovi", "REVO VADOVI", " ", "Revo Vadovi", "Revo Vadovi ", " "})
    ++FindOrAddName(list, key).Count;
  EXPECT_EQ(Names(list),
            (std::vector<std::string>{"Revo Vadovi=2", "REVO VADOVI=1", " =2", "Revo Vadovi =1"}));
  // A new entry starts at 0; the caller counts.
  EXPECT_EQ(FindOrAddName(list, "new").Count, 0);
  EXPECT_EQ(&FindOrAddName(list, "new"), &list[4]);
}

TEST(EchoStats, CountsWrapAt16Bits) {
  NameList list;
  NameCount& e = FindOrAddName(list, "A");
  for (int i = 0; i < 65537; ++i) ++e.Count;
  EXPECT_EQ(e.Count, 1);
}

TEST(EchoStats, FindOrAddSizeStartsAtZero) {
  SizeList list;
  SizeStat& s = FindOrAddSize(list, "A");
  EXPECT_EQ(s.Size + s.Lines + s.Quoted, 0);
  s.Size = 10;
  EXPECT_EQ(FindOrAddSize(list, "A").Size, 10);
  EXPECT_EQ(list.size(), 1u);
}

TEST(EchoStats, ResortLargestFirstTiesLatestFirst) {
  struct Case {
    std::vector<std::pair<std::string, int>> in;  // first appearance order, count
    std::vector<std::string> out;
  };
  const std::vector<Case> cases = {
      {{{"A", 3}, {"B", 3}, {"C", 3}}, {"C=3", "B=3", "A=3"}},
      {{{"A", 1}, {"B", 5}, {"C", 1}, {"D", 5}, {"E", 2}}, {"D=5", "B=5", "E=2", "C=1", "A=1"}},
      {{{"A", 9}}, {"A=9"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    NameList list;
    for (const auto& [name, count] : c.in)
      FindOrAddName(list, name).Count = static_cast<uint16_t>(count);
    Resort(list);
    EXPECT_EQ(Names(list), c.out);
    // The index still finds every entry after the reordering.
    for (const auto& [name, count] : c.in) EXPECT_EQ(FindOrAddName(list, name).Count, count);
    EXPECT_EQ(list.size(), c.in.size());
  }
}

TEST(EchoStats, ResortSizesBySize) {
  SizeList list;
  FindOrAddSize(list, "A").Size = 0;
  FindOrAddSize(list, "B").Size = 700;
  FindOrAddSize(list, "C").Size = 0;
  FindOrAddSize(list, "D").Size = 900;
  Resort(list);
  std::string order;
  for (const auto& e : list) order += e->Name;
  EXPECT_EQ(order, "DBCA");
}

TEST(EchoStats, FindOrAddDayKeepsDateOrder) {
  DayList days;
  ++FindOrAddDay(days, Date(1, 1, 2000)).Count;
  ++FindOrAddDay(days, Date(31, 12, 1999)).Count;
  ++FindOrAddDay(days, Date(1, 3, 2000)).Count;
  ++FindOrAddDay(days, Date(28, 2, 2000)).Count;
  ++FindOrAddDay(days, Date(1, 1, 2000)).Count;
  ++FindOrAddDay(days, Date(2, 1, 2000)).Count;
  // Days that share a place among the days found lately, in turn.
  for (int i = 0; i < 2; ++i) {
    ++FindOrAddDay(days, Date(1, 1, 2016)).Count;
    ++FindOrAddDay(days, Date(1, 1, 2000)).Count;
  }
  std::string order;
  for (const auto& d : days) order += DateText(*d) + "x" + std::to_string(d->Count) + " ";
  EXPECT_EQ(order, "31.12.1999x1 01.01.2000x4 02.01.2000x1 28.02.2000x1 01.03.2000x1 01.01.2016x2 ");
}

// Dates in random order, hostile ones among them (day 0, day 31 of February, a
// month or day past what a date number holds, years spanning more than the
// table takes): every count and the date order as a sorted map gives them.
TEST(EchoStats, FindOrAddDayInRandomOrderMatchesASortedMap) {
  std::mt19937 rng(25);
  std::vector<DateTimeRec> dates;
  for (int i = 0; i < 20000; ++i) {
    const uint32_t kind = rng() % 100;
    if (kind < 90) {
      dates.push_back(Date(static_cast<uint16_t>(1 + rng() % 31), static_cast<uint16_t>(1 + rng() % 12),
                           static_cast<uint16_t>(2022 + rng() % 2)));
    } else if (kind < 95) {
      dates.push_back(Date(static_cast<uint16_t>(rng() % 40), static_cast<uint16_t>(rng() % 20),
                           static_cast<uint16_t>(rng() % 65536)));
    } else {
      dates.push_back(Date(static_cast<uint16_t>(rng() % 65536), static_cast<uint16_t>(rng() % 65536),
                           static_cast<uint16_t>(1980 + rng() % 200)));
    }
  }
  for (uint16_t y : {0, 1, 65535}) dates.push_back(Date(31, 15, y));
  DayList days;
  std::map<std::tuple<int32_t, int32_t, int32_t>, int> want;
  for (int pass = 0; pass < 2; ++pass) {
    for (const DateTimeRec& d : dates) {
      ++FindOrAddDay(days, d).Count;
      ++want[{d.Year, d.Month, d.Day}];
    }
  }
  ASSERT_EQ(days.size(), want.size());
  size_t i = 0;
  for (const auto& [key, count] : want) {
    const DayCount& d = days[i++];
    EXPECT_EQ(std::make_tuple(d.Year, d.Month, d.Day), key);
    EXPECT_EQ(d.Count, static_cast<uint16_t>(count));
  }
}

TEST(EchoStats, TwoDigitsAndDateText) {
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {0, "00"}, {7, "07"}, {12, "12"}, {2000, "2000"}, {-5, "-5"}, {123, "123"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(TwoDigits(n), text) << n;
  DayCount d;
  d.Day = 5;
  d.Month = 3;
  d.Year = 2000;
  EXPECT_EQ(DateText(d), "05.03.2000");
}

TEST(EchoStats, QuotePercent) {
  SizeStat s;
  s.Lines = 8;
  s.Quoted = 3;
  EXPECT_DOUBLE_EQ(QuotePercent(s), 37.5);
  s.Lines = 0;
  EXPECT_DOUBLE_EQ(QuotePercent(s), 0.0);
}


// Entries live in blocks of the list's memory with their key bytes behind them:
// every entry keeps its place and its key while the list grows, keys of every
// length (none, longer than a block) included.
TEST(EchoStats, EntriesKeepPlaceAndKeyWhileTheListGrows) {
  SizeList list;
  auto key = [](int i) {
    if (i == 0) return std::string();
    if (i == 1) return std::string(300000, 'L');  // larger than any block
    return "Key " + std::to_string(i) + std::string(static_cast<size_t>(i % 50), '.');
  };
  std::vector<const SizeStat*> places;
  for (int i = 0; i < 20000; ++i) {
    SizeStat& e = FindOrAddSize(list, key(i));
    e.Size = i;
    places.push_back(&e);
  }
  ASSERT_EQ(list.size(), 20000u);
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(&list[static_cast<size_t>(i)], places[static_cast<size_t>(i)]) << i;
    ASSERT_EQ(list[static_cast<size_t>(i)].Name, key(i)) << i;
    ASSERT_EQ(&FindOrAddSize(list, key(i)), places[static_cast<size_t>(i)]) << i;
    ASSERT_EQ(list[static_cast<size_t>(i)].Size, i);
  }
}

// Writers and Sizes kept as twins give what two lists searched one after the
// other give: the same entries in each list's own order, each Resort on its own,
// also once either list gains a key of its own (the look-ups then go one by one)
// and when Sizes held keys before the twins came.
TEST(EchoStats, TwinsBehaveLikeTwoLists) {
  enum Op { kBoth, kNameOnly, kSizeOnly };
  struct Step {
    Op op;
    std::string key;
  };
  const std::string longKey(200, 'L');  // the twins' piece spans more than two lines
  const std::vector<std::vector<Step>> cases = {
      {{kBoth, "Alex"}, {kBoth, ""}, {kBoth, "Alex"}, {kBoth, longKey}, {kBoth, "ALEX"},
       {kBoth, ""}, {kBoth, "Alex"}},
      {{kBoth, "A"}, {kBoth, "B"}, {kSizeOnly, "B"}, {kSizeOnly, "C"}, {kBoth, "C"},
       {kBoth, "D"}, {kBoth, "A"}},
      {{kBoth, "A"}, {kNameOnly, "E"}, {kBoth, "E"}, {kBoth, "F"}, {kBoth, "A"}},
      {{kSizeOnly, "B"}, {kBoth, "B"}, {kBoth, "A"}, {kBoth, "B"}},
  };
  auto sizes = [](const SizeList& l) {
    std::vector<std::string> out;
    for (const auto& e : l)
      out.push_back(std::string(e->Name) + "=" + std::to_string(e->Size) + "/" +
                    std::to_string(e->Lines));
    return out;
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    NameList names, wantNames;
    SizeList sizeList, wantSizes;
    int32_t n = 0;
    for (const Step& step : cases[c]) {
      ++n;
      const KeyRef key(step.key);
      if (step.op == kBoth) {
        auto [name, size] = names.FindOrAddTwins(key, sizeList);
        SizeStat& wantSize = FindOrAddSize(wantSizes, key);
        NameCount& wantName = FindOrAddName(wantNames, key);
        EXPECT_EQ(name.Count, wantName.Count) << c;
        EXPECT_EQ(size.Size, wantSize.Size) << c;
        EXPECT_EQ(&size, &FindOrAddSize(sizeList, key)) << c;  // the twin is Sizes' own entry
        ++name.Count;
        ++wantName.Count;
        size.Size += n * n;
        wantSize.Size += n * n;
        size.Lines += n;
        wantSize.Lines += n;
      } else if (step.op == kNameOnly) {
        FindOrAddName(names, key).Count += 2;
        FindOrAddName(wantNames, key).Count += 2;
      } else {
        FindOrAddSize(sizeList, key).Size += 1000;
        FindOrAddSize(wantSizes, key).Size += 1000;
      }
      ASSERT_EQ(Names(names), Names(wantNames)) << c;
      ASSERT_EQ(sizes(sizeList), sizes(wantSizes)) << c;
    }
    Resort(names);
    Resort(wantNames);
    Resort(sizeList);
    Resort(wantSizes);
    EXPECT_EQ(Names(names), Names(wantNames)) << c;
    EXPECT_EQ(sizes(sizeList), sizes(wantSizes)) << c;
    // Found again after the Resort, in both lists.
    for (const Step& step : cases[c]) {
      EXPECT_EQ(FindOrAddSize(sizeList, step.key).Name, step.key);
      EXPECT_EQ(names.FindOrAddTwins(KeyRef(step.key), sizeList).first.Name, step.key);
    }
    EXPECT_EQ(sizeList.size(), wantSizes.size()) << c;
    EXPECT_EQ(names.size(), wantNames.size()) << c;
  }
}

}  // namespace

// The hash is the same on every platform and for every way of reading the words:
// fixed values for keys of each way the last bytes are read (none, 1 to 3, 4 to 7,
// a whole word, words that overlap) and for bytes above 127.
TEST(EchoStats, KeyHashFixedValues) {
  EXPECT_EQ(KeyHash(""), 0x877e2011d918dd23ull);
  EXPECT_EQ(KeyHash("A"), 0x9a6300bb7a3e2e57ull);
  EXPECT_EQ(KeyHash("Bob"), 0x179be0c20be25e3bull);
  EXPECT_EQ(KeyHash("Alex"), 0xe38897b714a1d196ull);
  EXPECT_EQ(KeyHash("Ivanov"), 0x6c87bc2be9c70693ull);
  EXPECT_EQ(KeyHash("Petrov S"), 0x32811bb8fce6985dull);
  EXPECT_EQ(KeyHash("Konstantin Novikov"), 0x41a8a1cfa290cf76ull);
  EXPECT_EQ(KeyHash("\x8f\xa0\xa2\xa5\xab \x88\xa2\xa0\xad\xae\xa2"), 0xec24976783b1ba67ull);
}
