// The POSIX layer on real files: separators, letter case, directory search with
// its attribute mask, sharing locks within one process and across processes, and
// the console bytes.
#include <dirent.h>
#include <fcntl.h>
#if defined(__linux__)
#include <sched.h>
#endif
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "support/console.h"
#include "support/platform/platform.h"
#include "support/run_error.h"
#include "tests/support/e2e.h"

namespace {

using platform::Access;
using platform::Share;

// Runs `body` in a child process with standard output into a pipe; returns the
// child's exit code and what it wrote.
struct ChildResult {
  // Stays -1 when no pipe could be made, a value that no real exit status has, so every expected
  // code then fails to match.
  int ExitCode = -1;
  std::string Out;
};
// The body runs on a forked copy of the process, so it sees the caller's variables and inherits
// its open descriptors, but nothing it changes in memory comes back. Results travel by exit code,
// of which 8 bits survive, and by standard output.
ChildResult RunInChild(const std::function<int()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t pid = ::fork();
  // The child leaves through _exit, so the test framework's exit handlers and the destructors of
  // the objects copied from the parent do not run a second time in it.
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    ::_exit(body());
  }
  ::close(fds[1]);
  // Read to end of file before waiting: a child that fills the pipe would block in write while the
  // parent blocked in waitpid. End of file comes once no write end is open, which is why the
  // parent has just closed its own.
  ChildResult r;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.Out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal is reported as 128 plus the signal number, so signal 9 gives 137
  // and does not pass for a normal exit with 0.
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// Makes one Read of at most 256 bytes from the current position, enough for the short contents
// used here. End of file and a failed read both give an empty string.
std::string ReadAll(platform::File& f) {
  std::string s(256, '\0');
  int64_t n = f.Read(s.data(), s.size());
  s.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return s;
}

// The error code is handed out after success as well as failure, so a caller that reuses its
// variable sees the latest call's value. The result owns the open file: dropping it closes the
// file, and the sharing tests rely on that to release locks.
std::unique_ptr<platform::File> Open(const std::string& path, Access a, Share s,
                                     int* error = nullptr) {
  int e = 0;
  auto f = platform::OpenFile(path, a, s, &e);
  if (error != nullptr) *error = e;
  return f;
}

// The count includes "." and ".." and the descriptor opendir itself uses. These extras are the
// same at each call, so two counts can be compared, but one count alone is not the number of open
// files. Without /proc the result is -1.
int OpenDescriptors() {
  int n = 0;
  DIR* d = ::opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  while (::readdir(d) != nullptr) ++n;
  ::closedir(d);
  return n;
}

// ---- Names -------------------------------------------------------------------

TEST(PosixPaths, BackslashAndSlashBothSeparate) {
  e2e::TempDir dir;
  dir.Write("echo/sub/a.txt", "abc");
  // One path is separated by backslashes below the temporary directory, the other mixes both kinds
  // within one name.
  for (const std::string& p : {dir.Path() + "\\echo\\sub\\a.txt", dir.Path() + "/echo\\sub/a.txt"}) {
    auto f = Open(p, Access::Read, Share::DenyNone);
    ASSERT_TRUE(f) << p;
    EXPECT_EQ(ReadAll(*f), "abc");
  }
  // Creating must split the name too: on POSIX a backslash is a legal file name character, so an
  // untranslated path would not put new.txt inside echo, where the next check looks for it.
  auto created = Open(dir.Path() + "\\echo\\new.txt", Access::Create, Share::DenyNone);
  ASSERT_TRUE(created);
  EXPECT_TRUE(dir.Exists("echo/new.txt"));
}

TEST(PosixPaths, ExistingNamesAreFoundWithoutRegardToCase) {
  e2e::TempDir dir;
  dir.Write("Echo/RU.FIDO/1.msg", "one");
  dir.Write("rufido.sqd", "squish");
  // Letter case differs in directory names as well as file names, so each component needs its own
  // lookup. The last case adds "." and ".." components to that.
  struct Case {
    const char* asked;
    const char* contents;
  } cases[] = {
      {"echo/ru.fido/1.MSG", "one"},
      {"ECHO\\Ru.Fido\\1.Msg", "one"},
      {"RUFIDO.SQD", "squish"},
      {"./Echo/../RUFIDO.sqd", "squish"},
  };
  for (const auto& c : cases) {
    auto f = Open(dir.PathOf(c.asked), Access::Read, Share::DenyNone);
    ASSERT_TRUE(f) << c.asked;
    EXPECT_EQ(ReadAll(*f), c.contents) << c.asked;
    uint32_t attr = 0;
    int error = 0;
    EXPECT_TRUE(platform::GetFileAttr(dir.PathOf(c.asked), &attr, &error)) << c.asked;
    // Masking leaves other bits, such as read-only, out of the comparison.
    EXPECT_EQ(attr & platform::kAttrArchive, platform::kAttrArchive) << c.asked;
  }
  uint32_t attr = 0;
  int error = 0;
  EXPECT_TRUE(platform::GetFileAttr(dir.PathOf("ECHO"), &attr, &error));
  EXPECT_EQ(attr & platform::kAttrDirectory, platform::kAttrDirectory);

  // The code tells which part of the path is missing. echo/ru.fido exists but has no 2.msg, which
  // gives 2; nodir itself does not exist, which gives 3.
  int e = 0;
  EXPECT_FALSE(Open(dir.PathOf("echo/ru.fido/2.msg"), Access::Read, Share::DenyNone, &e));
  EXPECT_EQ(e, 2);  // file not found
  EXPECT_FALSE(Open(dir.PathOf("nodir/1.msg"), Access::Read, Share::DenyNone, &e));
  EXPECT_EQ(e, 3);  // path not found
  EXPECT_FALSE(platform::GetFileAttr(dir.PathOf("missing"), &attr, &e));
  EXPECT_EQ(e, 2);
}

// Needs a file system that keeps names differing in case apart. Capitals sort before small letters
// in bytes: M (4Dh) is below m (6Dh) and S (53h) below s (73h), so the order is 1.MSG, 1.Msg,
// 1.msg, and asking for 1.mSG gives "upper".
TEST(PosixPaths, SeveralMatchesExactSpellingThenByteOrder) {
  e2e::TempDir dir;
  dir.Write("1.msg", "lower");
  dir.Write("1.MSG", "upper");
  dir.Write("1.Msg", "mixed");
  struct Case {
    const char* asked;
    const char* contents;
  } cases[] = {
      {"1.msg", "lower"}, {"1.MSG", "upper"}, {"1.Msg", "mixed"},
      {"1.mSG", "upper"},  // no exact spelling: "1.MSG" is first in byte order
  };
  for (const auto& c : cases) {
    auto f = Open(dir.PathOf(c.asked), Access::Read, Share::DenyNone);
    ASSERT_TRUE(f) << c.asked;
    EXPECT_EQ(ReadAll(*f), c.contents) << c.asked;
  }
}

// A large directory is scanned once for many lookups; changes to it are seen.
TEST(PosixPaths, LookupsInAnUnchangedDirectoryAndAfterAChange) {
  e2e::TempDir dir;
  for (int i = 1; i <= 50; ++i) dir.Write("base/" + std::to_string(i) + ".msg", std::to_string(i));
  const std::string base = dir.PathOf("base");
  // Adding or removing a name updates the directory's modification time, so it is set an hour back
  // after the 50 files are written, not before. The lookups below then meet a directory that has
  // been unchanged for a while, and the later writes move its time visibly forward.
  struct timeval past[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimes(base.c_str(), past), 0);
  for (int i = 1; i <= 50; ++i) {
    auto f = Open(base + "/" + std::to_string(i) + ".MSG", Access::Read, Share::DenyNone);
    ASSERT_TRUE(f) << i;
    EXPECT_EQ(ReadAll(*f), std::to_string(i));
  }
  // This miss comes before the file exists on purpose: if the absence of 51 were remembered past
  // the change, the open after the write would fail too.
  EXPECT_FALSE(Open(base + "/51.MSG", Access::Read, Share::DenyNone));
  dir.Write("base/51.msg", "new");
  // The name changes in letter case alone. A remembered "7.msg" would still match the request but
  // no longer name a file, so the lookup has to notice the new spelling.
  dir.Remove("base/7.msg");
  dir.Write("base/7.Msg", "renamed");
  auto added = Open(base + "/51.MSG", Access::Read, Share::DenyNone);
  ASSERT_TRUE(added);
  EXPECT_EQ(ReadAll(*added), "new");
  auto renamed = Open(base + "/7.MSG", Access::Read, Share::DenyNone);
  ASSERT_TRUE(renamed);
  EXPECT_EQ(ReadAll(*renamed), "renamed");
}

// Two rules meet here: directories on the way are matched without regard to case, while a last
// name that matches nothing is created exactly as the caller spelled it.
TEST(PosixPaths, CreatedFileKeepsItsNameInTheDirectoryFound) {
  e2e::TempDir dir;
  dir.MakeDir("reports");
  dir.Write("reports/old.txt", "old");
  {
    // The inner block ends the life of f, so the file is closed before its contents are read back.
    auto f = Open(dir.PathOf("REPORTS/RuFido.TXT"), Access::Create, Share::DenyNone);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Write("new", 3), 3);
  }
  EXPECT_EQ(dir.Read("reports/RuFido.TXT"), "new");
  // Guards against a second directory being made in the caller's spelling beside the existing one.
  EXPECT_FALSE(dir.Exists("REPORTS"));

