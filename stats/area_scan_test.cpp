#include "stats/area_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "stats/line_pool.h"
#include "support/clock.h"
#include "support/console.h"

namespace {

DateTimeRec At(uint16_t d, uint16_t m, uint16_t y, uint16_t hour = 12) {
  DateTimeRec r;
  r.Day = d;
  r.Month = m;
  r.Year = y;
  r.Hour = hour;
  return r;
}

// One message as a test describes it. With Loads false, OpenMsg refuses the message although the
// walk still finds its number.
struct FakeMsg {
  DateTimeRec Written, Arrived;
  std::string From = "Alex", To = "All", Subj = "Hi";
  std::vector<std::string> Lines;
  int32_t TextSize = 100;
  bool Loads = true;
};

// A message base held in memory that records how the scan walks it.
class FakeBase : public MsgBase {
 public:
  // Keyed by message number. Keys must be above 0, because a current number of 0 means that no
  // message was found.
  std::map<int32_t, FakeMsg> Msgs;
  int32_t High = -1;  // GetHighMsgNum; the highest key when -1
  std::vector<int32_t> SeekFirstCalls;
  std::vector<int32_t> Opened;
  int CloseCalls = 0;

  // Lands on the first message numbered Num or higher, so a start at 120 includes message 120
  // itself.
  void SeekFirst(int32_t Num) override {
    SeekFirstCalls.push_back(Num);
    auto it = Msgs.lower_bound(Num);
    cur_ = it == Msgs.end() ? 0 : it->first;
  }
  // upper_bound takes the next higher number, so gaps are stepped over. After the last message the
  // position becomes 0, which ends the walk.
  void SeekNext() override {
    auto it = Msgs.upper_bound(cur_);
    cur_ = it == Msgs.end() ? 0 : it->first;
  }
  bool SeekFound() override { return cur_ != 0; }
  int32_t GetMsgNum() override { return cur_; }
  // The number is recorded before Loads is looked at, so messages that fail to load appear in
  // Opened too. msg_ points into the map, whose elements stay in place when others are added. The
  // look-up by [] would add a message for an unknown number, so this must be called only while
  // SeekFound is true.
  bool OpenMsg() override {
    Opened.push_back(cur_);
    if (!Msgs[cur_].Loads) return false;
    msg_ = &Msgs[cur_];
    line_ = 0;
    return true;
  }
  bool CloseMsg() override {
    ++CloseCalls;
    msg_ = nullptr;
    return true;
  }
  // Setting High lets a test report a highest number for which the map holds no message.
  int32_t GetHighMsgNum() override {
    return High >= 0 ? High : (Msgs.empty() ? 0 : Msgs.rbegin()->first);
  }
  std::string GetFrom() override { return msg_->From; }
  std::string GetTo() override { return msg_->To; }
  std::string GetSubj() override { return msg_->Subj; }
  void GetDateWritten(DateTimeRec& D) override { D = msg_->Written; }
  void GetDateArrived(DateTimeRec& D) override { D = msg_->Arrived; }
  int32_t GetTextSize() override { return msg_->TextSize; }
  bool EndOfText() override { return line_ >= msg_->Lines.size(); }
  std::string GetString() override { return msg_->Lines[line_++]; }
  // MaxLen includes the closing zero byte: 10 leaves room for 9 characters. It must therefore be
  // at least 1.
  void GetTextLine(char* Buf, uint16_t MaxLen) override {
    const std::string s = GetString().substr(0, MaxLen - 1u);
    std::memcpy(Buf, s.c_str(), s.size() + 1);
  }

