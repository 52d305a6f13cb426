// Second readers of an open base (NewReader): each message loads through a reader
// exactly as through the base, in any order, and a reader changes no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/base_factory.h"
#include "msgbase/jam_base.h"
#include "msgbase/msg_base.h"
#include "msgbase/squish_base.h"
#include "tests/support/e2e.h"

namespace {

namespace fs = std::filesystem;

// Everything the scan asks of a loaded message, as one text.
std::string Loaded(MsgBase& B) {
  if (!B.OpenMsg()) return "(fails)";
  DateTimeRec w, a;
  B.GetDateWritten(w);
  B.GetDateArrived(a);
  std::string from, to, subj;
  B.GetNames(from, to, subj);
  std::string out = from + "|" + to + "|" + subj + "|" + std::to_string(w.Year) + "-" +
                    std::to_string(w.Month) + "-" + std::to_string(w.Day) + " " + std::to_string(w.Hour) +
                    ":" + std::to_string(w.Min) + "|" + std::to_string(a.Day) + "|" +
                    std::to_string(B.GetTextSize()) + "\n";
  while (!B.EndOfText()) {
    const std::string line = B.GetString();
    // A MSGID line that loading makes up carries a new serial each time.
    out += line.rfind("\x01MSGID:", 0) == 0 ? "\x01MSGID" : line;
    out += "\n";
  }
  B.CloseMsg();
  return out;
}

// The tosser fixtures copied into Dir; the base paths as the program names them.
std::vector<std::string> CopyFixtures(const e2e::TempDir& Dir) {
  const fs::path data(NORVEL_TEST_DATA);
  std::vector<std::string> bases;
  for (const char* sub : {"squish/hpt", "jam/crashmail-maint"}) {
    const bool squish = std::string(sub).rfind("squish", 0) == 0;
    for (const auto& e : fs::directory_iterator(data / sub)) {
      const std::string ext = e.path().extension().string();
      if (ext == ".tsv") continue;
      fs::copy_file(e.path(), fs::path(Dir.Path()) / e.path().filename());
      if (ext == ".sqd" || ext == ".jhr")
        bases.push_back((squish ? "S" : "J") + (fs::path(Dir.Path()) / e.path().stem()).string());
    }
  }
  return bases;
}

std::string FilesOf(const e2e::TempDir& Dir) {
  std::string all;
  for (const auto& e : fs::directory_iterator(Dir.Path())) all += Dir.Read(e.path().filename().string());
  return all;
}

TEST(BaseReader, LoadsEveryMessageAsTheBaseDoesInAnyOrder) {
  RegisterStreamFactories();
  e2e::TempDir dir;
  const std::vector<std::string> bases = CopyFixtures(dir);
  ASSERT_GE(bases.size(), 4u);
  const std::string before = FilesOf(dir);
  for (const std::string& path : bases) {
    SCOPED_TRACE(path);
    std::unique_ptr<MsgBase> base;
    ASSERT_TRUE(OpenMsgBase(path, base));
    std::vector<int32_t> locs;
    std::vector<std::string> expected;
    for (base->SeekFirst(0); base->SeekFound(); base->SeekNext()) {
      locs.push_back(base->GetMsgLoc());
      expected.push_back(Loaded(*base));
    }
    ASSERT_FALSE(locs.empty());
    std::unique_ptr<MsgBase> reader = base->NewReader();
    ASSERT_TRUE(reader);
    std::unique_ptr<MsgBase> second = base->NewReader();
    // Backwards, and interleaved with the base's own loads and a second reader.
    for (size_t i = locs.size(); i-- > 0;) {
      reader->SetMsgLoc(locs[i]);
      EXPECT_EQ(Loaded(*reader), expected[i]) << "message " << i;
      base->SetMsgLoc(locs[(i + 1) % locs.size()]);
      EXPECT_EQ(Loaded(*base), expected[(i + 1) % locs.size()]);
      second->SetMsgLoc(locs[i / 2]);
      EXPECT_EQ(Loaded(*second), expected[i / 2]);
    }
    // A reader stores nothing: a changed message written back fails.
    reader->SetMsgLoc(locs[0]);
    ASSERT_TRUE(reader->OpenMsg());
    reader->SetSubj("changed");
    EXPECT_FALSE(reader->RewriteHeader());
    reader.reset();
    second.reset();
    CloseMsgBase(base);
  }
  EXPECT_EQ(FilesOf(dir), before);
}

TEST(BaseReader, NoneFromAMessageDirectoryOrAClosedBase) {
  RegisterStreamFactories();
  e2e::TempDir dir;
  dir.MakeDir("msgs");
  dir.Write("msgs/1.msg", std::string(190, '\0'));
  std::unique_ptr<MsgBase> base;
  ASSERT_TRUE(OpenMsgBase("F" + dir.PathOf("msgs"), base));
  EXPECT_EQ(base->NewReader(), nullptr);
  CloseMsgBase(base);
  for (const std::unique_ptr<MsgBase>& closed : {NewSquishBase(), NewJamBase()})
    EXPECT_EQ(closed->NewReader(), nullptr);
}

}  // namespace