  int e = 0;
  EXPECT_FALSE(Open(dir.PathOf("nodir/x.txt"), Access::Create, Share::DenyNone, &e));
  EXPECT_EQ(e, 3);

  // Directories, deleting and renaming find names the same way.
  EXPECT_TRUE(platform::MakeDirectory(dir.PathOf("Reports/Sub")));
  EXPECT_TRUE(dir.Exists("reports/Sub"));
  EXPECT_FALSE(platform::MakeDirectory(dir.PathOf("REPORTS/SUB")));  // already there
  // Both names are looked up: the source resolves to RuFido.TXT and the target to the existing
  // old.txt. The result therefore keeps the spelling old.txt, not OLD.TXT.
  EXPECT_TRUE(platform::RenameReplace(dir.PathOf("REPORTS/RUFIDO.txt"), dir.PathOf("Reports/OLD.TXT")));
  EXPECT_EQ(dir.Read("reports/old.txt"), "new");  // replaced the existing file
  EXPECT_FALSE(dir.Exists("reports/RuFido.TXT"));
  EXPECT_TRUE(platform::DeleteFile(dir.PathOf("REPORTS\\OLD.TXT")));
  EXPECT_FALSE(dir.Exists("reports/old.txt"));
  // The same file was deleted just above, so deleting a name that is gone must report failure.
  EXPECT_FALSE(platform::DeleteFile(dir.PathOf("reports/old.txt")));
}