  // Not used by the scan.
  bool OpenBase(const std::string&) override { return true; }
  bool CreateBase(const std::string&) override { return false; }
  bool BaseExists(const std::string&) override { return true; }
  void CloseBase() override {}
  bool MsgExists(int32_t Num) override { return Msgs.count(Num) != 0; }
  int32_t GetMsgLoc() override { return cur_; }
  void SetMsgLoc(int32_t Loc) override { cur_ = Loc; }
  bool OpenMsgHeader() override { return false; }
  int32_t GetMsgCount() override { return static_cast<int32_t>(Msgs.size()); }
  void GetOrigAddr(FidoAddr&) override {}
  void GetDestAddr(FidoAddr&) override {}
  void GetOrigDestAddr(FidoAddr&, FidoAddr&) override {}
  void SetFrom(const std::string&) override {}
  void SetTo(const std::string&) override {}
  void SetSubj(const std::string&) override {}
  bool IsAttr(uint32_t) override { return false; }
  void SetAttr(uint32_t, bool) override {}
  void SetDateWritten(const DateTimeRec&) override {}
  void SetDateArrived(const DateTimeRec&) override {}
  bool WriteMsg() override { return false; }
  bool RewriteHeader() override { return false; }
  bool StartNewMsg() override { return false; }
  bool DeleteMsg() override { return false; }
  int32_t GetLastRead(int32_t) override { return 0; }
  void SetLastRead(int32_t, int32_t) override {}

 private:
  int32_t cur_ = 0;
  // Set by a successful OpenMsg and cleared by CloseMsg; the header and text getters need it set.
  FakeMsg* msg_ = nullptr;
  size_t line_ = 0;
};

// Today is 1 March 2024 for every scan below.
class Scan : public ::testing::Test {
 protected:
  // ScanBase takes today's date from the clock, so without a fixed one the window of days would
  // move with the date of the test run.
  void SetUp() override { SetFixedClock(platform::LocalTime{2024, 3, 1, 10, 30, 0, 0}); }
  void TearDown() override { SetFixedClock(std::nullopt); }

  // Adding a number twice replaces the earlier message. Tests change further fields afterwards
  // through base.Msgs[num].
  void Add(int32_t num, DateTimeRec written, DateTimeRec arrived = {}) {
    FakeMsg m;
    m.Written = written;
    m.Arrived = arrived;
    base.Msgs[num] = m;
  }
  // A second Run in one test adds to the same tables, and it takes as its window the DaysToStat
  // that the first one left as a result. After a first scan with -1 over messages of one day that
  // is 0, so only messages from today on are counted.
  void Run() { ScanBase(base, area, stats, data); }

