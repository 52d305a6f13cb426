/*
 * Checks the helpers that the end-to-end tests stand on: TempDir must keep bytes exactly and clean
 * up after itself, and Run must report a child's output, errors and exit code.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/e2e.h"

namespace {

TEST(E2eHarness, FilesKeepTheirBytes) {
  e2e::TempDir dir;
  // The explicit length keeps the zero byte, which would otherwise end the literal.
  const std::string bytes("a\r\n\n\r\0\xC3\x1A", 8);
  dir.Write("sub/x.cfg", bytes);
  EXPECT_TRUE(dir.Exists("sub/x.cfg"));
  EXPECT_EQ(dir.Read("sub/x.cfg"), bytes);
  dir.Remove("sub/x.cfg");
  EXPECT_FALSE(dir.Exists("sub/x.cfg"));
}

TEST(E2eHarness, DirectoryIsRemoved) {
  std::string path;
  {
    e2e::TempDir dir;
    path = dir.Path();
    dir.Write("a/b/c", "x");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(E2eHarness, RunCapturesOutputExitCodeAndWorkingDirectory) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  dir.Write("in.txt", "hello");
  e2e::RunOptions options;
  options.Env = {{"NORVEL_E2E_PROBE", "v"}};
  e2e::RunResult r = e2e::Run(
      "sh", {"-c", "printf 'x\\r\\n\\n\\r'; cat in.txt; printf \"$NORVEL_E2E_PROBE\"; "
                   "echo err >&2; exit 3"},
      dir.Path(), options);
  // "hello" shows that the relative name resolved in the working directory, "v" that Env reached
  // the child.
  EXPECT_EQ(r.Out, "x\r\n\n\rhellov");
  EXPECT_EQ(r.Err, "err\n");
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_FALSE(r.TimedOut);
}

TEST(E2eHarness, KillBySignalIsReported) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  // A signal is reported as 128 plus its number, here 137.
  EXPECT_EQ(e2e::Run("sh", {"-c", "kill -9 $$"}, dir.Path()).ExitCode, 128 + 9);
}

}  // namespace