// The work is on the text of the path: "x" in "./x/../y/z" is dropped together with the ".." after
// it though no such directory was made.
TEST(PosixPaths, FullPathNeedNotExist) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  std::string here(cwd);
  // Relative names start at the current directory, doubled separators and "." vanish, and a
  // trailing separator is kept. In "/a/b/../../.." the third ".." has nothing left to remove, so
  // the result stays at the root.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\\b.txt", here + "/a/b.txt"},
      {"./x/../y/z", here + "/y/z"},
      {"/abs//dir\\.\\f", "/abs/dir/f"},
      {"/a/b/../../..", "/"},
      {"\\out\\dir\\", "/out/dir/"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::FullPath(c.in), c.out) << c.in;
  EXPECT_EQ(platform::PathSeparator(), '/');
}

// ---- Directory search ----------------------------------------------------------

std::vector<std::string> Find(const std::string& pattern, uint32_t mask) {
  std::vector<std::string> names;
  auto find = platform::NewDirFind();
  platform::FindEntry e;
  for (bool ok = find->First(pattern, mask, &e); ok; ok = find->Next(&e)) names.push_back(e.Name);
  find->Close();
  return names;
}

using Names = std::vector<std::string>;

// The mask adds kinds of entries to the plain files, it does not filter them out: 10h adds
// directories, with "." and ".." where the pattern fits, and 02h adds names that begin with a dot.
// Results come in byte order: 1.msg precedes 10.Msg because "." (2Eh) is below "0" (30h), and
// 10.Msg precedes 2.MSG.
TEST(PosixDirSearch, PatternsAndAttributeMask) {
  e2e::TempDir dir;
  dir.Write("Area/1.msg", "a");
  dir.Write("Area/2.MSG", "bb");
  dir.Write("Area/10.Msg", "ccc");
  dir.Write("Area/lastread", "");
  dir.Write("Area/note.txt", "");
  dir.Write("Area/.hidden.msg", "");
  dir.MakeDir("Area/sub.msg");
  // The directory was made as Area, so each search must first find it without regard to case.
  const std::string area = dir.Path() + "/AREA/";
  // "*.*" also matches lastread, which has no dot, while "*." matches nothing but names without
  // one. "?" stands for one character, so "?.MSG" leaves out 10.Msg.
  struct Case {
    const char* pattern;
    uint32_t mask;
    Names names;
  } cases[] = {
      {"*.msg", 0, {"1.msg", "10.Msg", "2.MSG"}},
      {"?.MSG", 0, {"1.msg", "2.MSG"}},
      {"*.*", 0, {"1.msg", "10.Msg", "2.MSG", "lastread", "note.txt"}},
      {"*", 0, {"1.msg", "10.Msg", "2.MSG", "lastread", "note.txt"}},
      {"*.", 0, {"lastread"}},
      {"LASTREAD", 0, {"lastread"}},
      {"*.msg", 0x10, {"1.msg", "10.Msg", "2.MSG", "sub.msg"}},
      {"*.msg", 0x02, {".hidden.msg", "1.msg", "10.Msg", "2.MSG"}},
      {"*.*", 0x10, {".", "..", "1.msg", "10.Msg", "2.MSG", "lastread", "note.txt", "sub.msg"}},
      {"*.zip", 0x3F, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Find(area + c.pattern, c.mask), c.names) << c.pattern << " mask " << c.mask;
  }
  // A missing directory looks the same to the caller as one without matches: an empty list.
  EXPECT_EQ(Find(dir.Path() + "/missing/*.*", 0x10), Names{});
}

