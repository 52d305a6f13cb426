#include "support/whole_file.h"

#include <gtest/gtest.h>

#include "tests/support/e2e.h"

namespace {

TEST(WholeFile, ReplacesTheTargetOrLeavesItAsItWas) {
  e2e::TempDir dir;
  dir.Write("f.txt", "an old and longer text");
  EXPECT_TRUE(ReplaceFileWith(dir.PathOf("f.txt"), std::string("new\0text", 8)));
  EXPECT_EQ(dir.Read("f.txt"), std::string("new\0text", 8));
  EXPECT_TRUE(ReplaceFileWith(dir.PathOf("empty.txt"), ""));
  EXPECT_TRUE(dir.Exists("empty.txt"));
  EXPECT_EQ(dir.Read("empty.txt"), "");

  EXPECT_FALSE(ReplaceFileWith(dir.PathOf("missing/f.txt"), "x"));
  dir.MakeDir("taken");
  dir.Write("taken/keep", "x");
  EXPECT_FALSE(ReplaceFileWith(dir.PathOf("taken"), "y"));
  EXPECT_EQ(dir.Read("taken/keep"), "x");
  EXPECT_FALSE(dir.Exists("f.txt.tmp"));
  EXPECT_FALSE(dir.Exists("taken.tmp"));
}

}  // namespace