  FakeBase base;
  AreaDef area{"RU.TEST"};
  EchoStats stats;
  DataList data;
};

TEST(AreaScan, DayNumber) {
  // January and February are reckoned as late months of the year before. 28 February 2000 gives
  // 1461 x 1999 / 4 = 730134, plus 306 x 15 / 10 = 459, plus 28, which is 730621, two less than 1
  // March.
  EXPECT_EQ(DayNumber(1, 3, 2000) - DayNumber(28, 2, 2000), 2);  // leap year
  EXPECT_EQ(DayNumber(1, 3, 1999) - DayNumber(28, 2, 1999), 1);
  EXPECT_EQ(DayNumber(1, 1, 2000) - DayNumber(31, 12, 1999), 1);  // year end
  EXPECT_EQ(DayNumber(1, 3, 2024) - DayNumber(1, 1, 2024), 60);
  EXPECT_EQ(DayNumber(1, 3, 2000), 730623);  // (1461 x 2000) div 4 + (306 x 4) div 10 + 1
}

TEST(AreaScan, DeliveryHours) {
  struct Case {
    DateTimeRec w, a;
    int hours;
  };
  // In the first case the dates are 1 day apart and the hours |23 - 1| = 22, which makes 24 + 22 =
  // 46 although only 2 hours passed. In the last, 24 x 2922 = 70128 wraps to 4592.
  const std::vector<Case> cases = {
      {At(1, 3, 2024, 23), At(2, 3, 2024, 1), 46},  // the two differences taken apart
      {At(2, 3, 2024, 1), At(1, 3, 2024, 23), 46},  // the order does not matter
      {At(1, 3, 2024, 10), At(1, 3, 2024, 10), 0},
      {At(1, 3, 2024, 10), At(1, 3, 2024, 13), 3},
      {At(31, 12, 1999, 0), At(1, 1, 2000, 0), 24},
      {At(1, 1, 2000, 0), At(1, 1, 2008, 0), (24 * 2922) % 65536},  // wraps at 16 bits
  };
  for (const Case& c : cases) EXPECT_EQ(DeliveryHours(c.w, c.a), c.hours);
}

TEST(AreaScan, LineRules) {
  struct Case {
    const char* line;
    bool written, quoted;
  };
  // The two answers are independent: "---> x" and "@>" are quoted without being written. A prefix
  // must match exactly and at the very start, so "--", a small "origin" or a missing leading space
  // leaves the line written.
  const std::vector<Case> cases = {
      {"", true, false},
      {"Hello", true, false},
      {"> quoted", true, true},
      {" AB> initials", true, true},
      {"0123456789>", true, true},    // ">" as the 11th character
      {"0123456789 >", true, false},  // ">" as the 12th
      {"--- GoldED", false, false},
      {"---> x", false, true},
      {"--", true, false},
      {"@PID: x", false, false},
      {"@>", false, true},
      {" * Origin: Home (2:5020/1)", false, false},
      {" * origin: home", true, false},
      {"* Origin: x", true, false},
      {"\x01MSGID: 2:5020/1 abc", true, false},
      {"SEEN-BY: 5020/1", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWrittenLine(c.line), c.written) << c.line;
    EXPECT_EQ(IsQuotedLine(c.line), c.quoted) << c.line;
  }
  // ">" at every place of lines of every length up to 20, among bytes next to it
  // in value ("=", "?", ">" with the high bit): quoted exactly within the first 11.
  for (size_t len = 1; len <= 20; ++len) {
    for (size_t at = 0; at < len; ++at) {
      std::string line(len, '?');
      // XOR with ">" turns these fillers into 0x03, 0x80 and 0x01, the values closest to tripping
      // a test for a zero byte.
      for (size_t i = 0; i < len; i += 2) line[i] = i % 4 == 0 ? '=' : '\xBE';
      line[at] = '>';
      // Places count from 0. Places 8 to 10 are seen only by the second word, and place 11 is the
      // first that must not count.
      EXPECT_EQ(IsQuotedLine(line), at < 11) << len << " " << at;
    }
    EXPECT_FALSE(IsQuotedLine(std::string(len, '\xBE'))) << len;
  }
}

// The first date lies exactly on the lower bound of the year, which is inclusive. The last shows
// that a zero month alone is enough to make a date unknown.
TEST(AreaScan, DateKnown) {
  EXPECT_TRUE(DateKnown(At(1, 1, 1980)));
  EXPECT_FALSE(DateKnown(At(0, 0, 1980)));  // a zero stamp
  EXPECT_FALSE(DateKnown(At(0, 0, 2000)));  // an unreadable date text
  EXPECT_FALSE(DateKnown(At(1, 1, 1970)));  // a zero time in seconds
  EXPECT_FALSE(DateKnown(At(5, 0, 2024)));
}

TEST_F(Scan, WindowOfDays) {
  Add(1, At(27, 2, 2024));
  Add(2, At(28, 2, 2024, 0));
  Add(3, At(29, 2, 2024, 23));
  Add(4, At(1, 3, 2024, 0));  // today
  Add(5, At(7, 3, 2024));     // in the future
  // With 1 day the window opens on 29 February and takes messages 3, 4 and 5. A negative number
  // means no window at all, and the largest one checks that Today minus the days does not
  // overflow.
  const std::vector<std::pair<int32_t, int32_t>> cases = {
      {0, 2}, {1, 3}, {2, 4}, {3, 5}, {-1, 5}, {-100, 5}, {2147483647, 5}};
  for (const auto& [days, counted] : cases) {
    // A fresh area and fresh tables for each case, since ScanBase overwrites DaysToStat with the
    // days it covered.
    AreaDef a("X");
    a.DaysToStat = days;
    EchoStats s;
    ScanBase(base, a, s, data);
    EXPECT_EQ(a.MsgCount, counted) << days;
  }
}

TEST_F(Scan, CountsAndResults) {
  area.DaysToStat = -1;
  area.ByTime = true;
  area.ByTo = 1;
  area.BySubjects = 1;
  Add(1, At(28, 2, 2024, 10), At(28, 2, 2024, 13));  // 3 hours
  Add(2, At(1, 3, 2024, 23), At(2, 3, 2024, 3));     // 24 + 20 = 44 hours
  Add(3, At(1, 3, 2024, 5), At(1, 3, 2024, 5));      // 0: left out of the average
  Add(4, At(28, 2, 2024, 25), At(0, 0, 1980));       // unknown arrival; hour 25 uncounted
  base.Msgs[2].From = "";
  base.Msgs[2].To = "";
  base.Msgs[2].Subj = "";
  base.Msgs[3].From = "ALEX";
  base.Msgs[1].Lines = {"\x01MSGID: x", "Hi", "> q", "", "--- ed", " * Origin: o (1:2/3)"};
  base.Msgs[1].TextSize = 40;
  Run();
  EXPECT_EQ(area.MsgCount, 4);
  // Only two messages have a delivery time above 0, so the divisor is 2 and not 4; 47 / 2 is cut
  // to 23.
  EXPECT_EQ(area.AvgDelivery, (3 + 44) / 2);
  EXPECT_EQ(area.DaysToStat, 2);  // 28.02 to 01.03.2024 across the 29th
  EXPECT_EQ(area.PerDay, 2);
  EXPECT_EQ(area.FirstDate, "28.02.2024");
  EXPECT_EQ(area.LastDate, "01.03.2024");
  EXPECT_EQ(stats.Days.size(), 2u);
  EXPECT_EQ(stats.Days[0].Count, 2);
  EXPECT_EQ(stats.Hours[10] + stats.Hours[23] + stats.Hours[5], 3);
  // The sum over the whole table shows that the message with hour 25 was not counted under some
  // other hour.
  int hours = 0;
  for (int h : stats.Hours) hours += h;
  EXPECT_EQ(hours, 3);

  // Entries stand in order of first appearance: messages 1 and 4 share "Alex", message 2 has the
  // empty name, and "ALEX" differs by case. This is an ASSERT because the indexing below needs
  // three entries.
  ASSERT_EQ(stats.Writers.size(), 3u);
  EXPECT_EQ(stats.Writers[0].Name, "Alex");
  EXPECT_EQ(stats.Writers[0].Count, 2);
  EXPECT_EQ(stats.Writers[1].Name, " ");
  EXPECT_EQ(stats.Writers[2].Name, "ALEX");
  EXPECT_EQ(stats.Recipients.size(), 2u);
  EXPECT_EQ(stats.Recipients[1].Name, " ");
  EXPECT_EQ(stats.Subjects[1].Name, " ");
  const SizeStat& alex = stats.Sizes[0];
  EXPECT_EQ(alex.Name, "Alex");
  // 40 from message 1 and the default 100 from message 4.
  EXPECT_EQ(alex.Size, 140);
  EXPECT_EQ(alex.Lines, 4);  // kludge, "Hi", "> q", empty
  EXPECT_EQ(alex.Quoted, 1);
}

TEST_F(Scan, OptionalTablesStayEmpty) {
  area.DaysToStat = -1;
  Add(1, At(1, 3, 2024, 7));
  Run();
  EXPECT_EQ(stats.Recipients.size(), 0u);  // ByTo 0
  EXPECT_EQ(stats.Subjects.size(), 0u);
  EXPECT_EQ(stats.Hours[7], 0);         // ByTime off
  EXPECT_EQ(stats.Writers.size(), 1u);  // always gathered
  EXPECT_EQ(stats.Sizes.size(), 1u);
  EXPECT_EQ(stats.Days.size(), 1u);
  // The first and last day are the same, so the difference is 0, and PerDay is then the message
  // count itself instead of a division by zero.
  EXPECT_EQ(area.DaysToStat, 0);
  EXPECT_EQ(area.PerDay, 1);
}

TEST_F(Scan, NothingCounted) {
  area.DaysToStat = 5;
  // ScanBase writes AvgDelivery only when there were delivery hours to add up, so the value set
  // here is the one expected back.
  area.AvgDelivery = 0;
  Add(1, At(1, 1, 2020));
  Run();
  EXPECT_EQ(area.MsgCount, 0);
  EXPECT_EQ(area.DaysToStat, 0);
  EXPECT_EQ(area.PerDay, 0);
  EXPECT_EQ(area.AvgDelivery, 0);
  EXPECT_EQ(area.FirstDate, "");
  EXPECT_EQ(area.LastDate, "");
}

TEST_F(Scan, MessagesThatDoNotLoadAreSkipped) {
  area.DaysToStat = -1;
  Add(1, At(1, 3, 2024));
  Add(2, At(1, 3, 2024));
  Add(3, At(1, 3, 2024));
  base.Msgs[2].Loads = false;
  Run();
  EXPECT_EQ(area.MsgCount, 2);
  EXPECT_EQ(base.Opened, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(base.CloseCalls, 3);  // closed whether or not it loaded
}

TEST_F(Scan, StartPointFromTheDataFile) {
  area.DaysToStat = -1;
  area.UseDataFile = true;
  // In small letters on purpose: the entry is kept under the upper-case tag, and the single entry
  // found after the scan shows that no second one was made.
  area.Tag = "ru.test";
  for (int32_t n : {100, 120, 130, 150}) Add(n, At(1, 3, 2024));

  FindOrAddEntry(data, "RU.TEST").LastMsgNum = 120;
  Run();
  EXPECT_EQ(base.SeekFirstCalls.back(), 120);
  EXPECT_EQ(area.MsgCount, 3);  // 120 itself is scanned again
  EXPECT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0]->LastMsgNum, 150);