TEST(PosixDirSearch, EntryFields) {
  e2e::TempDir dir;
  dir.Write("d/file.bin", std::string(1234, 'x'));
  dir.MakeDir("d/sub");
  // 2023-06-15 13:45:36 local time.
  struct tm tm = {};
  // struct tm counts years from 1900 and months from 0, so 5 is June.
  tm.tm_year = 2023 - 1900;
  tm.tm_mon = 5;
  tm.tm_mday = 15;
  tm.tm_hour = 13;
  tm.tm_min = 45;
  tm.tm_sec = 36;
  // With -1 mktime works out for itself whether daylight saving time applies, so the file's local
  // time is 13:45:36 in any zone.
  tm.tm_isdst = -1;
  struct timeval tv[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
  ASSERT_EQ(::utimes(dir.PathOf("d/file.bin").c_str(), tv), 0);

  auto find = platform::NewDirFind();
  platform::FindEntry e;
  ASSERT_TRUE(find->First(dir.PathOf("d/FILE.*"), 0, &e));
  EXPECT_EQ(e.Name, "file.bin");
  EXPECT_EQ(e.Size, 1234);
  // Compared whole, not masked: a file its owner may write carries neither the read-only nor the
  // hidden bit.
  EXPECT_EQ(e.Attr, platform::kAttrArchive);
  // Packed date: years since 1980 from bit 9, month from bit 5, day below. 43, 6 and 15 give
  // 56CFh.
  const uint32_t date = (2023 - 1980) << 9 | 6 << 5 | 15;
  // Packed time: hours from bit 11, minutes from bit 5, then seconds halved, which is why the test
  // uses an even second. 13, 45 and 18 give 6DB2h, and with the date in the upper half the whole
  // is 56CF6DB2h.
  const uint32_t time = 13 << 11 | 45 << 5 | 36 / 2;
  EXPECT_EQ(e.Time, time | date << 16);
  EXPECT_FALSE(find->Next(&e));

  // The same object starts a new search after the first has run out, with no Close between them.
  ASSERT_TRUE(find->First(dir.PathOf("d/s*"), 0x10, &e));
  EXPECT_EQ(e.Name, "sub");
  EXPECT_EQ(e.Attr, platform::kAttrDirectory);
}

// A file this process may not write has 01h. Root may write everything, so the
// check runs in a child that has become an unprivileged user.
TEST(PosixDirSearch, ReadOnlyBitFollowsWhatThisProcessMayWrite) {
  e2e::TempDir dir;
  dir.Write("ro.txt", "");
  dir.Write("rw.txt", "");
  // Other users need search permission on the directory, or the unprivileged child could not reach
  // the files and would return 100.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.PathOf("ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.PathOf("rw.txt").c_str(), 0666), 0);
  const std::string path = dir.Path();
  // Packs both read-only bits into one exit code: ro.txt in bit 1, rw.txt in bit 0. The wanted
  // result is 2; 3 would mean both are marked and 0 neither. 99, 100 and 101 lie outside that
  // range and stand for failed steps.
  auto attrs = [&path]() {
    uint32_t ro = 0, rw = 0;
    int e = 0;
    if (!platform::GetFileAttr(path + "/RO.TXT", &ro, &e)) return 100;
    if (!platform::GetFileAttr(path + "/rw.txt", &rw, &e)) return 101;
    return static_cast<int>((ro & 1) << 1 | (rw & 1));
  };
  if (::geteuid() == 0) {
    ChildResult r = RunInChild([&]() {
      // The group goes first: once the user ids are no longer root's, the process may not change
      // its group ids.
      if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) return 99;
      return attrs();
    });
    if (r.ExitCode == 99) GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_EQ(r.ExitCode, 2) << "expected ro.txt with 01h, rw.txt without";
  } else {
    EXPECT_EQ(attrs(), 2);
  }
}

