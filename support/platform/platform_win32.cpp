// The operating-system layer on Windows (Win32 console programs).
//
// File names are single-byte code page 866 texts. At start-up the ANSI file
// functions are switched to the OEM code page, so that CreateFileA and friends
// read those bytes as the console shows them; the command-line arguments, which
// the C runtime hands over in the ANSI code page, are converted to the OEM code
// page by ProgramArgument. Standard output is binary: the program writes its own
// CR LF.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// <windows.h> maps DeleteFile to DeleteFileA; the layer's own function keeps its name.
#undef DeleteFile

#include "support/platform/platform.h"
#include "support/platform/dos_match.h"

namespace platform {
namespace {

// ---- Start-up ----------------------------------------------------------------

struct StartUp {
  StartUp() {
    SetFileApisToOEM();
    _setmode(_fileno(stdout), _O_BINARY);
  }
};
const StartUp g_startUp;

// ---- Errors --------------------------------------------------------------------

int LastError() {
  const DWORD e = GetLastError();
  switch (e) {
    case ERROR_FILE_NOT_FOUND: return kErrFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return kErrPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return kErrAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return kErrSharingViolation;
    default: return static_cast<int>(e);
  }
}

// ---- Attributes and times ----------------------------------------------------

uint32_t DosAttr(DWORD a) {
  constexpr DWORD kDos = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                         FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;
  return static_cast<uint32_t>(a & kDos);
}

// The packed DOS date and time (time word low) of a file time, in local time.
// The packed form holds 1980 to 2107; times outside are held at its ends.
uint32_t DosStampOf(const FILETIME& ft) {
  SYSTEMTIME utc, local;
  if (!FileTimeToSystemTime(&ft, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return 0;
  const int year = local.wYear;
  if (year < 1980) return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
  if (year > 2107) return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
  const uint32_t date =
      static_cast<uint32_t>((year - 1980) << 9 | local.wMonth << 5 | local.wDay);
  const uint32_t time =
      static_cast<uint32_t>(local.wHour << 11 | local.wMinute << 5 | local.wSecond / 2);
  return time | date << 16;
}

// ---- DOS patterns ----------------------------------------------------------------

// ---- Files -------------------------------------------------------------------------

// The file keeps its own position: every read and write names its offset (an
// OVERLAPPED offset on a handle opened for ordinary, synchronous transfers), so
// that a ReadAt from another thread, which moves the system's file pointer of the
// handle, never disturbs the position of Read, Write, Seek and Tell.
class Win32File : public File {
 public:
  explicit Win32File(HANDLE h) : h_(h) {}
  ~Win32File() override { CloseHandle(h_); }
  int64_t Read(void* buf, size_t count) override {
    const int64_t got = ReadAt(buf, count, pos_);
    if (got > 0) pos_ += got;
    return got;
  }
  int64_t Write(const void* buf, size_t count) override {
    OVERLAPPED at = At(pos_);
    DWORD put = 0;
    if (!WriteFile(h_, buf, Chunk(count), &put, &at)) return -1;
    pos_ += put;
    return put;
  }
  bool Seek(int64_t pos) override {
    if (pos < 0) return false;
    pos_ = pos;
    return true;
  }
  int64_t Tell() override { return pos_; }
  int64_t Size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h_, &size)) return -1;
    return size.QuadPart;
  }
  bool Truncate() override {
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = pos_;
    return SetFileInformationByHandle(h_, FileEndOfFileInfo, &end, sizeof end) != 0;
  }
  bool Flush() override { return true; }  // nothing is buffered
  bool Sync() override { return FlushFileBuffers(h_) != 0; }
  int64_t ReadAt(void* buf, size_t count, int64_t pos) override {
    if (pos < 0) return -1;
    OVERLAPPED at = At(pos);
    DWORD got = 0;
    if (!ReadFile(h_, buf, Chunk(count), &got, &at)) {
      // A read from an offset at or past the end fails with this code (a read
      // from the file pointer there succeeds with 0 bytes).
      return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return got;
  }
  // The sharing mode was given to CreateFile and holds until the handle is
  // closed: no other program can have opened the file for writing since.
  bool WriterHolds() override { return false; }

 private:
  // One call moves at most 1 GB (a DWORD count); the result says how much moved.
  static DWORD Chunk(size_t count) {
    constexpr size_t kMax = size_t{1} << 30;
    return static_cast<DWORD>(count < kMax ? count : kMax);
  }
  static OVERLAPPED At(int64_t pos) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(static_cast<uint64_t>(pos) & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(pos) >> 32);
    return o;
  }
  HANDLE h_;
  int64_t pos_ = 0;
};

}  // namespace