  data[0]->LastMsgNum = 200;  // above the base's highest number
  Run();
  EXPECT_EQ(base.SeekFirstCalls.back(), 0);

  base.High = 70000;  // kept to its low 16 bits
  Run();
  // 70000 - 65536 = 4464.
  EXPECT_EQ(data[0]->LastMsgNum, 4464);
}

TEST_F(Scan, NewDataFileEntryAndAreasWithoutIt) {
  area.DaysToStat = -1;
  Add(7, At(1, 3, 2024));
  Run();  // UseDataFile off: the data file is not touched
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(base.SeekFirstCalls.back(), 0);
  area.UseDataFile = true;
  Run();
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0]->Tag, "RU.TEST");
  EXPECT_EQ(data[0]->LastMsgNum, 7);
}

// Both areas fail before ScanBase is reached, so neither the tables nor the data file can change.
// The capture gathers the two messages in the order of the calls.
TEST(AreaScan, AreasThatCannotBeScanned) {
  ConsoleCapture con;
  EchoStats stats;
  DataList data;
  AreaDef none("A");
  EXPECT_FALSE(ScanArea(none, stats, data));
  AreaDef hudson("B");
  hudson.BasePath = "HC:\\HUDSON";
  hudson.UseDataFile = true;
  EXPECT_FALSE(ScanArea(hudson, stats, data));
  EXPECT_EQ(con.Text(), "not defined. Skipped. \r\nUnable to open message base.\r\n");
  EXPECT_TRUE(data.empty());  // a base that did not open leaves the data file alone
}