// ---- Sharing -----------------------------------------------------------------

struct ShareCase {
  Access firstAccess;
  Share firstShare;
  Access secondAccess;
  Share secondShare;
  bool secondOpens;
  const char* what;
};

// Order matters: a deny-all open succeeds after a deny-none one, which holds no lock, but the
// reverse is refused. Deny-none is still checked on opening, so a writer is turned away from a
// deny-write file and a reader from a deny-all one. Both sharing tests run this same table.
const ShareCase kShareCases[] = {
    {Access::Read, Share::DenyWrite, Access::Read, Share::DenyWrite, true, "two readers that deny writing"},
    {Access::Read, Share::DenyWrite, Access::ReadWrite, Share::DenyWrite, true, "shared locks meet"},
    {Access::Read, Share::DenyWrite, Access::ReadWrite, Share::DenyAll, false, "deny-all after deny-write"},
    {Access::Read, Share::DenyWrite, Access::Write, Share::DenyNone, false, "a writer after deny-write"},
    {Access::Read, Share::DenyWrite, Access::Read, Share::DenyNone, true, "a reader after deny-write"},
    {Access::ReadWrite, Share::DenyAll, Access::Read, Share::DenyNone, false, "a reader after deny-all"},
    {Access::ReadWrite, Share::DenyAll, Access::Read, Share::DenyWrite, false, "deny-write after deny-all"},
    {Access::ReadWrite, Share::DenyRead, Access::Read, Share::DenyWrite, false, "deny-write after deny-read"},
    {Access::ReadWrite, Share::DenyNone, Access::ReadWrite, Share::DenyAll, true, "deny-none holds no lock"},
    {Access::ReadWrite, Share::DenyAll, Access::Create, Share::DenyNone, false, "creating over a deny-all file"},
    // A read-only open can hold only a shared lock, so deny-all acts as deny-write.
    {Access::Read, Share::DenyAll, Access::Read, Share::DenyWrite, true, "read-only deny-all"},
    {Access::Read, Share::DenyAll, Access::ReadWrite, Share::DenyWrite, true, "read-only deny-all, rw"},
    {Access::Read, Share::DenyAll, Access::Write, Share::DenyNone, false, "read-only deny-all, writer"},
};

