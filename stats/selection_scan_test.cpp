// Which messages a scan counts, on real bases of each kind and on both walks
// (the walk on one thread and the reader threads): periods at their edges, the
// arrival date with stamps of 0, and the rules that leave messages out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/area_def.h"
#include "msgbase/base_factory.h"
#include "msgbase/msg_base.h"
#include "stats/area_scan.h"
#include "stats/data_file.h"
#include "stats/echo_stats.h"
#include "support/clock.h"
#include "support/dates.h"
#include "support/period.h"
#include "support/streams.h"
#include "tests/support/jam_fixture.h"
#include "tests/support/msg_fixture.h"

namespace {

namespace fs = std::filesystem;

DateTimeRec At(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
  DateTimeRec r;
  r.Year = static_cast<uint16_t>(y);
  r.Month = static_cast<uint16_t>(mo);
  r.Day = static_cast<uint16_t>(d);
  r.Hour = static_cast<uint16_t>(h);
  r.Min = static_cast<uint16_t>(mi);
  r.Sec = static_cast<uint16_t>(s);
  return r;
}

struct Msg {
  std::string From, To = "All", Subj = "Hi", Pid;  // Pid empty: no PID kludge
  DateTimeRec Written;
  DateTimeRec Arrived{};  // Year 0: unknown (a stamp of 0)
};

// The messages stored in a base of the kind ('M' *.MSG, 'J' JAM, 'S' Squish) under
// Dir; returns the area's base path. *.MSG files carry an arrival stamp of 0 where
// the arrival is unknown, as CrashMail writes them; JAM a time of 0.
std::string MakeBase(char Kind, const fs::path& Dir, const std::vector<Msg>& Msgs) {
  const std::string path = (Dir / std::string(1, Kind)).string();
  if (Kind == 'M') {
    fs::create_directories(path);
    for (size_t i = 0; i < Msgs.size(); ++i) {
      const Msg& m = Msgs[i];
      msgfix::MsgHeader h;
      h.From = m.From;
      h.To = m.To;
      h.Subject = m.Subj;
      h.DateText = FormatMsgDate(m.Written);
      const DateTimeRec& w = m.Written;
      h.DateWritten = msgfix::Stamp(w.Year, w.Month, w.Day, w.Hour, w.Min, w.Sec);
      const DateTimeRec& a = m.Arrived;
      h.DateArrived = a.Year == 0 ? 0 : msgfix::Stamp(a.Year, a.Month, a.Day, a.Hour, a.Min, a.Sec);
      std::string text = m.Pid.empty() ? "" : "\x01PID: " + m.Pid + "\r";
      text += "Hello\r> quoted\r";
      jamfix::WriteFile(fs::path(path) / (std::to_string(i + 1) + ".msg"),
                        msgfix::MsgFile(h, text));
    }
    return "M" + path;
  }
  std::unique_ptr<MsgBase> b;
  EXPECT_TRUE(NewMsgBase(std::string(1, Kind) + path, b));
  EXPECT_TRUE(b->CreateBase(path));
  for (const Msg& m : Msgs) {
    EXPECT_TRUE(b->StartNewMsg());
    b->SetMailType(1);
    b->SetFrom(m.From);
    b->SetTo(m.To);
    b->SetSubj(m.Subj);
    b->SetDateWritten(m.Written);
    DateTimeRec unknown;  // month 0 in a Squish stamp; time 0 in JAM
    if (Kind == 'J') UnixToDateTime(0, unknown);
    b->SetDateArrived(m.Arrived.Year == 0 ? unknown : m.Arrived);
    if (!m.Pid.empty()) b->PutString("\x01PID: " + m.Pid);
    b->PutString("Hello");
    b->PutString("> quoted");
    EXPECT_TRUE(b->WriteMsg());
  }
  CloseMsgBase(b);
  return std::string(1, Kind) + path;
}

struct Walk {
  const char* Name;
  unsigned Readers;
  size_t Chunk;
};
constexpr Walk kWalks[] = {{"one thread", 0, 2048}, {"readers", 2, 1}};

struct Result {
  std::string Counted;  // senders in the order the scan first met them
  std::string Period;   // FirstDate-LastDate
  int32_t Lines = -1;   // the written lines of the sender Kim
};

Result Scan(const std::string& BasePath, AreaDef Area, const Walk& W, DataList* Kept = nullptr) {
  ScanTuning tuning;
  tuning.Readers = W.Readers;
  tuning.Chunk = W.Chunk;
  SetScanTuning(&tuning);
  Area.BasePath = BasePath;
  EchoStats stats;
  DataList none;
  DataList& data = Kept != nullptr ? *Kept : none;
  EXPECT_TRUE(ScanArea(Area, stats, data));
  SetScanTuning(nullptr);
  Result r;
  for (const NameCount* e : stats.Writers)
    r.Counted += (r.Counted.empty() ? "" : ",") + std::string(e->Name);
  r.Period = Area.FirstDate + "-" + Area.LastDate;
  for (const SizeStat* s : stats.Sizes)
    if (s->Name == "Kim") r.Lines = s->Lines;
  EXPECT_EQ(Area.MsgCount, static_cast<int32_t>(stats.Writers.size()));  // one message each
  return r;
}

class SelectionScan : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterStreamFactories();
    SetFixedClock(platform::LocalTime{2024, 3, 1, 10, 30, 0, 0});  // a Friday
  }
  void TearDown() override { SetFixedClock(std::nullopt); }
  jamfix::TempDir dir_;
};