TEST(AreaScan, SpinnerFrames) {
  {
    ConsoleCapture con;
    {
      Spinner s(true);
      for (int i = 0; i < 6; ++i) s.Step();
    }
    // Seven frames for six steps: the constructor draws the first frame without moving on, so the
    // first Step draws it again. The check comes after the spinner is gone, which shows that its
    // destructor writes nothing.
    EXPECT_EQ(con.Text(), "\\\\|/-\\|");
  }
  ConsoleCapture con;
  {
    Spinner s(false);
    s.Step();
  }
  EXPECT_EQ(con.Text(), "");
}


// Counting one message's header at once, each look-up made where it is needed:
// what HeaderCounter must leave.
SizeStat& CountHeader(EchoStats& Stats, const AreaDef& Area, const DateTimeRec& Written,
                      const std::string& From, const std::string& To, const std::string& Subj,
                      int32_t TextSize) {
  auto counted = [](const std::string& Name) { return Name.empty() ? std::string(" ") : Name; };
  if (Area.ByTime && Written.Hour < 24) ++Stats.Hours[Written.Hour];
  ++FindOrAddDay(Stats.Days, Written).Count;
  ++FindOrAddName(Stats.Writers, counted(From)).Count;
  SizeStat& size = FindOrAddSize(Stats.Sizes, counted(From));
  size.Size += TextSize;
  if (Area.ByTo > 0) ++FindOrAddName(Stats.Recipients, counted(To)).Count;
  if (Area.BySubjects > 0) ++FindOrAddName(Stats.Subjects, counted(Subj)).Count;
  return size;
}