TEST(PosixSharing, TwoOpensInOneProcess) {
  e2e::TempDir dir;
  dir.Write("base.sqd", "contents");
  const std::string path = dir.PathOf("BASE.SQD");
  for (const auto& c : kShareCases) {
    auto first = Open(path, c.firstAccess, c.firstShare);
    ASSERT_TRUE(first) << c.what;
    // Counted while the first file is open, so a refused second open must bring the number back to
    // exactly this.
    int before = OpenDescriptors();
    int e = 0;
    auto second = Open(path, c.secondAccess, c.secondShare, &e);
    EXPECT_EQ(second != nullptr, c.secondOpens) << c.what;
    if (!c.secondOpens) {
      EXPECT_EQ(e, 32) << c.what;                       // sharing violation
      EXPECT_EQ(OpenDescriptors(), before) << c.what;  // nothing left open
    }
    // Both must be closed before the next step: the deny-all open below would be refused by a lock
    // left behind, and so might the next row.
    second.reset();
    first.reset();
    // Closing releases the lock.
    EXPECT_TRUE(Open(path, Access::ReadWrite, Share::DenyAll)) << c.what;
  }
  EXPECT_EQ(dir.Read("base.sqd"), "contents");  // the refused create emptied nothing
}

TEST(PosixSharing, AcrossProcesses) {
  e2e::TempDir dir;
  dir.Write("base.jhr", "header");
  const std::string path = dir.PathOf("base.jhr");
  for (const auto& c : kShareCases) {
    auto first = Open(path, c.firstAccess, c.firstShare);
    ASSERT_TRUE(first) << c.what;
    // The first file stays open in the parent while the child tries. The child's exit code is the
    // error code itself, or 0 when the open succeeded, so a refusal arrives as 32.
    ChildResult r = RunInChild([&]() {
      int e = 0;
      auto second = Open(path, c.secondAccess, c.secondShare, &e);
      return second ? 0 : e;
    });
    EXPECT_EQ(r.ExitCode, c.secondOpens ? 0 : 32) << c.what;
  }
}

// Another tool's POSIX record lock (fcntl F_SETLK) meets ours.
TEST(PosixSharing, MeetsClassicRecordLocksOfOtherPrograms) {
  e2e::TempDir dir;
  dir.Write("area.sqd", "x");
  const std::string path = dir.PathOf("area.sqd");
  auto ours = Open(path, Access::Read, Share::DenyWrite);
  ASSERT_TRUE(ours);
  ChildResult r = RunInChild([&]() {
    int fd = ::open(path.c_str(), O_RDWR);
    // Start and length remain 0 from the initialiser, and a length of 0 reaches to the end of the
    // file, so this asks for the whole of it. F_SETLK fails at once instead of waiting when
    // another lock is in the way.
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &fl) == 0 ? 0 : 1;
  });
  EXPECT_EQ(r.ExitCode, 1) << "a tosser's write lock must be refused while we read";
}

