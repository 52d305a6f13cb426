// A JAM base whose files this user may read but not write is read all the same.
// Root ignores file permissions, so as root the check runs in a child process of
// this test program under an unprivileged user.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "msgbase/base_factory.h"
#include "msgbase/jam_base.h"
#include "tests/support/e2e.h"
#include "tests/support/jam_fixture.h"

namespace {

namespace fs = std::filesystem;

// Mode "r+b" needs an existing file and write permission but neither creates nor truncates, so the
// probe leaves the file's contents alone. A missing file also gives false.
bool CanOpenForWriting(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (f) std::fclose(f);
  return f != nullptr;
}

// Takes the base path without extension and expects the one-message fixture, so the step after the
// first message must find nothing.
void CheckReadOnlyBase(const std::string& base) {
  std::unique_ptr<MsgBase> mb;
  ASSERT_TRUE(OpenMsgBase("J" + base, mb));
  auto* jam = static_cast<JamBase*>(mb.get());
  EXPECT_TRUE(jam->HasLastReadFile());
  // User 1's value comes from AddLastRead(1, 1, 9, 9) in the fixture.
  EXPECT_EQ(9, mb->GetLastRead(1));
  mb->SeekFirst(0);
  ASSERT_TRUE(mb->SeekFound());
  ASSERT_TRUE(mb->OpenMsg());
  EXPECT_EQ("readonly", mb->GetFrom());
  EXPECT_EQ("still here", mb->GetString());
  mb->SeekNext();
  EXPECT_FALSE(mb->SeekFound());
  EXPECT_TRUE(CloseMsgBase(mb));
}

TEST(JamReadOnly, UnwritableBaseIsOpenedForReading) {
  RegisterStreamFactories();
  jamfix::TempDir dir;
  jamfix::Msg m;
  m.Subfields = {{jsfSenderName, "readonly"}};
  m.Body = "still here\r";
  const std::string base = dir / "area";
  jamfix::WriteBase(jamfix::Builder().Add(m).AddLastRead(1, 1, 9, 9).Build(), base);
  const auto r = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  // The owner keeps full access so the directory can still be removed; execute for others lets the
  // unprivileged child reach the files by path.
  fs::permissions(dir.Path(), r | fs::perms::owner_all | fs::perms::group_exec |
                                  fs::perms::others_exec);
  for (const char* ext : {".jhr", ".jdx", ".jdt", ".jlr"}) fs::permissions(base + ext, r);
  // Probing the file itself instead of the user id covers any privilege that bypasses the mode
  // bits.
  if (!CanOpenForWriting(base + ".jhr")) {
    CheckReadOnlyBase(base);
    return;
  }
  // Privileged: run the check as nobody.
  E2E_REQUIRE_CHILD_PROCESS();
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) GTEST_SKIP() << "cannot find this test program to run it unprivileged";
  e2e::RunOptions opt;
  opt.Prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  opt.Env = {{"NORVEL_JAM_READONLY_BASE", base}};
  const e2e::RunResult res =
      e2e::Run(self.string(), {"--gtest_filter=JamReadOnlyChild.*"}, dir.Path().string(), opt);
  // Without this marker the child test never started, for example because setpriv is absent, so
  // the result is a skip and not a failure.
  if (res.Out.find("[ RUN      ] JamReadOnlyChild.") == std::string::npos)
    GTEST_SKIP() << "could not run the check as an unprivileged user: " << res.Out << res.Err;
  EXPECT_EQ(0, res.ExitCode) << res.Out << res.Err;
  // Exit code 0 alone proves little, since a run whose test was skipped also returns 0.
  EXPECT_NE(std::string::npos, res.Out.find("[  PASSED  ] 1 test")) << res.Out << res.Err;
  EXPECT_EQ(std::string::npos, res.Out.find("SKIPPED")) << res.Out;
}

TEST(JamReadOnlyChild, ReadsRefusedBase) {
  const char* base = std::getenv("NORVEL_JAM_READONLY_BASE");
  if (!base) GTEST_SKIP() << "runs only as the child of JamReadOnly.UnwritableBaseIsOpenedForReading";
  RegisterStreamFactories();
  // With write access the check would prove nothing; the parent finds SKIPPED in the output and
  // fails.
  if (CanOpenForWriting(std::string(base) + ".jhr")) GTEST_SKIP() << "still privileged";
  CheckReadOnlyBase(base);
}

}  // namespace
