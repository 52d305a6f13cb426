// The operating-system layer on POSIX systems.
#include <dirent.h>
#if defined(__linux__)
#include <sched.h>
#endif
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/platform/platform.h"
#include "support/platform/dos_match.h"

namespace platform {
namespace {

// ---- Names ---------------------------------------------------------------

// "\" and "/" both separate directories; the system only knows "/".
std::string ToPosix(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

unsigned char AsciiLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 0x20) : c;
}

bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// The case-folded names of the directory scanned last, so that opening many
// files of one large directory under other spellings does not scan it again
// for every file. It is used only while the directory's identity and
// modification time are unchanged, and only when that time lay clearly before
// the scan (a change in the same timestamp tick would otherwise go unseen).
//
// The cache outlives the work that filled it, so its memory comes straight from
// malloc: it is not one of the program's allocations that the heap balance line
// counts (a run that frees everything still reports 0 bytes).
template <class T>
struct CacheAlloc {
  using value_type = T;
  CacheAlloc() = default;
  template <class U>
  CacheAlloc(const CacheAlloc<U>&) {}
  T* allocate(size_t n) {
    if (void* p = std::malloc(n * sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t) { std::free(p); }
  template <class U>
  bool operator==(const CacheAlloc<U>&) const { return true; }
};
using CacheString = std::basic_string<char, std::char_traits<char>, CacheAlloc<char>>;
struct CacheHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct CacheEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

struct DirCache {
  bool valid = false;
  CacheString dir;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {};
  // folded name -> name to use
  std::unordered_map<CacheString, CacheString, CacheHash, CacheEq,
                     CacheAlloc<std::pair<const CacheString, CacheString>>>
      byFolded;
};
DirCache g_dirCache;

std::string Fold(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
  return r;
}

bool SameDir(const DirCache& c, const std::string& dir, const struct stat& st) {
  return c.valid && std::string_view(c.dir) == dir && c.dev == st.st_dev && c.ino == st.st_ino &&
         c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// Finds `name` in directory `dir` ("" = current directory) without regard to
// ASCII letter case: the exact spelling wins, otherwise the first matching name
// in byte order. Empty when nothing matches.
std::string FindInDir(const std::string& dir, std::string_view name) {
  if (Exists(Join(dir, name))) return std::string(name);
  const char* d0 = dir.empty() ? "." : dir.c_str();
  struct stat st;
  if (::stat(d0, &st) != 0) return {};
  const std::string folded = Fold(name);
  if (SameDir(g_dirCache, dir, st)) {
    auto it = g_dirCache.byFolded.find(std::string_view(folded));
    if (it == g_dirCache.byFolded.end()) return {};
    if (Exists(Join(dir, it->second))) return std::string(std::string_view(it->second));
  }
  DIR* d = ::opendir(d0);
  if (d == nullptr) return {};
  time_t scanned = ::time(nullptr);
  DirCache fresh;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    auto [it, added] = fresh.byFolded.try_emplace(CacheString(std::string_view(Fold(n))), n);
    if (!added && n < std::string_view(it->second)) it->second = CacheString(n);
  }
  ::closedir(d);
  std::string best;
  if (auto it = fresh.byFolded.find(std::string_view(folded)); it != fresh.byFolded.end())
    best = std::string(std::string_view(it->second));
  struct stat after;
  if (::stat(d0, &after) == 0 && after.st_mtim.tv_sec == st.st_mtim.tv_sec &&
      after.st_mtim.tv_nsec == st.st_mtim.tv_nsec && st.st_mtim.tv_sec + 2 < scanned) {
    fresh.valid = true;
    fresh.dir = CacheString(std::string_view(dir));
    fresh.dev = st.st_dev;
    fresh.ino = st.st_ino;
    fresh.mtime = st.st_mtim;
    g_dirCache = std::move(fresh);
  } else {
    g_dirCache.valid = false;
  }
  return best;
}

// What a path lookup found.
struct Resolved {
  std::string path;         // the path to give the system
  bool found = false;       // the whole path exists
  bool parentFound = false; // every directory before the last component exists
};

// Looks up an existing path component by component without regard to case.
// When the last component does not exist, `path` holds the directory found and
// the last component as given (the name a created file gets).
Resolved Resolve(std::string_view input) {
  Resolved r;
  std::string p = ToPosix(input);
  if (Exists(p)) {
    r.path = p;
    r.found = r.parentFound = true;
    return r;
  }
  std::string out = (!p.empty() && p[0] == '/') ? "/" : "";
  size_t i = 0;
  while (i < p.size() && p[i] == '/') ++i;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string_view comp(p.data() + i, j - i);
    size_t next = j;
    while (next < p.size() && p[next] == '/') ++next;
    bool last = next >= p.size();
    std::string name;
    if (comp == "." || comp == "..") {
      name = std::string(comp);
    } else {
      name = FindInDir(out, comp);
    }
    if (name.empty() || !Exists(Join(out, name))) {
      r.parentFound = last;
      r.path = Join(out, comp);
      if (last && j < p.size()) r.path += "/";
      return r;
    }
    out = Join(out, name);
    if (last && j < p.size()) out += "/";
    i = next;
  }
  r.path = out.empty() ? p : out;
  r.found = r.parentFound = Exists(r.path);
  return r;
}

int MapErrno(int e) {
  switch (e) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST: return kErrAccessDenied;
    case EMFILE:
    case ENFILE: return kErrTooManyOpenFiles;
    default: return e;
  }
}

// ---- Attributes ----------------------------------------------------------

uint32_t AttrOf(const std::string& path, std::string_view name, const struct stat& st) {
  uint32_t a = 0;
  if (S_ISDIR(st.st_mode)) {
    a |= kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    a |= kAttrArchive;
  } else {
    // Devices, pipes and sockets are kept out of ordinary searches: opening a
    // pipe for reading would wait for a writer.
    a |= kAttrSystem;
  }
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) a |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= kAttrHidden;
  return a;
}