// An open that yields to writers is refused while a tosser holds a write lock on
// any part of the file (not for another reader's shared lock), and holds nothing
// itself: the tosser's lock at byte 0 then succeeds at once, and WriterHolds
// tells while it is held.
TEST(PosixSharing, YieldingToWritersHoldsNothing) {
  e2e::TempDir dir;
  dir.Write("area.jhr", "JAM header");
  const std::string path = dir.PathOf("area.jhr");
  // A tosser in a child process: 0 when it got its write lock.
  auto tosser = [&]() {
    return RunInChild([&]() {
      int fd = ::open(path.c_str(), O_RDWR);
      struct flock fl = {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_len = 1;
      return ::fcntl(fd, F_SETLK, &fl) == 0 ? 0 : 1;
    }).ExitCode;
  };
  // Repeated for read-write because the access asked for must not make the open take a lock of its
  // own.
  for (Access a : {Access::Read, Access::ReadWrite}) {
    auto ours = Open(path, a, Share::YieldToWriters);
    ASSERT_TRUE(ours);
    EXPECT_FALSE(ours->WriterHolds());
    EXPECT_EQ(tosser(), 0) << "a tosser must get its lock while we read";
    EXPECT_TRUE(Open(path, Access::Read, Share::YieldToWriters)) << "another reader";
    char b[3] = {};
    EXPECT_EQ(ours->ReadAt(b, 3, 0), 3);
    EXPECT_EQ(std::string(b, 3), "JAM");
  }
  // A writer's lock held in this process: the open is refused as a sharing
  // violation; a reader's shared lock lets it in.
  for (short type : {F_WRLCK, F_RDLCK}) {
    // Opened for both reading and writing since a record lock of either type needs the matching
    // access on its descriptor.
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    ASSERT_EQ(::fcntl(fd, F_SETLK, &fl), 0);
    int e = 0;
    // The lock belongs to this same process, and a classic F_GETLK query does not report the
    // caller's own locks. The open must find it by a test that does see them.
    auto ours = Open(path, Access::ReadWrite, Share::YieldToWriters, &e);
    EXPECT_EQ(ours != nullptr, type == F_RDLCK);
    if (type == F_WRLCK) {
      EXPECT_EQ(e, 32);
    }
    ::close(fd);
  }
  // Opened first, then a writer locks: WriterHolds sees it.
  auto ours = Open(path, Access::ReadWrite, Share::YieldToWriters);
  ASSERT_TRUE(ours);
  const int fd = ::open(path.c_str(), O_RDWR);
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &fl), 0);
  EXPECT_TRUE(ours->WriterHolds());
  ::close(fd);
  // Closing a descriptor drops the process's classic record locks on that file, so the answer
  // changes while ours is still open: it reflects the present state, not that at opening.
  EXPECT_FALSE(ours->WriterHolds());
}

// ---- Files -------------------------------------------------------------------

TEST(PosixFile, DirectoryCannotBeOpenedAsAFile) {
  e2e::TempDir dir;
  dir.MakeDir("sub");
  // Error 5 is access denied. POSIX open accepts a directory for reading, so the refusal in the
  // first case has to come from the platform layer.
  int e = 0;
  EXPECT_FALSE(Open(dir.PathOf("SUB"), Access::Read, Share::DenyNone, &e));
  EXPECT_EQ(e, 5);
  EXPECT_FALSE(Open(dir.PathOf("sub"), Access::Create, Share::DenyNone, &e));
  EXPECT_EQ(e, 5);
}

