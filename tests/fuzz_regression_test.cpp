// Every input that once crashed or hung a fuzz target, run again through the same
// harness. A folder per target: tests/data/fuzz-regressions/<target>/. Under the
// sanitizer build a fault shows as a report; in every build a crawl or a hang
// shows as the input taking seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/fuzz_harness.h"

namespace fs = std::filesystem;

namespace fuzz {
void PrintTo(const Target& T, std::ostream* Out) { *Out << T.Name; }
}  // namespace fuzz

namespace {

const fs::path kRegressions = fs::path(NORVEL_TEST_DATA) / "fuzz-regressions";

class FuzzRegression : public ::testing::TestWithParam<fuzz::Target> {};

TEST_P(FuzzRegression, KnownBadInputsDecodeCleanly) {
  const fs::path dir = kRegressions / std::string(GetParam().Name);
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto start = std::chrono::steady_clock::now();
    GetParam().Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // Each of these takes milliseconds; seconds mean a walk that crawls again.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

INSTANTIATE_TEST_SUITE_P(AllTargets, FuzzRegression,
                         ::testing::ValuesIn(fuzz::Targets().begin(), fuzz::Targets().end()),
                         [](const auto& p) { return std::string(p.param.Name); });

// The folders are named after the targets: a folder no target owns is a typo.
TEST(FuzzRegressionFolders, EachNamesATarget) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kRegressions, ec)) {
    EXPECT_NE(fuzz::FindTarget(entry.path().filename().string()), nullptr) << entry.path().string();
  }
}

// Parts of a several-file input split back as they were joined; a length past the
// end takes what is left and missing parts are empty.
TEST(FuzzParts, SplitUndoesJoin) {
  const std::vector<std::string> parts = {"index", "", "data bytes"};
  const std::string joined = fuzz::JoinParts(parts);
  const auto split = fuzz::SplitParts(joined, 3);
  ASSERT_EQ(split.size(), 3u);
  EXPECT_EQ(split[0], "index");
  EXPECT_EQ(split[1], "");
  EXPECT_EQ(split[2], "data bytes");

  // The parts are views into the input: it must outlive them.
  const std::string shortText("\xFF\xFF\x00\x00"
                              "abc",
                              7);
  const auto shortInput = fuzz::SplitParts(shortText, 3);
  ASSERT_EQ(shortInput.size(), 3u);
  EXPECT_EQ(shortInput[0], "abc");
  EXPECT_EQ(shortInput[1], "");
  EXPECT_EQ(shortInput[2], "");
}

}  // namespace
