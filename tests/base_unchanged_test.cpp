// A statistics run reads message bases and never changes them: after runs over a
// Squish, a JAM and a *.MSG area (with their last-read files, and resuming from
// the data file on the second run) every file of the three areas has the size,
// the bytes and the modification time it had before, and no file came or went.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/e2e.h"
#include "tests/support/expected_file.h"

namespace fs = std::filesystem;

namespace {

struct FileState {
  uintmax_t Size = 0;
  uint64_t Hash = 0;  // FNV-1a of the bytes
  fs::file_time_type MTime;
  bool operator==(const FileState&) const = default;
};

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Every file below `root`, by its path relative to it.
std::map<std::string, FileState> Snapshot(const fs::path& root) {
  std::map<std::string, FileState> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), root).string()] = {
        entry.file_size(), Fnv1a(expected::ReadFile(entry.path().string())),
        entry.last_write_time()};
  }
  return files;
}

void CopyFixture(const std::string& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy(expected::DataPath(from), to, fs::copy_options::recursive);
}

TEST(BaseUnchanged, RunsLeaveEveryBaseFileAsItWas) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  const fs::path bases = fs::path(dir.Path()) / "bases";
  for (const char* ext : {".sqd", ".sqi"})
    CopyFixture(std::string("squish/hpt/test.one") + ext, bases / (std::string("sq") + ext));
  for (const char* ext : {".jhr", ".jdx", ".jdt", ".jlr"})
    CopyFixture(std::string("jam/crashmail/TEST.ONE") + ext, bases / (std::string("jam") + ext));
  CopyFixture("msg/hpt/test.one", bases / "msg");
  // Last-read files the program could be tempted to touch.
  dir.Write("bases/sq.sql", std::string("\x05\x00\x00\x00", 4));
  dir.Write("bases/msg/lastread", std::string("\x03\x00", 2));
  // A day-old modification time on every file, so that even a rewrite of the same
  // bytes within the same second would show.
  const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (const auto& entry : fs::recursive_directory_iterator(bases))
    if (entry.is_regular_file()) fs::last_write_time(entry.path(), dayAgo);
  const auto before = Snapshot(bases);
  ASSERT_EQ(before.size(), 2u + 4u + 29u + 2u);

  dir.Write("Norvel.Cfg",
            "datafile norvel.dat\r\n"
            "define sq\r\npath squish bases/sq\r\nout sq.txt\r\nusedatafile\r\ndaystostat -1\r\n"
            "byfrom 5\r\nbyto 5\r\nbysize 5\r\nbysubjects 5\r\nbydays\r\nbytime\r\nend\r\n"
            "define jam\r\npath jam bases/jam\r\nout jam.txt\r\nusedatafile\r\ndaystostat -1\r\n"
            "byfrom 5\r\nbyto 5\r\nbysize 5\r\nbysubjects 5\r\nbydays\r\nbytime\r\nend\r\n"
            "define msg\r\npath msg bases/msg\r\nout msg.txt\r\nusedatafile\r\ndaystostat -1\r\n"
            "byfrom 5\r\nbyto 5\r\nbysize 5\r\nbysubjects 5\r\nbydays\r\nbytime\r\nend\r\n");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first run" : "second run, from the data file");
    const e2e::RunResult r = e2e::RunW32(dir, {});
    EXPECT_EQ(r.ExitCode, 0);
    for (const char* tag : {"SQ", "JAM", "MSG"})
      EXPECT_NE(r.Out.find(std::string("Generating statistic for [") + tag + "]... done.\r\n"),
                std::string::npos)
          << r.Out;
    const auto after = Snapshot(bases);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, state] : before) {
      auto it = after.find(name);
      ASSERT_NE(it, after.end()) << name << " is gone";
      EXPECT_EQ(it->second.Size, state.Size) << name;
      EXPECT_EQ(it->second.Hash, state.Hash) << name;
      EXPECT_TRUE(it->second.MTime == state.MTime) << name << ": modification time changed";
    }
  }
  // The runs did work: reports and a data file with the three areas.
  EXPECT_TRUE(dir.Exists("sq.txt") && dir.Exists("jam.txt") && dir.Exists("msg.txt"));
  EXPECT_NE(dir.Read("norvel.dat").find("JAM"), std::string::npos);
}

}  // namespace
