#include "stats/data_file.h"

#include <string>

#include <gtest/gtest.h>

#include "support/console.h"
#include "tests/support/e2e.h"

namespace {

const std::string kFooBar("\x01\x00\x00\x00" "\x03" "FOO" "\x78\x00" "\x03" "BAR" "\x07\x00", 16);

DataList Decode(const std::string& bytes) {
  DataList list;
  DecodeDataFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), list);
  return list;
}

std::string Dump(const DataList& list) {
  std::string out;
  for (const auto& e : list) out += e->Tag + ":" + std::to_string(e->LastMsgNum) + " ";
  return out;
}

TEST(DataFile, FindOrAddEntryIsExact) {
  DataList list;
  FindOrAddEntry(list, "RU.FIDO").LastMsgNum = 5;
  EXPECT_EQ(FindOrAddEntry(list, "ru.fido").LastMsgNum, 0);
  EXPECT_EQ(FindOrAddEntry(list, "RU.FIDO").LastMsgNum, 5);
  EXPECT_EQ(Dump(list), "RU.FIDO:5 ru.fido:0 ");
}

TEST(DataFile, EncodesAndDecodesTheLayout) {
  DataList list;
  FindOrAddEntry(list, "FOO").LastMsgNum = 120;
  FindOrAddEntry(list, "BAR").LastMsgNum = 7;
  EXPECT_EQ(EncodeDataFile(list), kFooBar);
  EXPECT_EQ(Dump(Decode(kFooBar)), "FOO:120 BAR:7 ");
  // A tag stored twice gives one entry with the later number; case is kept.
  const std::string twice("\x02\x00\x00\x00" "\x01" "a" "\x01\x00" "\x01" "A" "\x02\x00"
                          "\x01" "a" "\xFF\xFF", 16);
  EXPECT_EQ(Dump(Decode(twice)), "a:65535 A:2 ");
  // An empty tag is an entry like any other.
  EXPECT_EQ(Dump(Decode(std::string("\0\0\0\0\0\x05\x00", 7))), ":5 ");
}

TEST(DataFile, DamagedFileKeepsCompleteEntries) {
  // Cut at every length: only the entries wholly inside the cut are taken.
  for (size_t n = 0; n <= kFooBar.size(); ++n) {
    const std::string expect = n >= 16 ? "FOO:120 BAR:7 " : n >= 10 ? "FOO:120 " : "";
    EXPECT_EQ(Dump(Decode(kFooBar.substr(0, n))), expect) << n;
  }
  // The count field promises more entries than the file holds, or fewer.
  std::string more = kFooBar;
  more[0] = '\x7F';
  more[3] = '\x7F';
  EXPECT_EQ(Dump(Decode(more)), "FOO:120 BAR:7 ");
  std::string fewer = kFooBar;
  fewer[0] = 0;
  EXPECT_EQ(Dump(Decode(fewer)), "FOO:120 ");
  std::string negative = kFooBar;
  negative.replace(0, 4, "\xF0\xFF\xFF\xFF", 4);
  EXPECT_EQ(Dump(Decode(negative)), "");
  // A length byte that runs past the end.
  EXPECT_EQ(Dump(Decode(std::string("\0\0\0\0\xFF" "AB", 7))), "");
}

TEST(DataFile, LoadAndSaveThroughFiles) {
  e2e::TempDir dir;
  const std::string name = dir.PathOf("norvel.dat");
  DataList list;
  LoadDataFile(name, list);  // missing: silently empty
  EXPECT_TRUE(list.empty());

  SaveDataFile(name, list);  // nothing to write: no file
  EXPECT_FALSE(dir.Exists("norvel.dat"));

  dir.Write("norvel.dat", kFooBar);
  LoadDataFile(name, list);
  FindOrAddEntry(list, "NEW").LastMsgNum = 4464;
  SaveDataFile(name, list);
  // Count field 2, the two entries read, then the new one (4464 = 1170h).
  EXPECT_EQ(dir.Read("norvel.dat"), std::string("\x02\x00\x00\x00", 4) + kFooBar.substr(4) +
                                        std::string("\x03" "NEW" "\x70\x11", 6));
  EXPECT_FALSE(dir.Exists("norvel.dat.tmp"));

  // No data file configured: nothing read, nothing written, nothing said.
  ConsoleCapture con;
  DataList none;
  LoadDataFile("", none);
  SaveDataFile("", list);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(con.Text(), "");
}

TEST(DataFile, SaveFailureKeepsTheOldFile) {
  e2e::TempDir dir;
  DataList list;
  FindOrAddEntry(list, "FOO").LastMsgNum = 1;
  ConsoleCapture con;
  SaveDataFile(dir.PathOf("missing/norvel.dat"), list);
  EXPECT_EQ(con.Text(), "Unable to create datafile!\r\n");

  // A directory standing where the file should be: the rename fails, the old
  // entry is untouched and no temporary file is left behind.
  dir.MakeDir("taken");
  dir.Write("taken/keep", "x");
  SaveDataFile(dir.PathOf("taken"), list);
  EXPECT_EQ(con.Text(), "Unable to create datafile!\r\nUnable to create datafile!\r\n");
  EXPECT_EQ(dir.Read("taken/keep"), "x");
  EXPECT_FALSE(dir.Exists("taken.tmp"));
}

}  // namespace
