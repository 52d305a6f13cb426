#include "stats/data_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <variant>

#include "support/console.h"
#include "tests/support/e2e.h"

namespace {

// Bytes from a list of byte values and texts.
std::string Bytes(std::initializer_list<std::variant<int, const char*>> parts) {
  std::string out;
  for (const auto& p : parts) {
    if (std::holds_alternative<int>(p))
      out.push_back(static_cast<char>(std::get<int>(p)));
    else
      out += std::get<const char*>(p);
  }
  return out;
}

// Count field 1, then FOO with 120 and BAR with 7.
const std::string kFooBar = Bytes({1, 0, 0, 0, 3, "FOO", 120, 0, 3, "BAR", 7, 0});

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
  const std::string twice = Bytes({2, 0, 0, 0, 1, "a", 1, 0, 1, "A", 2, 0, 1, "a", 0xFF, 0xFF});
  EXPECT_EQ(Dump(Decode(twice)), "a:65535 A:2 ");
  // An empty tag is an entry like any other.
  EXPECT_EQ(Dump(Decode(Bytes({0, 0, 0, 0, 0, 5, 0}))), ":5 ");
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
  negative.replace(0, 4, Bytes({0xF0, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Dump(Decode(negative)), "");
  // A length byte that runs past the end.
  EXPECT_EQ(Dump(Decode(Bytes({0, 0, 0, 0, 0xFF, "AB"}))), "");
}

TEST(DataFile, ManyDistinctTagsLoadWithoutQuadraticSearch) {
  // 1.2 MB of three-byte tags, each new one searched against all before it, took
  // minutes; the last entry repeats the first tag with a new number.
  const int n = 200000;
  std::string bytes = Bytes({0, 0, 0, 0});
  for (int i = 0; i < n; ++i)
    bytes += Bytes({3, i & 0xFF, (i >> 8) & 0xFF, (i >> 16) + 1, i & 0xFF, 0});
  bytes += Bytes({3, 0, 0, 1, 9, 0});
  bytes[0] = static_cast<char>(n & 0xFF);
  bytes[1] = static_cast<char>((n >> 8) & 0xFF);
  bytes[2] = static_cast<char>((n >> 16) & 0xFF);
  const auto start = std::chrono::steady_clock::now();
  const DataList list = Decode(bytes);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_EQ(list.size(), static_cast<size_t>(n));
  EXPECT_EQ(list[0]->LastMsgNum, 9);
  EXPECT_EQ(list[n - 1]->Tag, std::string("\x3F\x0D\x04", 3));
}

TEST(DataFile, LoadAndSaveThroughFiles) {
  e2e::TempDir dir;
  const std::string name = dir.PathOf("norvel.dat");
  DataList list;
  LoadDataFile(name, list);  // missing: silently empty
  EXPECT_TRUE(list.empty());

  EXPECT_TRUE(SaveDataFile(name, list));  // nothing to write: no file
  EXPECT_FALSE(dir.Exists("norvel.dat"));

  dir.Write("norvel.dat", kFooBar);
  LoadDataFile(name, list);
  FindOrAddEntry(list, "NEW").LastMsgNum = 4464;
  EXPECT_TRUE(SaveDataFile(name, list));
  // Count field 2, the two entries read, then the new one (4464 = 1170h).
  EXPECT_EQ(dir.Read("norvel.dat"),
            Bytes({2, 0, 0, 0}) + kFooBar.substr(4) + Bytes({3, "NEW", 0x70, 0x11}));
  EXPECT_FALSE(dir.Exists("norvel.dat.tmp"));

  // No data file configured: nothing read, nothing written, nothing said.
  ConsoleCapture con;
  DataList none;
  LoadDataFile("", none);
  EXPECT_TRUE(SaveDataFile("", list));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(con.Text(), "");
}

TEST(DataFile, SaveFailureKeepsTheOldFile) {
  e2e::TempDir dir;
  DataList list;
  FindOrAddEntry(list, "FOO").LastMsgNum = 1;
  ConsoleCapture con;
  EXPECT_FALSE(SaveDataFile(dir.PathOf("missing/norvel.dat"), list));

  // A directory standing where the file should be: the rename fails, the old
  // entry is untouched and no temporary file is left behind.
  dir.MakeDir("taken");
  dir.Write("taken/keep", "x");
  EXPECT_FALSE(SaveDataFile(dir.PathOf("taken"), list));
  EXPECT_EQ(con.Text(), "");  // the caller tells the console
  EXPECT_EQ(dir.Read("taken/keep"), "x");
  EXPECT_FALSE(dir.Exists("taken.tmp"));
}

}  // namespace