uint32_t DosStampOf(time_t t) {
  struct tm tm;
  if (::localtime_r(&t, &tm) == nullptr) return 0;
  int year = tm.tm_year + 1900;
  // The packed form holds 1980 to 2107; times outside are held at its ends.
  if (year < 1980) return (1u << 5 | 1u) << 16;                                 // 1980-01-01 00:00:00
  if (year > 2107) return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
  uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  uint32_t time = static_cast<uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  return time | date << 16;
}

// ---- DOS patterns ----------------------------------------------------------

// ---- Files -----------------------------------------------------------------

// Sets (or, with test, only probes) a whole-file open-file-description lock.
bool WholeFileLock(int fd, short type, bool test);

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  int64_t Read(void* buf, size_t count) override {
    ssize_t n;
    do n = ::read(fd_, buf, count); while (n < 0 && errno == EINTR);
    return n;
  }
  int64_t Write(const void* buf, size_t count) override {
    ssize_t n;
    do n = ::write(fd_, buf, count); while (n < 0 && errno == EINTR);
    return n;
  }
  bool Seek(int64_t pos) override { return ::lseek(fd_, pos, SEEK_SET) >= 0; }
  int64_t Tell() override { return ::lseek(fd_, 0, SEEK_CUR); }
  int64_t Size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
  }
  bool Truncate() override {
    off_t pos = ::lseek(fd_, 0, SEEK_CUR);
    return pos >= 0 && ::ftruncate(fd_, pos) == 0;
  }
  bool Flush() override { return true; }  // nothing is buffered
  bool Sync() override {  // a file system that cannot sync has nothing to wait for
    return ::fsync(fd_) == 0 || errno == EINVAL || errno == ENOTSUP;
  }
  int64_t ReadAt(void* buf, size_t count, int64_t pos) override {
    if (pos < 0) return -1;
    ssize_t n;
    do n = ::pread(fd_, buf, count, static_cast<off_t>(pos)); while (n < 0 && errno == EINTR);
    return n;
  }
  bool WriterHolds() override { return !WholeFileLock(fd_, F_RDLCK, true); }

 private:
  int fd_;
};

bool WholeFileLock(int fd, short type, bool test) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // to the end of the file, however it grows
  if (test) {
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type == F_UNLCK;
  }
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace

