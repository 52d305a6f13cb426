// Whole runs of the built program on JAM areas written by CrashMail II and hpt:
// console, report files byte for byte, and the base files left as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/e2e.h"
#include "tests/support/expected_file.h"

namespace {

namespace fs = std::filesystem;

std::string BeforeLeakLine(const std::string& out) { return out.substr(0, out.rfind("[Leak: ")); }

struct FileState {
  std::string Bytes;
  fs::file_time_type Time;
  bool operator==(const FileState& o) const { return Bytes == o.Bytes && Time == o.Time; }
};

std::map<std::string, FileState> Snapshot(const fs::path& dir) {
  std::map<std::string, FileState> s;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    s[e.path().string()] = {expected::ReadFile(e.path().string()), fs::last_write_time(e.path())};
  }
  return s;
}

TEST(JamRun, ReportsOfTosserBases) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  for (const char* set : {"crashmail", "hpt", "crashmail-maint"}) {
    fs::copy(expected::DataPath(std::string("jam/") + set), dir.PathOf(set));
    fs::remove(dir.PathOf(std::string(set) + "/expected.tsv"));
  }
  std::string cfg;
  const char* areas[][3] = {
      {"crashmail.test.one", "crashmail/TEST.ONE", "crashmail-test-one.txt"},
      {"hpt.ru.test", "hpt/ru.test", "hpt-ru-test.txt"},
      {"maint.test.one", "crashmail-maint/TEST.ONE", "maint-test-one.txt"},
  };
  for (const auto& a : areas) {
    cfg += std::string("define ") + a[0] + "\r\npath jam " + a[1] + "\r\nout " + a[2] +
           "\r\ndaystostat -1\r\nbyfrom 10\r\nbyto 10\r\nbysize 5\r\nbysubjects 10\r\n"
           "bydays\r\nbytime\r\nend\r\n";
  }
  dir.Write("Norvel.Cfg", cfg);
  // Files and folders dated two days back: a write would show, and the folders'
  // listings may be kept by the name lookups (which must not count as a leak).
  const fs::path root = dir.Path();
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(48);
  for (const auto& e : fs::recursive_directory_iterator(root)) fs::last_write_time(e.path(), past);
  fs::last_write_time(root, past);
  const auto before = Snapshot(root);

  const e2e::RunResult r = e2e::RunW32(dir, {});
  EXPECT_EQ(0, r.ExitCode);
  EXPECT_EQ(
      "Norvel/W32 v0.2.7.\r\n"
      "Loading configuration from \"Norvel.Cfg\"... \r\n"
      "\xC0\xC4 done.\r\n"
      "Unknown areafile type: \r\n"
      "Generating statistic for [CRASHMAIL.TEST.ONE]... done.\r\n"
      "Generating statistic for [HPT.RU.TEST]... done.\r\n"
      "Generating statistic for [MAINT.TEST.ONE]... done.\r\n",
      BeforeLeakLine(r.Out));
  EXPECT_NE(std::string::npos, r.Out.find("[Leak: 0 bytes]")) << r.Out;
  for (const auto& a : areas) {
    expected::ExpectMatches(std::string("jam/reports/") + a[2], dir.Read(a[2]));
  }

  // Nothing but the three reports was written.
  auto after = Snapshot(root);
  for (const auto& a : areas) after.erase(dir.PathOf(a[2]));
  EXPECT_TRUE(before == after) << "a base file changed or appeared";
}

}  // namespace
