// End-to-end test harness: a fresh temporary directory with files written byte for
// byte, and a built program run inside it with its standard output captured.
//
//   e2e::TempDir dir;
//   dir.Write("Norvel.Cfg", "define ru.fido\r\nend\r\n");
//   e2e::RunResult r = e2e::RunW32(dir, {"Norvel.Cfg"});
//   EXPECT_EQ(r.Out, "Norvel/W32 v0.2.7.\r\n...");
//   EXPECT_EQ(r.ExitCode, 0);
//
// Running a child process is POSIX-only here; on other hosts Supported() is false
// and tests that need it skip themselves with E2E_REQUIRE_CHILD_PROCESS().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace e2e {

// True when this host can run a child process through the harness.
bool Supported();

#define E2E_REQUIRE_CHILD_PROCESS() \
  do {                              \
    if (!::e2e::Supported())        \
      GTEST_SKIP() << "child processes are not available on this host"; \
  } while (0)

// Defined where this test program is built with the address sanitizer.
#if defined(__SANITIZE_ADDRESS__)
#define NORVEL_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NORVEL_UNDER_SANITIZER 1
#endif
#endif

// True when faketime(1) is on the PATH.
bool HaveFaketime();

#ifdef NORVEL_UNDER_SANITIZER
inline constexpr bool kUnderSanitizer = true;
#else
inline constexpr bool kUnderSanitizer = false;
#endif

// Runs of the program under faketime need child processes, faketime itself and a
// build without the sanitizer (faketime's preloaded library and the sanitizer's
// runtime do not go together); a test skips itself where one is missing.
#define E2E_REQUIRE_FAKETIME()                                                                  \
  do {                                                                                          \
    E2E_REQUIRE_CHILD_PROCESS();                                                                \
    if (::e2e::kUnderSanitizer) GTEST_SKIP() << "faketime does not work with sanitizer builds"; \
    if (!::e2e::HaveFaketime()) GTEST_SKIP() << "faketime is not installed";                    \
  } while (0)

// A fresh, empty directory under the system's temporary directory (TMPDIR, else
// /tmp). It is removed with everything in it when the object goes away. Names
// given to the member functions are relative to the directory ("sub/x.cfg" is
// allowed; missing parent directories are created by Write and MakeDir).
// Failures are reported as test failures (ADD_FAILURE), never thrown.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Absolute path of the directory, without a trailing separator.
  const std::string& Path() const { return path_; }
  // Absolute path of `name` inside the directory.
  std::string PathOf(std::string_view name) const;

  // Creates or replaces the file with exactly these bytes.
  void Write(std::string_view name, std::string_view bytes) const;
  // The whole file as bytes; empty (and a test failure) when it cannot be read.
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  void MakeDir(std::string_view name) const;
  // Removes a file (or an empty directory); no failure when it is missing.
  void Remove(std::string_view name) const;

 private:
  std::string path_;
};

struct RunResult {
  std::string Out;    // standard output, byte for byte
  std::string Err;    // standard error (sanitizer reports end up here)
  int ExitCode = -1;  // exit status; 128 + signal number when killed by a signal;
                      // -1 when the program could not be started
  bool TimedOut = false;
  int64_t PeakKb = -1;  // the child's peak resident memory in KiB (-1: unknown)
};

struct RunOptions {
  // Environment variables set (or replaced) for the child; the rest is inherited.
  std::vector<std::pair<std::string, std::string>> Env;
  // A wrapper command put before the program, e.g. {"faketime", "2024-01-02 03:04:05"}
  // or {"setpriv", "--reuid=65534", ...}; looked up in PATH.
  std::vector<std::string> Prefix;
  // The child is killed (and TimedOut set) when it runs longer than this.
  int TimeoutSeconds = 60;
};

// Runs `program` with `args` (argv[1]...) in the working directory `dir`, standard
// input empty. `program` is looked up in PATH when it has no "/".
//
// When the environment variable NORVEL_E2E_WRAPPER holds a command (words split at
// blanks, e.g. "valgrind -q --error-exitcode=99"), it is put right before either
// built program, after RunOptions::Prefix, and each such run is also checked: no error
// summary from valgrind other than 0 errors, and a leak line, where there is one,
// of 0 bytes.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::string& dir, const RunOptions& options = {});

// True when runs go through NORVEL_E2E_WRAPPER (memory figures are the wrapper's).
bool Wrapped();

// Paths of the built programs; NativeExe() is empty where `norvel` is not built
// (Windows).
std::string W32Exe();
std::string Os2Exe();
std::string NativeExe();

// The built programs run inside `dir`.
RunResult RunW32(const TempDir& dir, const std::vector<std::string>& args,
                 const RunOptions& options = {});
RunResult RunOs2(const TempDir& dir, const std::vector<std::string>& args,
                 const RunOptions& options = {});
RunResult RunNative(const TempDir& dir, const std::vector<std::string>& args,
                    const RunOptions& options = {});

}  // namespace e2e