std::unique_ptr<File> OpenFile(std::string_view path, Access access, Share share, int* error) {
  int dummy = 0;
  if (error == nullptr) error = &dummy;
  *error = 0;
  Resolved r = Resolve(path);
  if (access == Access::Create || access == Access::CreateNew) {
    if (!r.parentFound) {
      *error = kErrPathNotFound;
      return nullptr;
    }
    // Opened without emptying first: a file that another opener keeps from
    // being written is refused as a sharing violation instead of being emptied.
    const int exclusive = access == Access::CreateNew ? O_EXCL : 0;
    int fd = ::open(r.path.c_str(), O_RDWR | O_CREAT | exclusive | O_CLOEXEC, 0666);
    if (fd < 0) {
      *error = MapErrno(errno);
      return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      *error = kErrAccessDenied;
      return nullptr;
    }
    if (!WholeFileLock(fd, F_WRLCK, true)) {
      ::close(fd);
      *error = kErrSharingViolation;
      return nullptr;
    }
    if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
      *error = MapErrno(errno);
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd);
  }
  if (!r.found) {
    *error = r.parentFound ? kErrFileNotFound : kErrPathNotFound;
    return nullptr;
  }
  int flags = O_CLOEXEC | O_NONBLOCK;
  bool canRead = access != Access::Write;
  bool canWrite = access != Access::Read;
  flags |= canRead && canWrite ? O_RDWR : canWrite ? O_WRONLY : O_RDONLY;
  int fd = ::open(r.path.c_str(), flags);
  if (fd < 0) {
    *error = MapErrno(errno);
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    *error = kErrAccessDenied;
    return nullptr;
  }
  // Back to blocking reads and writes (the flag only kept a pipe from
  // blocking the open itself).
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  // The sharing mode as a lock on the whole file: "others may read, not write"
  // is a shared lock; "others may not open it" and "others may write, not read"
  // are an exclusive lock; "others may read and write" takes none but still
  // honours the locks of other openers for the access it asks.
  bool ok = true;
  switch (share) {
    case Share::DenyWrite:
      // A shared lock needs read access: a write-only descriptor can hold only
      // an exclusive lock, the one lock it allows.
      ok = WholeFileLock(fd, canRead ? F_RDLCK : F_WRLCK, false);
      break;
    case Share::DenyAll:
    case Share::DenyRead:
      // An exclusive lock needs write access: a read-only descriptor takes the
      // strongest lock it allows, a shared one.
      ok = WholeFileLock(fd, canWrite ? F_WRLCK : F_RDLCK, false);
      break;
    case Share::DenyNone:
      ok = WholeFileLock(fd, canWrite ? F_WRLCK : F_RDLCK, true);
      break;
    case Share::YieldToWriters:
      // Only a probe: a shared lock would meet a write lock (another reader's
      // shared lock does not stand in the way).
      ok = WholeFileLock(fd, F_RDLCK, true);
      break;
  }
  if (!ok) {
    ::close(fd);
    *error = kErrSharingViolation;
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd);
}

// ---- Directories -------------------------------------------------------------

namespace {

class PosixDirFind : public DirFind {
 public:
  bool First(std::string_view pattern, uint32_t attrMask, FindEntry* out) override {
    Close();
    std::string p = ToPosix(pattern);
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    std::string pat = slash == std::string::npos ? p : p.substr(slash + 1);
    std::string dirPath;
    if (!dir.empty()) {
      Resolved r = Resolve(dir);
      if (!r.found) return false;
      dirPath = r.path;
    }
    DIR* d = ::opendir(dirPath.empty() ? "." : dirPath.c_str());
    if (d == nullptr) return false;
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(d)) {
      std::string_view n(e->d_name);
      if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(d);
    // Byte order of the names, after "." and "..", so every run sees the same order.
    std::sort(names.begin(), names.end());
    names.insert(names.begin(), {".", ".."});
    for (const std::string& n : names) {
      if (!DosMatch(pat, n)) continue;
      std::string full = Join(dirPath, n);
      struct stat st;
      if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
      FindEntry fe;
      fe.Name = n;
      fe.Attr = AttrOf(full, n, st);
      if (!MaskAdmits(fe.Attr, attrMask)) continue;
      fe.Time = DosStampOf(st.st_mtime);
      fe.Size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
      entries_.push_back(std::move(fe));
    }
    next_ = 0;
    return Next(out);
  }
  bool Next(FindEntry* out) override {
    if (next_ >= entries_.size()) return false;
    *out = entries_[next_++];
    return true;
  }
  void Close() override {
    entries_.clear();
    next_ = 0;
  }

 private:
  std::vector<FindEntry> entries_;
  size_t next_ = 0;
};

}  // namespace

std::unique_ptr<DirFind> NewDirFind() { return std::make_unique<PosixDirFind>(); }

bool GetFileAttr(std::string_view path, uint32_t* attr, int* error) {
  int dummy = 0;
  if (error == nullptr) error = &dummy;
  Resolved r = Resolve(path);
  struct stat st;
  if (!r.found) {
    // A directory that may not be searched hides whether the name is there.
    if (::lstat(r.path.c_str(), &st) != 0 && errno == EACCES) {
      *error = kErrAccessDenied;
      return false;
    }
    *error = r.parentFound ? kErrFileNotFound : kErrPathNotFound;
    return false;
  }
  if (::stat(r.path.c_str(), &st) != 0) {
    *error = MapErrno(errno);
    return false;
  }
  std::string p = r.path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  *attr = AttrOf(r.path, name, st);
  *error = 0;
  return true;
}