TEST_F(SelectionScan, PeriodsAtTheirEdgesAndTheArrivalDate) {
  const std::vector<Msg> msgs = {
      {"Jan31", "All", "Hi", "", At(2024, 1, 31, 23, 59, 58)},
      {"Feb01", "All", "Hi", "", At(2024, 2, 1, 0, 0, 0)},
      {"Feb29", "All", "Hi", "", At(2024, 2, 29, 23, 59, 0), At(2024, 3, 1, 1, 0, 0)},
      {"Mar01", "All", "Hi", "", At(2024, 3, 1, 0, 0, 0)},
      {"Mar05", "All", "Hi", "", At(2024, 3, 5)},  // dated in the future
  };
  struct Case {
    const char* form;  // a period form, or a daystostat number after "daystostat "
    bool arrived;
    const char* counted;
    const char* period;
  };
  const Case cases[] = {
      {"daystostat -1", false, "Jan31,Feb01,Feb29,Mar01,Mar05", "31.01.2024-05.03.2024"},
      {"daystostat 1", false, "Feb29,Mar01,Mar05", "29.02.2024-05.03.2024"},
      {"lastmonth", false, "Feb01,Feb29", "01.02.2024-29.02.2024"},
      // Feb29 arrived on 1 March; the others have no arrival date and are
      // selected by their date written. The period line keeps the dates written.
      {"lastmonth", true, "Feb01", "01.02.2024-01.02.2024"},
      {"month", true, "Feb29,Mar01,Mar05", "29.02.2024-05.03.2024"},
      {"month", false, "Mar01,Mar05", "01.03.2024-05.03.2024"},
      {"yesterday", false, "Feb29", "29.02.2024-29.02.2024"},
      {"week", false, "Feb29,Mar01,Mar05", "29.02.2024-05.03.2024"},  // Monday 26 February on
      {"lastweek", false, "", "-"},                                   // 19 to 25 February
      {"2024-01-31 2024-02-01", false, "Jan31,Feb01", "31.01.2024-01.02.2024"},
  };
  for (const char kind : {'M', 'J', 'S'}) {
    const std::string base = MakeBase(kind, dir_.Path(), msgs);
    for (const Walk& w : kWalks) {
      for (const Case& c : cases) {
        AreaDef area("T");
        const std::string form = c.form;
        if (form.starts_with("daystostat "))
          area.DaysToStat = std::stoi(form.substr(11));
        else
          ASSERT_TRUE(ParsePeriod(form, area.Period)) << form;
        area.ByArrived = c.arrived;
        const Result r = Scan(base, std::move(area), w);
        const std::string what =
            std::string(1, kind) + ", " + w.Name + ", " + c.form + (c.arrived ? " arrived" : "");
        EXPECT_EQ(r.Counted, c.counted) << what;
        EXPECT_EQ(r.Period, c.period) << what;
      }
    }
  }
}

