/*
 * Runs both writers on files in a temporary directory, checking the returned result, the bytes
 * then found and that no ".tmp" file stays behind.
 */
#include "support/whole_file.h"

#include <gtest/gtest.h>

#include "tests/support/e2e.h"

namespace {

TEST(WholeFile, ReplacesTheTargetOrLeavesItAsItWas) {
  e2e::TempDir dir;
  dir.Write("f.txt", "an old and longer text");
  // The length 8 (3 + 1 + 4) keeps the zero byte; without it the string would end at "new".
  EXPECT_TRUE(ReplaceFileWith(dir.PathOf("f.txt"), std::string("new\0text", 8)));
  EXPECT_EQ(dir.Read("f.txt"), std::string("new\0text", 8));
  EXPECT_TRUE(ReplaceFileWith(dir.PathOf("empty.txt"), ""));
  EXPECT_TRUE(dir.Exists("empty.txt"));
  EXPECT_EQ(dir.Read("empty.txt"), "");

  // Fails at opening the temporary file, as its directory does not exist.
  EXPECT_FALSE(ReplaceFileWith(dir.PathOf("missing/f.txt"), "x"));
  dir.MakeDir("taken");
  dir.Write("taken/keep", "x");
  // Here the temporary file is written whole and only the rename onto a directory fails.
  EXPECT_FALSE(ReplaceFileWith(dir.PathOf("taken"), "y"));
  EXPECT_EQ(dir.Read("taken/keep"), "x");
  EXPECT_FALSE(dir.Exists("f.txt.tmp"));
  EXPECT_FALSE(dir.Exists("taken.tmp"));
}

}  // namespace

namespace {

TEST(WholeFile, CreatesOnlyAFileThatDoesNotExist) {
  e2e::TempDir dir;
  EXPECT_TRUE(CreateFileWith(dir.PathOf("new.pkt"), std::string("a\0b", 3)));
  EXPECT_EQ(dir.Read("new.pkt"), std::string("a\0b", 3));
  dir.Write("old.pkt", "kept");
  dir.Write("CASE.PKT", "kept too");
  EXPECT_FALSE(CreateFileWith(dir.PathOf("old.pkt"), "x"));
  EXPECT_FALSE(CreateFileWith(dir.PathOf("case.pkt"), "x"));  // names are found in any case
  EXPECT_FALSE(CreateFileWith(dir.PathOf("missing/new.pkt"), "x"));
  EXPECT_EQ(dir.Read("old.pkt"), "kept");
  EXPECT_EQ(dir.Read("CASE.PKT"), "kept too");
  // Both names were refused at the rename, so their temporary files had existed and must be
  // deleted.
  EXPECT_FALSE(dir.Exists("old.pkt.tmp"));
  EXPECT_FALSE(dir.Exists("case.pkt.tmp"));
}

}  // namespace