std::unique_ptr<File> OpenFile(std::string_view path, Access access, Share share, int* error) {
  int dummy = 0;
  if (error == nullptr) error = &dummy;
  *error = 0;
  DWORD desired = 0, disposition = OPEN_EXISTING;
  switch (access) {
    case Access::Create:
      desired = GENERIC_READ | GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case Access::CreateNew:
      desired = GENERIC_READ | GENERIC_WRITE;
      disposition = CREATE_NEW;
      break;
    case Access::ReadWrite: desired = GENERIC_READ | GENERIC_WRITE; break;
    case Access::Read: desired = GENERIC_READ; break;
    case Access::Write: desired = GENERIC_WRITE; break;
  }
  DWORD shareMode = 0;
  switch (share) {
    case Share::DenyAll: shareMode = 0; break;
    case Share::DenyWrite:
    case Share::YieldToWriters: shareMode = FILE_SHARE_READ; break;
    case Share::DenyRead: shareMode = FILE_SHARE_WRITE; break;
    case Share::DenyNone: shareMode = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
  }
  const std::string name(path);
  HANDLE h = CreateFileA(name.c_str(), desired, shareMode, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = LastError();
    return nullptr;
  }
  // Only disk files: a device name such as "CON" or "NUL" opens something else.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    *error = kErrAccessDenied;
    return nullptr;
  }
  return std::make_unique<Win32File>(h);
}

// ---- Directories -------------------------------------------------------------------

