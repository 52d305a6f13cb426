// The end-to-end harness. This is the one test file that calls the OS directly to
// start a child process; everything else goes through the program's own layer.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace e2e {

namespace {

// `name` has to be relative: with an absolute right-hand side, path's `/` operator drops `root`
// and the result lies outside the directory.
fs::path Child(const std::string& root, std::string_view name) {
  return fs::path(root) / fs::path(std::string(name));
}

}  // namespace

TempDir::TempDir() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
#if !defined(_WIN32)
  std::string pattern = (base / "norvel-e2e-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so it gets the string's own writable buffer. `path_`
  // is assigned only after success.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary directory: " << std::strerror(errno);
    return;
  }
  path_ = pattern;
#else
  // std::rand may repeat its sequence from one process to the next. create_directory returns false
  // for a name that already exists, and the loop then tries the next one.
  for (unsigned n = 0; n < 1000 && path_.empty(); ++n) {
    fs::path p = base / ("norvel-e2e-" + std::to_string(std::rand()) + "-" + std::to_string(n));
    if (fs::create_directory(p, ec)) path_ = p.string();
  }
  if (path_.empty()) ADD_FAILURE() << "cannot create a temporary directory";
#endif
}

TempDir::~TempDir() {
  // An empty `path_` means the constructor made no directory, so there is nothing to remove.
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::PathOf(std::string_view name) const { return Child(path_, name).string(); }

void TempDir::Write(std::string_view name, std::string_view bytes) const {
  fs::path p = Child(path_, name);
  std::error_code ec;
  // An error here isn't checked: the open below then fails and the check after close reports it.
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only at that point still shows up in the
  // stream state tested next.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << p.string();
}

std::string TempDir::Read(std::string_view name) const {
  fs::path p = Child(path_, name);
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << p.string();
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::Exists(std::string_view name) const {
  std::error_code ec;
  return fs::exists(Child(path_, name), ec);
}

void TempDir::MakeDir(std::string_view name) const {
  std::error_code ec;
  fs::create_directories(Child(path_, name), ec);
  if (ec) ADD_FAILURE() << "cannot create directory " << Child(path_, name).string();
}

void TempDir::Remove(std::string_view name) const {
  std::error_code ec;
  fs::remove(Child(path_, name), ec);
}

#if !defined(_WIN32)

bool Supported() { return true; }

bool HaveFaketime() { return std::system("command -v faketime >/dev/null 2>&1") == 0; }

namespace {

// Every variable of this process, with `extra` set or replaced.
std::vector<std::string> ChildEnvironment(const RunOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    // The "=" takes part in the comparison, so that a name doesn't match a longer one: for "TZ",
    // "TZ=" differs from the start of "TZDIR=/x" and that entry stays.
    for (const auto& [name, value] : options.Env)
      if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : options.Env) env.push_back(name + "=" + value);
  return env;
}

// The pointers lead into `strings`, which must outlive the result and stay unchanged. The closing
// null is the end mark that execvpe expects.
std::vector<char*> PointerArray(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The words of NORVEL_E2E_WRAPPER, empty when it is not set.
std::vector<std::string> WrapperWords() {
  std::vector<std::string> words;
  const char* w = std::getenv("NORVEL_E2E_WRAPPER");
  std::string word;
  // The loop also handles the terminating zero, so the last word is pushed before the break.
  // Repeated blanks add no empty words: "valgrind  -q" gives "valgrind" and "-q".
  for (const char* p = w ? w : ""; ; ++p) {
    if (*p == ' ' || *p == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
  return words;
}

// The checks a wrapped run gets beyond those of its test.
void CheckWrappedRun(const std::string& program, const RunResult& result) {
  // The 24 characters compared include the digit right after the colon and blank, so "10 errors"
  // fails at its "1". Output without a summary passes.
  const size_t summary = result.Err.find("ERROR SUMMARY: ");
  if (summary != std::string::npos && result.Err.compare(summary, 24, "ERROR SUMMARY: 0 errors ") != 0)
    ADD_FAILURE() << program << " under the wrapper reported errors:\n" << result.Err;
  // rfind picks the last leak line. The carriage return is part of the 16 characters compared.
  const size_t leak = result.Out.rfind("[Leak: ");
  if (leak != std::string::npos && result.Out.compare(leak, 16, "[Leak: 0 bytes]\r") != 0)
    ADD_FAILURE() << program << " ended with " << result.Out.substr(leak);
}

// The monotonic clock keeps the timeout independent of changes to the system time. 2 s and
// 345678901 ns give 2345.
int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

// Forks and execs the program, collects both output pipes until they close or time runs out, then
// reaps the child and turns its wait status into ExitCode. When a pipe cannot be created, the
// default result comes back, with ExitCode -1.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::string& dir, const RunOptions& options) {
  RunResult result;
  std::vector<std::string> argv = options.Prefix;
  // Only the programs of this project go under the wrapper, never a tool a test
  // runs beside them.
  const bool ours = program == NORVEL_W32_EXE || program == NORVEL_OS2_EXE ||
                    (!std::string_view(NORVEL_NATIVE_EXE).empty() && program == NORVEL_NATIVE_EXE);
  const std::vector<std::string> wrapper = ours ? WrapperWords() : std::vector<std::string>{};
  argv.insert(argv.end(), wrapper.begin(), wrapper.end());
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = ChildEnvironment(options);
  // Both arrays are built before the fork because the child must not allocate memory. `argv` and
  // `env` may not change from here on.
  std::vector<char*> argvPtr = PointerArray(argv);
  std::vector<char*> envPtr = PointerArray(env);

  // Every end closes on exec (the child's dup2 copies onto 1 and 2 stay open),
  // so that a child started by another thread meanwhile holds none of them: the
  // reads below would otherwise wait for that child to end as well.
  int outPipe[2], errPipe[2], execPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]), close(outPipe[1]);
    return result;
  }
  // Closed by a successful exec; carries errno when exec (or chdir) fails.
  if (pipe2(execPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]), close(outPipe[1]), close(errPipe[0]), close(errPipe[1]);
    return result;
  }

  pid_t pid = fork();
  if (pid == 0) {
    // Child: only async-signal-safe calls until exec.
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]), close(outPipe[1]), close(errPipe[0]), close(errPipe[1]);
    close(execPipe[0]);
    // execvpe returns only on failure, so the lines below run when either chdir or exec has
    // failed, with errno telling why.
    if (chdir(dir.c_str()) == 0) execvpe(argvPtr[0], argvPtr.data(), envPtr.data());
    int err = errno;
    ssize_t ignored = write(execPipe[1], &err, sizeof err);
    (void)ignored;
    // _exit skips the exit handlers and the stdio buffers inherited from the test process, which
    // would otherwise run or be flushed in the child too.
    _exit(127);
  }
  // The parent has to give up its write ends, or the reads below would never see end of file.
  close(outPipe[1]), close(errPipe[1]), close(execPipe[1]);
  if (pid < 0) {
    close(outPipe[0]), close(errPipe[0]), close(execPipe[0]);
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    return result;
  }

  int execErr = 0;
  // Blocks until the child has either exec'ed, which closes the pipe and gives 0 bytes, or sent a
  // whole errno.
  bool execFailed = read(execPipe[0], &execErr, sizeof execErr) == sizeof execErr;
  close(execPipe[0]);

  const int64_t deadline = MonotonicMs() + int64_t{options.TimeoutSeconds} * 1000;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.Out, &result.Err};
  int openCount = 2;
  char buf[65536];
  // Both pipes are served in one loop: reading one to its end first could block a child that has
  // filled the other.
  while (openCount > 0) {
    int64_t left = deadline - MonotonicMs();
    if (left <= 0) {
      result.TimedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    // A return of 0 means the time is up; no entry has events then, and the next pass takes the
    // timeout branch.
    int n = poll(fds, 2, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up also sets revents, so the read fetches what is left in the pipe and later
      // returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll ignores entries with a negative descriptor, and the cleanup after the loop skips
        // them.
        fds[i].fd = -1;
        --openCount;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);

  int status = 0;
  rusage usage{};
  // wait4 reaps the child and delivers its resource usage in the same call; a signal that
  // interrupts it only causes another try.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.PeakKb = usage.ru_maxrss;  // KiB on Linux
  // Tested before the status, since a child that failed to exec leaves through _exit(127) and
  // would look like a program returning 127.
  if (execFailed) {
    ADD_FAILURE() << "cannot run " << argv[0] << " in " << dir << ": " << std::strerror(execErr);
    result.ExitCode = -1;
  } else if (WIFEXITED(status)) {
    result.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // A child killed at the deadline by SIGKILL, signal 9, gives 137.
    result.ExitCode = 128 + WTERMSIG(status);
  }
  if (result.TimedOut)
    ADD_FAILURE() << argv[0] << " did not end within " << options.TimeoutSeconds << " s";
  if (!wrapper.empty() && !execFailed) CheckWrappedRun(program, result);
  return result;
}

bool Wrapped() { return !WrapperWords().empty(); }

#else  // Windows hosts: no child processes through this harness.

bool Supported() { return false; }

bool HaveFaketime() { return false; }

bool Wrapped() { return false; }

RunResult Run(const std::string&, const std::vector<std::string>&, const std::string&,
              const RunOptions&) {
  ADD_FAILURE() << "child processes are not available on this host";
  return {};
}

#endif

// Run compares its `program` argument with these same strings, so a built program passed under
// another spelling of its path gets no wrapper.
std::string W32Exe() { return NORVEL_W32_EXE; }
std::string Os2Exe() { return NORVEL_OS2_EXE; }
std::string NativeExe() { return NORVEL_NATIVE_EXE; }

// The directory becomes the child's working directory, so relative names in `args` reach the files
// made with TempDir::Write.
RunResult RunW32(const TempDir& dir, const std::vector<std::string>& args,
                 const RunOptions& options) {
  return Run(W32Exe(), args, dir.Path(), options);
}

RunResult RunOs2(const TempDir& dir, const std::vector<std::string>& args,
                 const RunOptions& options) {
  return Run(Os2Exe(), args, dir.Path(), options);
}

RunResult RunNative(const TempDir& dir, const std::vector<std::string>& args,
                    const RunOptions& options) {
  return Run(NativeExe(), args, dir.Path(), options);
}

}  // namespace e2e