bool MakeDirectory(std::string_view path) {
  Resolved r = Resolve(path);
  if (r.found || !r.parentFound) return false;
  return ::mkdir(r.path.c_str(), 0777) == 0;
}

bool DeleteFile(std::string_view path) {
  Resolved r = Resolve(path);
  if (!r.found) return false;
  struct stat st;
  if (::lstat(r.path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(r.path.c_str()) == 0;
}

bool RenameReplace(std::string_view from, std::string_view to) {
  Resolved f = Resolve(from);
  if (!f.found) return false;
  Resolved t = Resolve(to);
  if (!t.parentFound) return false;
  return ::rename(f.path.c_str(), t.path.c_str()) == 0;
}

bool RenameNoReplace(std::string_view from, std::string_view to) {
  Resolved f = Resolve(from);
  if (!f.found) return false;
  Resolved t = Resolve(to);
  if (t.found || !t.parentFound) return false;
  // The kernel refuses the move when the name appeared meanwhile; a file system
  // without that flag gets a hard link (which never replaces) and an unlink.
  if (::renameat2(AT_FDCWD, f.path.c_str(), AT_FDCWD, t.path.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (::link(f.path.c_str(), t.path.c_str()) != 0) return false;
  ::unlink(f.path.c_str());
  return true;
}

std::string FullPath(std::string_view path) {
  std::string p = ToPosix(path);
  if (p.empty() || p[0] != '/') {
    std::string cwd;
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
      if (errno != ERANGE) break;
      buf.resize(buf.size() * 2);
    }
    cwd = buf.data();
    p = cwd + "/" + p;
  }
  bool trailing = p.size() > 1 && p.back() == '/';
  // Lexical clean-up: "." dropped, ".." takes back one component, repeated
  // separators collapse. Nothing is looked up.
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string comp = p.substr(i, j - i);
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!comp.empty() && comp != ".") {
      parts.push_back(comp);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& c : parts) out += "/" + c;
  if (out.empty()) return "/";
  if (trailing) out += "/";
  return out;
}

char PathSeparator() { return '/'; }

// ---- Console -----------------------------------------------------------------

namespace {

void WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

void ConsoleWrite(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }
void ErrorWrite(std::string_view bytes) { WriteAll(STDERR_FILENO, bytes); }

bool ConsoleIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

void ConsoleCursorBack() { ConsoleWrite("\x08"); }

// ---- Clock -------------------------------------------------------------------

int UtcOffsetMinutes() {
  const time_t now = ::time(nullptr);
  struct tm tm;
  if (::localtime_r(&now, &tm) == nullptr) return 0;
  return static_cast<int>(tm.tm_gmtoff / 60);
}

LocalTime Now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  ::localtime_r(&ts.tv_sec, &tm);
  LocalTime t;
  t.Year = tm.tm_year + 1900;
  t.Month = tm.tm_mon + 1;
  t.Day = tm.tm_mday;
  t.Hour = tm.tm_hour;
  t.Min = tm.tm_min;
  t.Sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  t.Sec100 = static_cast<int>(ts.tv_nsec / 10000000);
  return t;
}

// ---- Command line ------------------------------------------------------------

std::string ProgramArgument(int argc, char** argv, int index) {
  if (index < 0 || index >= argc || argv[index] == nullptr) return {};
  return argv[index];
}

// ---- Process -----------------------------------------------------------------

void ExitProcess(int code) {
  std::fflush(nullptr);
  ::_exit(code);
}

std::optional<std::string> GetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// ---- Memory ------------------------------------------------------------------

unsigned UsableProcessors() {
#if defined(__linux__) && defined(CPU_COUNT_S)
  // A mask big enough for the machine: the first try covers 1,024 processors,
  // then it doubles while the system says the mask is too small.
  for (size_t count = 1024; count <= (size_t{1} << 20); count *= 2) {
    cpu_set_t* set = CPU_ALLOC(count);
    if (set == nullptr) break;
    const size_t bytes = CPU_ALLOC_SIZE(count);
    CPU_ZERO_S(bytes, set);
    const int rc = ::sched_getaffinity(0, bytes, set);
    const int usable = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (rc == 0) {
      if (usable > 0) return static_cast<unsigned>(usable);
      break;
    }
    if (errno != EINVAL) break;
  }
#endif
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

void AdviseLargePages(void* at, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  const uintptr_t begin = reinterpret_cast<uintptr_t>(at);
  const uintptr_t first = (begin + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
  const uintptr_t last = (begin + bytes) / kLargePageBytes * kLargePageBytes;
  if (bytes == 0 || first >= last) return;
  (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)at;
  (void)bytes;
#endif
}

}  // namespace platform