// The data file keeps working: the scan starts at the number it kept, the period
// applies on top, and the number kept afterwards is the base's highest whatever
// the period counted.
TEST_F(SelectionScan, PeriodOnTopOfTheDataFile) {
  const std::vector<Msg> msgs = {
      {"Jan31", "All", "Hi", "", At(2024, 1, 31)}, {"Feb01", "All", "Hi", "", At(2024, 2, 1)},
      {"Feb29", "All", "Hi", "", At(2024, 2, 29)}, {"Mar01", "All", "Hi", "", At(2024, 3, 1)},
      {"Feb10", "All", "Hi", "", At(2024, 2, 10)},
  };
  const struct {
    const char* form;
    const char* counted;
  } cases[] = {{"days -1", "Feb29,Mar01,Feb10"}, {"lastmonth", "Feb29,Feb10"}, {"month", "Mar01"}};
  for (const char kind : {'M', 'J', 'S'}) {
    const std::string base = MakeBase(kind, dir_.Path(), msgs);
    for (const Walk& w : kWalks) {
      for (const auto& c : cases) {
        DataList kept;
        FindOrAddEntry(kept, "T").LastMsgNum = 3;
        AreaDef area("T");
        area.UseDataFile = true;
        ASSERT_TRUE(ParsePeriod(c.form, area.Period));
        if (area.Period.Kind == PeriodKind::Days) area.DaysToStat = area.Period.N;  // as the parser does
        const Result r = Scan(base, std::move(area), w, &kept);
        const std::string what = std::string(1, kind) + ", " + w.Name + ", " + c.form;
        EXPECT_EQ(r.Counted, c.counted) << what;
        EXPECT_EQ(kept[0]->LastMsgNum, kind == 'J' ? 6 : 5) << what;  // JAM's is one past its highest
      }
    }
  }
}

TEST_F(SelectionScan, ExclusionsAndOwnPosts) {
  const DateTimeRec day = At(2024, 2, 10);
  const std::vector<Msg> msgs = {
      {"Rules Robot", "All", "Hi", "", day},
      {"Bob", "MODERATOR", "Hi", "", day},
      {"Ann", "All", "ECHO RULES", "", day},
      {"Eve", "All", "Hi", "RulesBot 1.0", day},
      {"Norvel", "All", "Statistics of T", "Norvel/W32 0.2.7", day},
      {"Kim", "All", "Hi", "GoldED+/LNX 1.1.5", day},
  };
  const std::vector<ExcludeRule> rules = {
      {ExcludeField::From, "rules robot"},
      {ExcludeField::To, "Moderator"},
      {ExcludeField::Subject, "Echo Rules"},
      {ExcludeField::Pid, "rulesbot"},
  };
  struct Case {
    bool rules, ownOut;
    const char* counted;
  };
  const Case cases[] = {
      {true, true, "Kim"},
      {true, false, "Norvel,Kim"},  // countown yes
      {false, true, "Rules Robot,Bob,Ann,Eve,Kim"},
      {false, false, "Rules Robot,Bob,Ann,Eve,Norvel,Kim"},
  };
  for (const char kind : {'M', 'J', 'S'}) {
    const std::string base = MakeBase(kind, dir_.Path(), msgs);
    for (const Walk& w : kWalks) {
      for (const Case& c : cases) {
        AreaDef area("T");
        area.DaysToStat = -1;
        if (c.rules) area.Excludes = rules;
        area.OwnPostsOut = c.ownOut;
        const Result r = Scan(base, std::move(area), w);
        const std::string what = std::string(1, kind) + ", " + w.Name + ", " + c.counted;
        EXPECT_EQ(r.Counted, c.counted) << what;
        // Looking for the PID leaves the text to be counted whole: the PID line,
        // "Hello" and "> quoted".
        EXPECT_EQ(r.Lines, 3) << what;
      }
    }
  }
}

}  // namespace