namespace {

class Win32DirFind : public DirFind {
 public:
  bool First(std::string_view pattern, uint32_t attrMask, FindEntry* out) override {
    Close();
    const std::string p(pattern);
    size_t cut = p.find_last_of("\\/");
    if (cut == std::string::npos && p.size() >= 2 && p[1] == ':') cut = 1;  // "C:name"
    const std::string dir = cut == std::string::npos ? "" : p.substr(0, cut + 1);
    const std::string pat = cut == std::string::npos ? p : p.substr(cut + 1);
    if (pat.empty()) return false;
    // A name without wildcards is asked for directly (one entry, however large
    // the directory); a pattern lists the directory and matches every name here.
    const bool wild = pat.find_first_of("*?") != std::string::npos;
    const std::string ask = wild ? dir + "*" : p;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileExA(ask.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                                nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
      const std::string_view n(fd.cFileName);
      if (!DosMatch(pat, n)) continue;
      FindEntry e;
      e.Name = std::string(n);
      e.Attr = DosAttr(fd.dwFileAttributes);
      if (!MaskAdmits(e.Attr, attrMask)) continue;
      e.Time = DosStampOf(fd.ftLastWriteTime);
      e.Size = (e.Attr & kAttrDirectory) != 0
                   ? 0
                   : static_cast<int64_t>(uint64_t{fd.nFileSizeHigh} << 32 | fd.nFileSizeLow);
      entries_.push_back(std::move(e));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    // Byte order of the names, "." and ".." first, so every run and every file
    // system gives the same order.
    auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
    std::sort(entries_.begin(), entries_.end(), [&rank](const FindEntry& a, const FindEntry& b) {
      const int ra = rank(a.Name), rb = rank(b.Name);
      return ra != rb ? ra < rb : a.Name < b.Name;
    });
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

std::unique_ptr<DirFind> NewDirFind() { return std::make_unique<Win32DirFind>(); }

bool GetFileAttr(std::string_view path, uint32_t* attr, int* error) {
  int dummy = 0;
  if (error == nullptr) error = &dummy;
  const std::string name(path);
  const DWORD a = GetFileAttributesA(name.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    *error = LastError();
    return false;
  }
  *attr = DosAttr(a);
  *error = 0;
  return true;
}

bool MakeDirectory(std::string_view path) {
  const std::string name(path);
  return CreateDirectoryA(name.c_str(), nullptr) != 0;
}

bool DeleteFile(std::string_view path) {
  const std::string name(path);
  return DeleteFileA(name.c_str()) != 0;
}

bool RenameReplace(std::string_view from, std::string_view to) {
  const std::string f(from), t(to);
  return MoveFileExA(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool RenameNoReplace(std::string_view from, std::string_view to) {
  const std::string f(from), t(to);
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
  return MoveFileExA(f.c_str(), t.c_str(), 0) != 0;
}

std::string FullPath(std::string_view path) {
  // An empty path is the current directory, ended by a separator.
  const std::string name = path.empty() ? std::string(".\\") : std::string(path);
  std::vector<char> buf(MAX_PATH + 1);
  for (;;) {
    const DWORD n = GetFullPathNameA(name.c_str(), static_cast<DWORD>(buf.size()), buf.data(),
                                     nullptr);
    if (n == 0) return name;
    if (n < buf.size()) return std::string(buf.data(), n);
    buf.resize(n + 1);
  }
}

char PathSeparator() { return '\\'; }

// ---- Console -----------------------------------------------------------------------

namespace {

// The console behind standard output, or nullptr when it goes to a file or a pipe.
HANDLE OutputConsole() {
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return nullptr;
  return h;
}

void WriteAll(DWORD which, std::string_view bytes) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    DWORD put = 0;
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(left, 1u << 20));
    if (!WriteFile(h, p, ask, &put, nullptr) || put == 0) return;
    p += put;
    left -= put;
  }
}

}  // namespace

void ConsoleWrite(std::string_view bytes) { WriteAll(STD_OUTPUT_HANDLE, bytes); }
void ErrorWrite(std::string_view bytes) { WriteAll(STD_ERROR_HANDLE, bytes); }

bool ConsoleIsTerminal() { return OutputConsole() != nullptr; }

void ConsoleCursorBack() {
  HANDLE h = OutputConsole();
  if (h == nullptr) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(h, &info) || info.dwCursorPosition.X == 0) return;
  COORD to = info.dwCursorPosition;
  --to.X;
  SetConsoleCursorPosition(h, to);
}

// ---- Clock ---------------------------------------------------------------------------

int UtcOffsetMinutes() {
  // Bias is UTC minus local time, in minutes; daylight saving time adds its own.
  TIME_ZONE_INFORMATION tz;
  const DWORD which = GetTimeZoneInformation(&tz);
  LONG bias = tz.Bias;
  if (which == TIME_ZONE_ID_DAYLIGHT) bias += tz.DaylightBias;
  else if (which == TIME_ZONE_ID_STANDARD) bias += tz.StandardBias;
  else if (which == TIME_ZONE_ID_INVALID) return 0;
  return static_cast<int>(-bias);
}

LocalTime Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  LocalTime t;
  t.Year = st.wYear;
  t.Month = st.wMonth;
  t.Day = st.wDay;
  t.Hour = st.wHour;
  t.Min = st.wMinute;
  t.Sec = st.wSecond > 59 ? 59 : st.wSecond;
  t.Sec100 = st.wMilliseconds / 10;
  return t;
}

// ---- Command line and environment -----------------------------------------------------

namespace {

// A text of the system's wide functions in the OEM code page (characters that
// code page lacks become "?").
std::string WideToOem(const wchar_t* w) {
  const int need = WideCharToMultiByte(CP_OEMCP, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (need <= 0) return {};
  std::vector<char> oem(static_cast<size_t>(need));
  if (WideCharToMultiByte(CP_OEMCP, 0, w, -1, oem.data(), need, nullptr, nullptr) <= 0) return {};
  return std::string(oem.data());
}

}  // namespace


// Every character of the ANSI text that the OEM code page holds keeps its place;
// the others become "?", as the C runtime does for the command line itself.
std::string ProgramArgument(int argc, char** argv, int index) {
  if (index < 0 || index >= argc || argv[index] == nullptr) return {};
  const char* arg = argv[index];
  if (GetACP() == GetOEMCP() || *arg == '\0') return arg;
  const int wide = MultiByteToWideChar(CP_ACP, 0, arg, -1, nullptr, 0);
  if (wide <= 0) return arg;
  std::vector<wchar_t> w(static_cast<size_t>(wide));
  if (MultiByteToWideChar(CP_ACP, 0, arg, -1, w.data(), wide) <= 0) return arg;
  return WideToOem(w.data());
}

// Names without regard to case, as Windows compares them; the value in the OEM
// code page, like every other text the program takes from the system.
std::optional<std::string> GetEnv(std::string_view name) {
  if (name.empty() || name.find('=') != std::string_view::npos) return std::nullopt;
  const std::string oemName(name);
  const int wide = MultiByteToWideChar(CP_OEMCP, 0, oemName.c_str(), -1, nullptr, 0);
  if (wide <= 0) return std::nullopt;
  std::vector<wchar_t> wname(static_cast<size_t>(wide));
  if (MultiByteToWideChar(CP_OEMCP, 0, oemName.c_str(), -1, wname.data(), wide) <= 0)
    return std::nullopt;
  std::vector<wchar_t> value(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wname.data(), value.data(),
                                            static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) return WideToOem(value.data());
    value.resize(n);
  }
}

// ---- Process ---------------------------------------------------------------------------

void ExitProcess(int code) {
  std::fflush(nullptr);
  ::ExitProcess(static_cast<UINT>(code));
}

// ---- Memory ----------------------------------------------------------------------------

// Large pages on Windows need a privilege and memory of their own kind; the hint
// does nothing.
unsigned UsableProcessors() {
  // The process affinity mask covers the processors of the process's group
  // (up to 64); a process of more than one group is not limited by it.
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned usable = 0;
    for (DWORD_PTR m = process; m != 0; m &= m - 1) ++usable;
    return usable;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1u;
}

void AdviseLargePages(void* at, size_t bytes) {
  (void)at;
  (void)bytes;
}

}  // namespace platform
