#include "support/helpers.h"

#include <array>
#include <cstring>
#include <mutex>

#include "support/clock.h"
#include "support/platform/platform.h"
#include "support/streams.h"

namespace {

constexpr size_t kMaxLen = 255;          // the longest text the system keeps

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "C:\" (or "C:/"): the root of a drive, which is never created or shortened.
bool IsDriveRoot(std::string_view p) { return p.size() == 3 && p[1] == ':' && IsSeparator(p[2]); }

// A path that names a root: a drive root or the bare separator of a POSIX root.
bool IsRoot(std::string_view p) { return IsDriveRoot(p) || (p.size() == 1 && IsSeparator(p[0])); }

// Parses blanks, an optional sign, an optional "$" and digits. The whole text must
// be used and the value must lie within the signed 32-bit range.
bool ParseInt32(std::string_view s, int32_t& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == s.size()) return false;
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t value = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    value = value * base + digit;
    if (value > limit) return false;
  }
  out = static_cast<int32_t>(negative ? -value : value);
  return true;
}

uint32_t gLastSerial = 0;  // the value the previous NewSerial call returned
bool gHaveSerial = false;  // NewSerial has been called

uint32_t SerialFromClock() {
  const platform::LocalTime t = ClockNow();
  uint32_t v = (static_cast<uint32_t>(t.Year) + 10u) * 30672000u +
               static_cast<uint32_t>(t.Month) * 2592000u + static_cast<uint32_t>(t.Day) * 86400u +
               static_cast<uint32_t>(t.Hour) * 3600u + static_cast<uint32_t>(t.Min) * 60u +
               static_cast<uint32_t>(t.Sec);
  return (v << 7) | (static_cast<uint32_t>(t.Sec100) & 127u);
}

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

// ---- Files and directories ----

static_assert(faReadOnly == platform::kAttrReadOnly && faHidden == platform::kAttrHidden &&
              faSysFile == platform::kAttrSystem && faVolumeId == platform::kAttrVolume &&
              faDirectory == platform::kAttrDirectory && faArchive == platform::kAttrArchive);

// The search object is closed and freed before returning, so no handle stays open.
bool DirSearchFinds(std::string_view Pattern, uint32_t Attributes) {
  std::unique_ptr<DirSearch> search = NewDirSearch();
  bool found = search->FindFirst(Pattern, Attributes);
  search->FindClose();
  return found;
}

bool FileAttributes(std::string_view Path, uint32_t& Attr, int32_t& Error) {
  int error = 0;
  Attr = 0;
  const bool ok = platform::GetFileAttr(Path, &Attr, &error);
  Error = ok ? 0 : error;
  return ok;
}

bool CreateEmptyFile(std::string_view Name) {
  int error = 0;
  return platform::OpenFile(Name, platform::Access::Create, platform::Share::DenyNone, &error) !=
         nullptr;
}

// One search with every attribute bit set.
bool FileExists(std::string_view Path) { return DirSearchFinds(Path, faAnyFile); }

// The entries "." and ".." that every directory but a root holds make an empty
// directory count as existing.
bool DirExists(std::string_view Dir) {
  std::string pattern(Dir);
  if (pattern.empty() || !IsSeparator(pattern.back())) pattern += '\\';
  pattern += "*.*";
  return DirSearchFinds(pattern, faAnyFile);
}

// There is no process-wide I/O error state: the result is the only report and
// nothing a caller saw earlier is changed.
bool EraseFile(std::string_view Name) { return platform::DeleteFile(Name); }

bool MakeDir(std::string_view Dir) {
  if (!Dir.empty() && IsSeparator(Dir.back()) && !IsRoot(Dir)) Dir.remove_suffix(1);
  platform::MakeDirectory(Dir);  // an existing directory or a failure is not reported
  return true;
}

// Creates every missing directory of Path, level by level. Roots are left alone;
// the empty prefix before a leading "/" is not tried.
bool ForceDirs(std::string_view Path) {
  std::string full = platform::FullPath(Path);
  if (IsRoot(full)) return true;
  if (!full.empty() && IsSeparator(full.back())) full.pop_back();
  for (size_t i = 0; i < full.size(); ++i) {
    if (IsSeparator(full[i]) && i > 0) MakeDir(std::string_view(full).substr(0, i));
  }
  MakeDir(full);
  return true;
}