// The look-ups finished later must leave exactly what counting each message at
// once leaves: the same entries in the same order of first appearance, the same
// counts, sizes and lines, for walks of every length around the two pending.
TEST(AreaScan, HeaderCounterMatchesCountingAtOnce) {
  AreaDef area("X");
  area.ByTo = area.BySubjects = 1;
  area.ByTime = true;
  // Writes a table out in the order of its entries, so one string comparison covers names, counts
  // and order.
  auto text = [](const NameList& l) {
    std::string out;
    for (const auto& e : l) out += std::string(e->Name) + "=" + std::to_string(e->Count) + ";";
    return out;
  };
  auto sizes = [](const SizeList& l) {
    std::string out;
    for (const auto& e : l)
      out += std::string(e->Name) + "=" + std::to_string(e->Size) + "/" + std::to_string(e->Lines) +
             "/" + std::to_string(e->Quoted) + ";";
    return out;
  };
  // The third message is the first to push an older one out of the ring of three. Walks of 1 or 2
  // messages reach the name tables only when the counter finishes.
  for (int n : {0, 1, 2, 3, 4, 40}) {
    EchoStats now, later;
    {
      // The inner block ends the counter before the tables are compared; until then up to two
      // messages may still be pending.
      HeaderCounter counter(later, area);
      for (int i = 0; i < n; ++i) {
        // Names that come back, new ones and empty ones; every message's lines
        // counted into the counters each way returns.
        const std::string from = i % 7 == 3 ? "" : "From " + std::to_string(i * i % 5);
        const std::string to = "To " + std::to_string(i % 3);
        const std::string subj = i % 5 == 1 ? "" : std::string(static_cast<size_t>(i % 4) * 30, 's');
        // Hours run up to 29 in the longest walk, so both ways must also leave out the hours from
        // 24 on.
        const DateTimeRec d = At(static_cast<uint16_t>(1 + i % 3), 3, 2024, static_cast<uint16_t>(i % 30));
        // One reference leads into the sender's entry, the other to the counters of this message
        // alone. Both are used at once, because the next count may move the entry or reuse the
        // ring place.
        SizeStat& a = CountHeader(now, area, d, from, to, subj, 10 + i);
        SizeStat& b = counter.Count(d, from, to, subj, 10 + i);
        a.Lines += i;
        b.Lines += i;
        a.Quoted += i % 2;
        b.Quoted += i % 2;
      }
      if (n == 40) counter.Finish();  // and again by the destructor: nothing twice
    }
    EXPECT_EQ(text(later.Writers), text(now.Writers)) << n;
    EXPECT_EQ(text(later.Recipients), text(now.Recipients)) << n;
    EXPECT_EQ(text(later.Subjects), text(now.Subjects)) << n;
    EXPECT_EQ(sizes(later.Sizes), sizes(now.Sizes)) << n;
    EXPECT_EQ(std::vector<int32_t>(std::begin(later.Hours), std::end(later.Hours)),
              std::vector<int32_t>(std::begin(now.Hours), std::end(now.Hours)));
    ASSERT_EQ(later.Days.size(), now.Days.size());
    for (size_t i = 0; i < now.Days.size(); ++i) EXPECT_EQ(later.Days[i].Count, now.Days[i].Count);
  }
}

}  // namespace

