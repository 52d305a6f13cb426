// A tosser at work: another process holds a POSIX record lock on a Squish data
// file while the statistics run. An exclusive lock (a writer) keeps the program out
// of that area, which is reported and left as it was, while the other areas are
// processed; a shared lock (another reader) does not stand in the way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/expected_file.h"

namespace fs = std::filesystem;

namespace {

// A classic fcntl record lock held by this process (the program runs as a child
// process, which does not inherit it) until the object goes away.
class RecordLock {
 public:
  RecordLock(const std::string& path, short type, off_t start, off_t len) {
    fd_ = ::open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
    if (fd_ < 0) {
      ADD_FAILURE() << "cannot open " << path << ": " << std::strerror(errno);
      return;
    }
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    if (::fcntl(fd_, F_SETLK, &fl) != 0)
      ADD_FAILURE() << "cannot lock " << path << ": " << std::strerror(errno);
  }
  ~RecordLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

 private:
  int fd_ = -1;
};

struct LockCase {
  const char* Name;
  short Type;
  off_t Start, Len;  // Len 0: to the end of the file
  const char* Outcome;
};

void PrintTo(const LockCase& c, std::ostream* out) { *out << c.Name; }

class TosserAtWork : public ::testing::TestWithParam<LockCase> {};

TEST_P(TosserAtWork, LockedAreaReportedOthersProcessed) {
  E2E_REQUIRE_CHILD_PROCESS();
  const LockCase& c = GetParam();
  e2e::TempDir dir;
  for (const char* ext : {".sqd", ".sqi"})
    fs::copy(expected::DataPath(std::string("squish/hpt/test.one") + ext),
             dir.PathOf(std::string("sq") + ext));
  fs::copy(expected::DataPath("msg/hpt/test.one"), dir.PathOf("msg"), fs::copy_options::recursive);
  const std::string sqdBefore = dir.Read("sq.sqd"), sqiBefore = dir.Read("sq.sqi");
  dir.Write("Norvel.Cfg",
            "define sq\r\npath squish sq\r\nout sq.txt\r\ndaystostat -1\r\nbyfrom 5\r\nend\r\n"
            "define msg\r\npath msg msg\r\nout msg.txt\r\ndaystostat -1\r\nbyfrom 5\r\nend\r\n");

  e2e::RunResult r;
  {
    RecordLock lock(dir.PathOf("sq.sqd"), c.Type, c.Start, c.Len);
    r = e2e::RunW32(dir, {});
  }
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_NE(r.Out.find(std::string("Generating statistic for [SQ]... ") + c.Outcome + "\r\n"),
            std::string::npos)
      << r.Out;
  EXPECT_NE(r.Out.find("Generating statistic for [MSG]... done.\r\n"), std::string::npos) << r.Out;
  EXPECT_TRUE(r.Out.ends_with("[Leak: 0 bytes]\r\n")) << r.Out;
  EXPECT_EQ(dir.Exists("sq.txt"), std::string(c.Outcome) == "done.");
  EXPECT_EQ(dir.Read("sq.sqd"), sqdBefore);
  EXPECT_EQ(dir.Read("sq.sqi"), sqiBefore);
}

INSTANTIATE_TEST_SUITE_P(Locks, TosserAtWork,
                         ::testing::Values(LockCase{"ExclusiveWholeFile", F_WRLCK, 0, 0,
                                                    "Unable to open message base."},
                                           LockCase{"ExclusiveHeaderOnly", F_WRLCK, 0, 256,
                                                    "Unable to open message base."},
                                           LockCase{"ExclusivePastTheEnd", F_WRLCK, 1 << 20, 1,
                                                    "Unable to open message base."},
                                           LockCase{"SharedWholeFile", F_RDLCK, 0, 0, "done."}),
                         [](const auto& p) { return std::string(p.param.Name); });

// waitlock: a writer holds its lock for two seconds (CrashMail's byte 0 of the
// .JHR, hpt's byte 0 of the .SQD); an area that waits long enough is reported once
// the lock is gone, one that does not wait, or not long enough, is not.
struct WaitCase {
  const char* Name;
  const char* PathKind; // path keyword of the area
  const char* Locked;   // the file the writer locks
  int WaitLock;         // -1: no waitlock line
  const char* Outcome;
  double MinSeconds, MaxSeconds;
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.Name; }

class WaitForWriter : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitForWriter, AreaReportedOnlyWhenTheWaitOutlastsTheLock) {
  E2E_REQUIRE_CHILD_PROCESS();
  const WaitCase& c = GetParam();
  e2e::TempDir dir;
  const std::string jam = "jam/crashmail/RU.TEST", sq = "squish/hpt/test.one";
  const bool isJam = std::string(c.PathKind) == "jam";
  for (const char* ext : isJam ? std::vector<const char*>{".jhr", ".jdx", ".jdt", ".jlr"}
                               : std::vector<const char*>{".sqd", ".sqi"})
    fs::copy(expected::DataPath((isJam ? jam : sq) + ext), dir.PathOf(std::string("area") + ext));
  dir.Write("Norvel.Cfg", (c.WaitLock >= 0 ? "waitlock " + std::to_string(c.WaitLock) + "\r\n" : "") +
                              "define area\r\npath " + c.PathKind +
                              " area\r\nout area.txt\r\ndaystostat -1\r\nbyfrom 5\r\nend\r\n");
  auto lock = std::make_unique<RecordLock>(dir.PathOf(c.Locked), F_WRLCK, 0, 1);
  std::thread writer([&lock] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    lock.reset();
  });
  const auto begun = std::chrono::steady_clock::now();
  const e2e::RunResult r = e2e::RunW32(dir, {});
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  writer.join();
  EXPECT_NE(r.Out.find(std::string("Generating statistic for [AREA]... ") + c.Outcome + "\r\n"),
            std::string::npos)
      << r.Out;
  EXPECT_EQ(dir.Exists("area.txt"), std::string(c.Outcome) == "done.");
  EXPECT_GE(took, c.MinSeconds);
  if (!e2e::Wrapped()) {
    EXPECT_LE(took, c.MaxSeconds);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Locks, WaitForWriter,
    ::testing::Values(
        WaitCase{"JamNoWait", "jam", "area.jhr", -1, "Unable to open message base.", 0, 1},
        WaitCase{"JamWaitZero", "jam", "area.jhr", 0, "Unable to open message base.", 0, 1},
        WaitCase{"JamWaitTooShort", "jam", "area.jhr", 1, "Unable to open message base.", 0.9, 1.9},
        WaitCase{"JamWaitFive", "jam", "area.jhr", 5, "done.", 1.9, 3.5},
        WaitCase{"SquishWaitZero", "squish", "area.sqd", 0, "Unable to open message base.", 0, 1},
        WaitCase{"SquishWaitFive", "squish", "area.sqd", 5, "done.", 1.9, 3.5}),
    [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
