// JAM bases written by two independent tossers (CrashMail II and hpt), and one
// damaged by CrashMail's maintenance tool, read against the values decoded from
// their bytes independently (tests/data/jam/*/expected.tsv).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "msgbase/base_factory.h"
#include "msgbase/jam_base.h"
#include "support/bytes.h"
#include "tests/support/jam_fixture.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(NORVEL_TEST_DATA) / "jam";

struct Expected {
  std::string Area;
  int32_t Num = 0;
  std::string From, To, Subj, Written, Arrived;
  int32_t TextSize = 0;
};

std::vector<Expected> ReadExpected(const fs::path& file) {
  std::vector<Expected> out;
  std::istringstream in(jamfix::ReadFile(file));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      f.push_back(line.substr(start, tab - start));
    }
    f.push_back(line.substr(start));
    if (f.size() != 8) continue;
    out.push_back({f[0], std::stoi(f[1]), f[2], f[3], f[4], f[5], f[6], std::stoi(f[7])});
  }
  return out;
}

std::string DateText(const DateTimeRec& d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", d.Year, d.Month, d.Day, d.Hour,
                d.Min, d.Sec);
  return buf;
}

// A copy of a fixture set in a temporary directory, so that parallel tests never
// meet on one file's locks.
class JamTosserSet : public ::testing::Test {
 protected:
  void SetUp() override { RegisterStreamFactories(); }
  fs::path Copy(const std::string& set) {
    const fs::path to = dir.Path() / set;
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(kData / set)) {
      fs::copy_file(e.path(), to / e.path().filename());
    }
    return to;
  }
  // Reads every message of every area named in the set's expected values, as the
  // area scan does, and compares.
  void CheckSet(const std::string& set, const std::string& baseNameCase) {
    const fs::path base = Copy(set);
    const auto expected = ReadExpected(base / "expected.tsv");
    ASSERT_FALSE(expected.empty());
    std::map<std::string, std::vector<Expected>> byArea;
    for (const auto& e : expected) byArea[e.Area].push_back(e);
    for (const auto& [area, msgs] : byArea) {
      std::string name = area;
      if (baseNameCase == "lower") {
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      std::unique_ptr<MsgBase> mb;
      ASSERT_TRUE(OpenMsgBase("J" + (base / name).string(), mb)) << area;
      size_t i = 0;
      for (mb->SeekFirst(0); mb->SeekFound(); mb->SeekNext(), ++i) {
        ASSERT_LT(i, msgs.size()) << area;
        const Expected& e = msgs[i];
        const std::string where = set + " " + area + " #" + std::to_string(e.Num);
        EXPECT_EQ(e.Num, mb->GetMsgNum()) << where;
        ASSERT_TRUE(mb->OpenMsg()) << where;
        DateTimeRec d;
        mb->GetDateWritten(d);
        EXPECT_EQ(e.Written, DateText(d)) << where;
        mb->GetDateArrived(d);
        EXPECT_EQ(e.Arrived, DateText(d)) << where;
        EXPECT_EQ(e.From, mb->GetFrom()) << where;
        EXPECT_EQ(e.To, mb->GetTo()) << where;
        EXPECT_EQ(e.Subj, mb->GetSubj()) << where;
        EXPECT_EQ(e.TextSize, mb->GetTextSize()) << where;
        int lines = 0;
        while (!mb->EndOfText() && lines < 100000) {
          mb->GetString();
          ++lines;
        }
        EXPECT_TRUE(mb->EndOfText()) << where;
        mb->CloseMsg();
      }
      EXPECT_EQ(msgs.size(), i) << area;
      EXPECT_TRUE(CloseMsgBase(mb));
    }
  }
  jamfix::TempDir dir;
};

TEST_F(JamTosserSet, CrashMailBasesReadAsStored) { CheckSet("crashmail", "upper"); }

TEST_F(JamTosserSet, HptBasesWithoutLastReadFilesReadAsStored) { CheckSet("hpt", "lower"); }

// crashmaint left headers with negative SubfieldLen and TxtLen values: those
// messages load with no subfields and no body, every other one as stored.
TEST_F(JamTosserSet, BasesDamagedByMaintenanceAreWalkedToTheirEnd) {
  CheckSet("crashmail-maint", "upper");
}

// hpt fills the index UserCRC with the same CRC of the recipient's name.
TEST_F(JamTosserSet, IndexCrcOfHptIsTheNameCrcOfTheRecipient) {
  const fs::path base = Copy("hpt");
  for (const char* area : {"test.one", "ru.test", "local.chat"}) {
    const std::string jdx = jamfix::ReadFile(base / (std::string(area) + ".jdx"));
    JamBase jam;
    ASSERT_TRUE(jam.OpenBase((base / area).string()));
    int checked = 0;
    for (jam.SeekFirst(0); jam.SeekFound(); jam.SeekNext(), ++checked) {
      ASSERT_TRUE(jam.OpenMsg());
      const size_t at = static_cast<size_t>(jam.GetMsgNum() - jam.BaseHeader().BaseMsgNum) * 8;
      EXPECT_EQ(GetU32LE(reinterpret_cast<const unsigned char*>(jdx.data()) + at),
                NameCrc(jam.GetTo()))
          << area << " #" << jam.GetMsgNum() << " " << jam.GetTo();
    }
    EXPECT_GT(checked, 0);
  }
}

struct FileState {
  std::string Bytes;
  fs::file_time_type Time;
  bool operator==(const FileState& o) const { return Bytes == o.Bytes && Time == o.Time; }
};

std::map<std::string, FileState> Snapshot(const fs::path& dir) {
  std::map<std::string, FileState> s;
  for (const auto& e : fs::directory_iterator(dir)) {
    s[e.path().filename().string()] = {jamfix::ReadFile(e.path()), fs::last_write_time(e.path())};
  }
  return s;
}

// A statistics pass (open, walk, load every message with all it reads, close)
// leaves every file of a JAM base as it was: same bytes, same modification time,
// no file added. The base header is not written back at all when nothing changed.
TEST_F(JamTosserSet, AStatisticsPassChangesNoFile) {
  for (const auto& [set, area] : std::vector<std::pair<std::string, std::string>>{
           {"crashmail", "TEST.ONE"}, {"hpt", "ru.test"}}) {
    const fs::path base = Copy(set);
    // Put the modification times in the past, so that a write now would show.
    for (const auto& e : fs::directory_iterator(base)) {
      fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::hours(48));
    }
    const auto before = Snapshot(base);
    std::unique_ptr<MsgBase> mb;
    ASSERT_TRUE(OpenMsgBase("J" + (base / area).string(), mb));
    mb->GetHighMsgNum();
    int loaded = 0;
    for (mb->SeekFirst(0); mb->SeekFound(); mb->SeekNext()) {
      if (mb->OpenMsg()) {
        ++loaded;
        DateTimeRec d;
        mb->GetDateWritten(d);
        mb->GetDateArrived(d);
        mb->GetFrom();
        mb->GetTo();
        mb->GetSubj();
        mb->GetTextSize();
        while (!mb->EndOfText()) mb->GetString();
      }
      mb->CloseMsg();
    }
    mb->GetHighMsgNum();
    mb->GetLastRead(0);
    ASSERT_TRUE(CloseMsgBase(mb));
    EXPECT_GT(loaded, 10);
    EXPECT_TRUE(before == Snapshot(base)) << set;
  }
}

}  // namespace