namespace {

// A base whose texts lie in a memory stream, read in place by the line walk.
class TextBase : public FakeBase {
 public:
  std::map<int32_t, std::string> Texts;
  bool OpenMsg() override {
    if (!FakeBase::OpenMsg()) return false;
    auto s = std::make_unique<MemoryStream>();
    const std::string& t = Texts[GetMsgNum()];
    // Written in pieces because the length passed to Write has 16 bits, while the texts here reach
    // 319,999 bytes.
    for (size_t i = 0; i < t.size(); i += 30000)
      s->Write(t.data() + i, static_cast<uint16_t>(std::min<size_t>(30000, t.size() - i)));
    // Back to the start, since writing leaves the position at the end and the text is read from
    // the current position.
    s->Seek(0);
    SetTextStream(std::move(s));
    return true;
  }
};

}  // namespace

// The scan with its lines counted on worker threads leaves the size table the
// scan on one thread leaves: texts across blocks, bigger than a batch, empty,
// and runs of tiny ones, more in a batch than a pool keeps places for.
TEST(AreaScan, LineWorkersCountAsOneThreadDoes) {
  SetFixedClock(platform::LocalTime{2024, 3, 1, 10, 30, 0, 0});
  // A fixed seed gives the same messages in every run, so a failure can be repeated.
  std::mt19937 rng(11);
  TextBase base;
  static const char kBytes[] = "ab >@-*\r\n\n ---> * Origin";
  for (int32_t n = 1; n <= 9000; ++n) {
    FakeMsg m;
    m.Written = At(1, 2, 2024);
    m.From = "From " + std::to_string(rng() % 40);
    base.Msgs[n] = m;
    // Messages below 5000 have 0 to 7 bytes and later ones up to 2,999, while every 500th gets at
    // least 20,000.
    size_t size = n < 5000 ? rng() % 8 : rng() % 3000;
    if (n % 500 == 0) size = 20000 + rng() % 300000;
    std::string t(size, ' ');
    // The bytes are mostly line ends and the characters the line rules look for, so short random
    // texts still meet those rules. The 1 taken off sizeof keeps the closing zero byte out.
    for (char& c : t) c = kBytes[rng() % (sizeof kBytes - 1)];
    base.Texts[n] = t;
  }
  // Everything but the number of workers is the same or new for each call, so a difference between
  // the strings can come only from how the lines were counted.
  auto sizes = [&base](int Workers) {
    LinePool::SetLineWorkers(Workers);
    AreaDef area("X");
    EchoStats stats;
    DataList data;
    ScanBase(base, area, stats, data);
    std::string out;
    for (const auto& e : stats.Sizes)
      out += std::string(e->Name) + "=" + std::to_string(e->Size) + "/" + std::to_string(e->Lines) + "/" +
             std::to_string(e->Quoted) + ";";
    return out;
  };
  const std::string one = sizes(0);
  EXPECT_EQ(sizes(1), one);
  EXPECT_EQ(sizes(3), one);
  // The checks above are EXPECTs, so a failure still reaches these two lines and later tests do
  // not inherit the settings.
  LinePool::SetLineWorkers(-1);
  SetFixedClock(std::nullopt);
}