TEST(PosixFile, ReadWriteSeekTruncate) {
  e2e::TempDir dir;
  auto f = Open(dir.PathOf("f.dat"), Access::Create, Share::DenyNone);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Write("0123456789", 10), 10);
  EXPECT_EQ(f->Size(), 10);
  // Truncate takes no length: it cuts at the current position. Writing leaves that at 10, so the
  // seek to 4 is what makes the size 4.
  EXPECT_TRUE(f->Seek(4));
  EXPECT_EQ(f->Tell(), 4);
  EXPECT_TRUE(f->Truncate());
  EXPECT_EQ(f->Size(), 4);
  EXPECT_TRUE(f->Seek(0));
  char buf[8];
  EXPECT_EQ(f->Read(buf, 8), 4);  // one system call, short at the end
  EXPECT_TRUE(f->Flush());
}

// ---- Console and process -------------------------------------------------------

TEST(PosixConsole, BytesPassUnchangedAndCursorBackIsOneBackspace) {
  ChildResult r = RunInChild([]() {
    // The length is given because the text contains a zero byte that would otherwise end it. The
    // child leaves by _exit, which flushes no stdio buffer, so the bytes must have reached the
    // descriptor when these calls return.
    platform::ConsoleWrite(std::string_view("\xC3\xC4 done.\r\n\0\x1A", 12));
    platform::ConsoleCursorBack();
    return platform::ConsoleIsTerminal() ? 1 : 0;
  });
  EXPECT_EQ(r.ExitCode, 0);  // a pipe is not a terminal
  // The 12 bytes written plus one 08h for the cursor step, with no line end translated and nothing
  // cut at 00h or 1Ah.
  EXPECT_EQ(r.Out, std::string("\xC3\xC4 done.\r\n\0\x1A\x08", 13));
}

TEST(PosixConsole, RunErrorPrintsAndExits) {
  // The lambda has no return statement because RunError ends the process itself. 217 fits in the 8
  // bits of an exit status, so it arrives whole.
  ChildResult r = RunInChild([]() -> int { RunError(217); });
  EXPECT_EQ(r.ExitCode, 217);
  EXPECT_EQ(r.Out, "Runtime error 217\r\n");
}

TEST(PosixClock, NowIsTheLocalTime) {
  // Year and month are what is compared, so a second that passes between the two readings does no
  // harm.
  time_t before = ::time(nullptr);
  platform::LocalTime t = platform::Now();
  struct tm tm;
  ::localtime_r(&before, &tm);
  EXPECT_EQ(t.Year, tm.tm_year + 1900);
  EXPECT_EQ(t.Month, tm.tm_mon + 1);
  EXPECT_GE(t.Sec100, 0);
  EXPECT_LE(t.Sec100, 99);
}

#if defined(__linux__)
// The processors counted are those of the affinity mask, as taskset sets it, not
// the machine's: one, then two processors of the mask the test began with.
TEST(PosixProcess, UsableProcessorsFollowTheAffinityMask) {
  // The starting mask is saved so that it can be put back at the end; later tests in this process
  // would otherwise run on the reduced set.
  cpu_set_t was;
  ASSERT_EQ(::sched_getaffinity(0, sizeof was, &was), 0);
  const unsigned before = platform::UsableProcessors();
  EXPECT_EQ(before, static_cast<unsigned>(CPU_COUNT(&was)));
  // Processor numbers the process may use, in rising order. They need not start at 0 or be
  // consecutive, so the smaller masks are built from this list.
  std::vector<int> mine;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &was)) mine.push_back(c);
  // With a single processor allowed, the loop runs once, for one processor.
  for (size_t take = 1; take <= std::min<size_t>(2, mine.size()); ++take) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t i = 0; i < take; ++i) CPU_SET(mine[i], &set);
    ASSERT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
    // The mask has just changed within the same process, so a count remembered from the first call
    // would fail here.
    EXPECT_EQ(platform::UsableProcessors(), take);
  }
  ASSERT_EQ(::sched_setaffinity(0, sizeof was, &was), 0);
  EXPECT_EQ(platform::UsableProcessors(), before);
}
#endif

}  // namespace