std::string ExtractDir(std::string_view Path) {
  const std::string full = platform::FullPath(Path);
  const size_t cut = full.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : full.substr(0, cut);
}

// ---- Numbers and words ----

std::string IntToStr(int32_t N) { return std::to_string(N); }

void StrToInt16(std::string_view S, int16_t& N) {
  int32_t v = 0;
  if (!ParseInt32(S.substr(0, kMaxLen), v)) v = 0;
  N = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}

int32_t StrToInt32(std::string_view S) {
  int32_t v = 0;
  return ParseInt32(S.substr(0, kMaxLen), v) ? v : 0;
}

bool TryStrToInt32(std::string_view S, int32_t& N) {
  int32_t v = 0;
  if (!ParseInt32(S.substr(0, kMaxLen), v)) return false;
  N = v;
  return true;
}

namespace {

template <class IsDelim>
std::string NthWord(int N, std::string_view S, IsDelim isDelim) {
  int count = 0;
  size_t i = 0;
  while (i < S.size()) {
    while (i < S.size() && isDelim(S[i])) ++i;
    if (i == S.size()) break;
    const size_t start = i;
    while (i < S.size() && !isDelim(S[i])) ++i;
    if (++count == N) return std::string(S.substr(start, i - start));
  }
  return {};
}

}  // namespace

std::string ExtractWord(int N, std::string_view S, std::string_view Delims) {
  S = S.substr(0, kMaxLen);
  // Most callers split at one character (a space): one comparison per byte.
  if (Delims.size() == 1) {
    const char d = Delims[0];
    return NthWord(N, S, [d](char c) { return c == d; });
  }
  return NthWord(N, S, [Delims](char c) {
    for (const char d : Delims)
      if (d == c) return true;
    return false;
  });
}

// ---- Zero-terminated byte strings ----

char* StrToPChar(std::string_view S, char* Dest) {
  if (!S.empty()) std::memcpy(Dest, S.data(), S.size());
  Dest[S.size()] = '\0';
  return Dest;
}

// Never reads more than 255 bytes of P.
std::string PCharToStr(const char* P) {
  size_t n = 0;
  while (n < kMaxLen && P[n] != '\0') ++n;
  return std::string(P, n);
}

char* PCharCat(char* Dest, const char* Source) {
  std::memmove(Dest + std::strlen(Dest), Source, std::strlen(Source) + 1);
  return Dest;
}

size_t PCharLen(const char* P) { return std::strlen(P); }

int PCharCompareN(const char* P1, const char* P2, size_t MaxLen) {
  for (size_t i = 0; i < MaxLen; ++i) {
    const auto a = static_cast<unsigned char>(P1[i]);
    const auto b = static_cast<unsigned char>(P2[i]);
    if (a != b) return a - b;
    if (b == 0) break;
  }
  return 0;
}

// ---- Hexadecimal, serials, checksums ----

std::string HexLong(uint32_t N) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, N >>= 4) s[static_cast<size_t>(i)] = kDigits[N & 15];
  return s;
}

// The clock's value, unless that has not moved past the previous result (the same
// hundredth, or a clock set back a little): then the previous value plus one, so
// that no result repeats the one before and nothing ever waits for the clock. A
// clock set back further than kBehind (about 36 hours) counts as a new start.
std::string NewSerial() {
  constexpr uint32_t kBehind = 1u << 24;
  // Readers of a base on several threads may each ask for one.
  static std::mutex m;
  std::lock_guard<std::mutex> l(m);
  uint32_t v = SerialFromClock();
  if (gHaveSerial && gLastSerial - v < kBehind) v = gLastSerial + 1;
  gHaveSerial = true;
  gLastSerial = v;
  return HexLong(v);
}

uint32_t Crc32Byte(unsigned char C, uint32_t Crc) {
  return (Crc >> 8) ^ kCrcTable[(Crc ^ C) & 255u];
}
