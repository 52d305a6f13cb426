// The Windows layer on real files: start-up settings, separators and letter case,
// error codes, directory search with its attribute mask, sharing modes, binary
// files and console, and a file name holding Cyrillic bytes.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#undef DeleteFile

#include "support/platform/platform.h"
#include "tests/support/e2e.h"

namespace {

using platform::Access;
using platform::Share;

// The error goes through a local that starts at 0, so callers who do not care may leave the
// pointer out, and those who do never get an uninitialised value back.
std::unique_ptr<platform::File> Open(const std::string& path, Access a, Share s,
                                     int* error = nullptr) {
  int e = 0;
  auto f = platform::OpenFile(path, a, s, &e);
  if (error != nullptr) *error = e;
  return f;
}

// Makes one Read of up to 256 bytes from the current position, so it suits the short contents used
// here. A failed read (negative count) and an end of file (0) both give an empty string.
std::string ReadAll(platform::File& f) {
  std::string s(256, '\0');
  int64_t n = f.Read(s.data(), s.size());
  s.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return s;
}

using Names = std::vector<std::string>;

// Collects the names in the order the search delivers them, without sorting, so the expected lists
// below pin that order too. When First fails the loop body never runs, and the result is an empty
// list whether nothing matched or the directory is missing.
Names Find(const std::string& pattern, uint32_t mask) {
  Names names;
  auto find = platform::NewDirFind();
  platform::FindEntry e;
  for (bool ok = find->First(pattern, mask, &e); ok; ok = find->Next(&e)) names.push_back(e.Name);
  find->Close();
  return names;
}

// ---- Start-up ------------------------------------------------------------------

TEST(Win32StartUp, OemFileNamesAndBinaryStandardOutput) {
  // False means that the narrow Win32 file functions read names in the OEM code page. The test
  // does not switch this itself; it expects the setting to be in force before the test body runs.
  EXPECT_FALSE(AreFileApisANSI());
  // Setting binary mode again reports the mode it had: binary already.
  EXPECT_EQ(_setmode(_fileno(stdout), _O_BINARY), _O_BINARY);
}

// ---- Names and errors -------------------------------------------------------------

TEST(Win32Paths, SeparatorsCaseAndErrorCodes) {
  e2e::TempDir dir;
  dir.Write("Echo/RU.FIDO/1.msg", "one");
  dir.MakeDir("Echo/sub");
  // Both spellings differ in case from the names on disk. The first uses backslashes throughout,
  // the second mixes both separators within one path.
  for (const std::string& p : {dir.Path() + "\\echo\\ru.fido\\1.MSG", dir.Path() + "/ECHO\\Ru.Fido/1.Msg"}) {
    auto f = Open(p, Access::Read, Share::DenyNone);
    ASSERT_TRUE(f) << p;
    EXPECT_EQ(ReadAll(*f), "one");
  }
  // Error 2 means that the directory exists but the last name does not; error 3 means that a
  // directory on the way is missing. Creating can still fail with 3, because missing parent
  // directories are not made, and a directory opened as a file gives 5 for reading and creating
  // alike.
  struct Case {
    std::string path;
    Access access;
    int error;
  } cases[] = {
      {dir.PathOf("echo/ru.fido/2.msg"), Access::Read, 2},  // file not found
      {dir.PathOf("nodir/1.msg"), Access::Read, 3},         // path not found
      {dir.PathOf("nodir/1.msg"), Access::Create, 3},
      {dir.PathOf("echo/SUB"), Access::Read, 5},            // a directory is no file
      {dir.PathOf("echo/sub"), Access::Create, 5},
  };
  for (const auto& c : cases) {
    int e = 0;
    EXPECT_FALSE(Open(c.path, c.access, Share::DenyNone, &e)) << c.path;
    EXPECT_EQ(e, c.error) << c.path;
  }
  // The attribute query must tell a missing name from a missing directory with the same codes as
  // opening does: 2 for "missing", 3 for "nodir/missing".
  uint32_t attr = 0;
  int e = 0;
  EXPECT_FALSE(platform::GetFileAttr(dir.PathOf("missing"), &attr, &e));
  EXPECT_EQ(e, 2);
  EXPECT_FALSE(platform::GetFileAttr(dir.PathOf("nodir/missing"), &attr, &e));
  EXPECT_EQ(e, 3);
  EXPECT_TRUE(platform::GetFileAttr(dir.PathOf("ECHO"), &attr, &e));
  // The value is masked because a directory may carry other attribute bits as well.
  EXPECT_EQ(attr & platform::kAttrDirectory, platform::kAttrDirectory);
}

TEST(Win32Paths, CreateRenameDeleteAndDirectories) {
  e2e::TempDir dir;
  dir.MakeDir("reports");
  dir.Write("reports/old.txt", "old");
  {
    // The inner block closes the file at its end, so the search and the rename below work on a
    // finished file.
    auto f = Open(dir.PathOf("REPORTS/RuFido.TXT"), Access::Create, Share::DenyNone);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Write("new", 3), 3);
  }
  // The created file keeps the name as given, inside the directory that exists.
  EXPECT_EQ(Find(dir.PathOf("reports/*.*"), 0), (Names{"RuFido.TXT", "old.txt"}));
  // Bit 10h adds directories to the result, and with them the "." and ".." entries. The search
  // above, with mask 0, leaves them out although "reports" is a subdirectory too.
  EXPECT_EQ(Find(dir.PathOf("*.*"), 0x10), (Names{".", "..", "reports"}));

  EXPECT_TRUE(platform::MakeDirectory(dir.PathOf("Reports/Sub")));
  EXPECT_FALSE(platform::MakeDirectory(dir.PathOf("REPORTS/SUB")));  // already there
  // Source and target are both spelled in another case than on disk, and the target already
  // exists. Reading "new" from old.txt afterwards shows that the source's contents took its place
  // rather than the rename being skipped.
  EXPECT_TRUE(platform::RenameReplace(dir.PathOf("REPORTS/RUFIDO.txt"), dir.PathOf("Reports/OLD.TXT")));
  EXPECT_EQ(dir.Read("reports/old.txt"), "new");  // replaced the existing file
  EXPECT_FALSE(dir.Exists("reports/RuFido.TXT"));
  EXPECT_FALSE(platform::DeleteFile(dir.PathOf("reports/sub")));  // a directory
  EXPECT_TRUE(platform::DeleteFile(dir.PathOf("REPORTS\\OLD.TXT")));
  EXPECT_FALSE(dir.Exists("reports/old.txt"));
  // The file went with the previous delete, so deleting it again must report failure.
  EXPECT_FALSE(platform::DeleteFile(dir.PathOf("reports/old.txt")));
}

TEST(Win32Paths, FullPathUsesTheCurrentDirectoryAndBackslashes) {
  char cwd[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, cwd), 0u);
  std::string here(cwd);
  // A root such as "Z:\" already ends in a backslash, while other current directories do not.
  // Adding it only where needed gives the expected results one separator.
  if (here.back() != '\\') here += '\\';
  // A path that starts with a separator has no drive of its own and takes the drive of the current
  // directory. Two characters are enough as long as that directory is on a drive letter.
  const std::string drive = here.substr(0, 2);  // "Z:"
  // In ".\x\..\y/z" the dot drops out and "x\.." cancels itself, leaving "y\z" under the current
  // directory. A trailing backslash is kept, and an empty input gives the current directory with
  // its backslash.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a/b.txt", here + "a\\b.txt"},
      {".\\x\\..\\y/z", here + "y\\z"},
      {"\\abs\\dir/./f", drive + "\\abs\\dir\\f"},
      {"\\out\\dir\\", drive + "\\out\\dir\\"},
      {"", here},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::FullPath(c.in), c.out) << c.in;
  EXPECT_EQ(platform::PathSeparator(), '\\');
}

// ---- Directory search -------------------------------------------------------------

TEST(Win32DirSearch, PatternsAndAttributeMask) {
  e2e::TempDir dir;
  dir.Write("Area/1.msg", "a");
  dir.Write("Area/2.MSG", "bb");
  dir.Write("Area/10.Msg", "ccc");
  dir.Write("Area/lastread", "");
  dir.Write("Area/notes.msgx", "");  // its short name "NOTES~1.MSG" is not matched
  dir.Write("Area/hidden.msg", "");
  dir.Write("Area/system.msg", "");
  dir.MakeDir("Area/sub.msg");
  ASSERT_TRUE(SetFileAttributesA(dir.PathOf("Area/hidden.msg").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesA(dir.PathOf("Area/system.msg").c_str(), FILE_ATTRIBUTE_SYSTEM));
  // The directory was created as "Area"; searching it as "AREA" checks that case is ignored in the
  // directory part as well as in the pattern.
  const std::string area = dir.Path() + "\\AREA\\";
  // With mask 0, hidden, system and directory entries are left out, even when the pattern names
  // one exactly, as HIDDEN.MSG does. A mask bit adds its kind to the ordinary files and does not
  // replace them: "*.msg" with 02h gains hidden.msg but still lacks system.msg. In the patterns,
  // "*.*" also matches a name without a dot, "*." matches just such names, and "?" stands for one
  // character, so "?.MSG" leaves out 10.Msg. The names come in character order, where "1." sorts
  // before "10".
  struct Case {
    const char* pattern;
    uint32_t mask;
    Names names;
  } cases[] = {
      {"*.msg", 0, {"1.msg", "10.Msg", "2.MSG"}},
      {"?.MSG", 0, {"1.msg", "2.MSG"}},
      {"*.*", 0, {"1.msg", "10.Msg", "2.MSG", "lastread", "notes.msgx"}},
      {"*.", 0, {"lastread"}},
      {"LASTREAD", 0, {"lastread"}},
      {"HIDDEN.MSG", 0, {}},
      {"*.msg", 0x10, {"1.msg", "10.Msg", "2.MSG", "sub.msg"}},
      {"*.msg", 0x02, {"1.msg", "10.Msg", "2.MSG", "hidden.msg"}},
      {"*.msg", 0x04, {"1.msg", "10.Msg", "2.MSG", "system.msg"}},
      {"*.*", 0x10, {".", "..", "1.msg", "10.Msg", "2.MSG", "lastread", "notes.msgx", "sub.msg"}},
      {"*.zip", 0x3F, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Find(area + c.pattern, c.mask), c.names) << c.pattern << " mask " << c.mask;
  }
  // A missing directory gives an empty list, the same as a pattern without matches.
  EXPECT_EQ(Find(dir.Path() + "\\missing\\*.*", 0x10), Names{});
}

TEST(Win32DirSearch, EntryFields) {
  e2e::TempDir dir;
  dir.Write("d/file.bin", std::string(1234, 'x'));
  dir.MakeDir("d/sub");
  // 2023-06-15 13:45:36 local time.
  SYSTEMTIME local = {};
  local.wYear = 2023;
  local.wMonth = 6;
  local.wDay = 15;
  local.wHour = 13;
  local.wMinute = 45;
  local.wSecond = 36;
  SYSTEMTIME utc;
  FILETIME ft;
  // File times are stored in UTC, while the entry is expected to show local time. Converting from
  // local time here keeps the test independent of the machine's time zone.
  ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &ft));
  HANDLE h = CreateFileA(dir.PathOf("d/file.bin").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The third time is the last write time; the two null pointers leave creation and last access as
  // they are.
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  CloseHandle(h);
  ASSERT_TRUE(SetFileAttributesA(dir.PathOf("d/file.bin").c_str(),
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));

  auto find = platform::NewDirFind();
  platform::FindEntry e;
  ASSERT_TRUE(find->First(dir.PathOf("d/FILE.*"), 0, &e));
  EXPECT_EQ(e.Name, "file.bin");
  EXPECT_EQ(e.Size, 1234);
  EXPECT_EQ(e.Attr, platform::kAttrArchive | platform::kAttrReadOnly);
  // The packed date holds years since 1980 from bit 9, the month from bit 5 and the day in the low
  // bits: 43, 6 and 15 give 56CFh.
  const uint32_t date = (2023 - 1980) << 9 | 6 << 5 | 15;
  // The packed time holds hours from bit 11, minutes from bit 5 and seconds halved: 13, 45 and 18
  // give 6DB2h. Since odd seconds cannot be stored, the test uses an even 36.
  const uint32_t time = 13 << 11 | 45 << 5 | 36 / 2;
  // The date fills the upper 16 bits and the time the lower, here 56CF6DB2h, so two such values
  // compare in time order as plain numbers.
  EXPECT_EQ(e.Time, time | date << 16);
  EXPECT_FALSE(find->Next(&e));
  uint32_t attr = 0;
  int error = 0;
  EXPECT_TRUE(platform::GetFileAttr(dir.PathOf("D/File.Bin"), &attr, &error));
  EXPECT_EQ(attr, platform::kAttrArchive | platform::kAttrReadOnly);

  // The same search object starts a second search after the first has run out, without a Close
  // between them.
  ASSERT_TRUE(find->First(dir.PathOf("d/s*"), 0x10, &e));
  EXPECT_EQ(e.Name, "sub");
  EXPECT_EQ(e.Attr & platform::kAttrDirectory, platform::kAttrDirectory);
  EXPECT_EQ(e.Size, 0);
  // Windows refuses to delete a read-only file, so the attribute is cleared before the temporary
  // directory goes.
  SetFileAttributesA(dir.PathOf("d/file.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// ---- Sharing -----------------------------------------------------------------------

TEST(Win32Sharing, TwoOpensOfOneFile) {
  // Windows checks both ways: the second open's access must be allowed by the first's share mode,
  // and the first's access by the second's. The deny-all row after an opener that shares
  // everything fails on the second check alone, because the first handle already reads the file.
  struct Case {
    Access firstAccess;
    Share firstShare;
    Access secondAccess;
    Share secondShare;
    bool secondOpens;
    const char* what;
  } cases[] = {
      {Access::Read, Share::DenyWrite, Access::Read, Share::DenyWrite, true, "two readers that deny writing"},
      {Access::Read, Share::DenyWrite, Access::ReadWrite, Share::DenyWrite, false, "a writer after deny-write"},
      {Access::Read, Share::DenyWrite, Access::Read, Share::DenyNone, true, "a reader after deny-write"},
      {Access::ReadWrite, Share::DenyWrite, Access::Read, Share::DenyNone, true, "a reader beside a writer"},
      {Access::Read, Share::DenyAll, Access::Read, Share::DenyNone, false, "a reader after deny-all"},
      {Access::ReadWrite, Share::DenyRead, Access::Write, Share::DenyNone, true, "a writer after deny-read"},
      {Access::ReadWrite, Share::DenyRead, Access::Read, Share::DenyNone, false, "a reader after deny-read"},
      {Access::ReadWrite, Share::DenyNone, Access::ReadWrite, Share::DenyNone, true, "two that share all"},
      {Access::ReadWrite, Share::DenyNone, Access::Read, Share::DenyAll, false, "deny-all beside an opener"},
      {Access::Read, Share::DenyWrite, Access::Create, Share::DenyNone, false, "creating over a read file"},
  };
  e2e::TempDir dir;
  dir.Write("base.sqd", "contents");
  const std::string path = dir.PathOf("BASE.SQD");
  for (const auto& c : cases) {
    auto first = Open(path, c.firstAccess, c.firstShare);
    ASSERT_TRUE(first) << c.what;
    int e = 0;
    auto second = Open(path, c.secondAccess, c.secondShare, &e);
    EXPECT_EQ(second != nullptr, c.secondOpens) << c.what;
    if (!c.secondOpens) {
      EXPECT_EQ(e, 32) << c.what;  // sharing violation
    }
    // Both handles must be closed before the exclusive open below, which would meet a sharing
    // violation if either were still held.
    second.reset();
    first.reset();
    EXPECT_TRUE(Open(path, Access::ReadWrite, Share::DenyAll)) << c.what;  // closing released it
  }
  EXPECT_EQ(dir.Read("base.sqd"), "contents");  // the refused create emptied nothing

  // An open that denies everything also blocks deletion; held stays alive to the end of the test
  // for this reason.
  auto held = Open(path, Access::Read, Share::DenyAll);
  ASSERT_TRUE(held);
  EXPECT_FALSE(platform::DeleteFile(path));
}

// ---- Files ---------------------------------------------------------------------------

TEST(Win32File, BinaryReadWriteSeekTruncate) {
  e2e::TempDir dir;
  auto f = Open(dir.PathOf("f.dat"), Access::Create, Share::DenyNone);
  ASSERT_TRUE(f);
  // The literal is split after \x1A because the digits 8 and 9 would otherwise be read as part of
  // the hex escape. The ten bytes are 0123, CR, LF, LF, 1Ah and 89.
  EXPECT_EQ(f->Write("0123\r\n\n\x1A" "89", 10), 10);  // no line-end or Ctrl-Z handling
  EXPECT_EQ(f->Size(), 10);
  EXPECT_TRUE(f->Seek(7));
  EXPECT_EQ(f->Tell(), 7);
  // Truncation cuts at the current position. After the seek to 7 the bytes 0123, CR, LF, LF stay,
  // and the 1Ah and "89" go.
  EXPECT_TRUE(f->Truncate());
  EXPECT_EQ(f->Size(), 7);
  EXPECT_FALSE(f->Seek(-1));
  EXPECT_TRUE(f->Seek(0));
  char buf[16];
  EXPECT_EQ(f->Read(buf, sizeof buf), 7);  // one call, short at the end
  EXPECT_EQ(std::string(buf, 7), "0123\r\n\n");
  // At the end of the file a read gives 0, unlike the -1 that a refused write gives below.
  EXPECT_EQ(f->Read(buf, sizeof buf), 0);
  f.reset();
  EXPECT_EQ(dir.Read("f.dat"), "0123\r\n\n");

  auto ro = Open(dir.PathOf("f.dat"), Access::Read, Share::DenyNone);
  ASSERT_TRUE(ro);
  EXPECT_EQ(ro->Write("x", 1), -1);
}

// ---- Console -----------------------------------------------------------------------

// Standard output into a file: the bytes pass unchanged, it is no console, and
// putting the cursor back writes nothing.
TEST(Win32Console, BytesPassUnchangedToAFile) {
  e2e::TempDir dir;
  const std::string path = dir.PathOf("out.txt");
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The handle is put back before any result is checked, so the rest of the test program has its
  // own standard output again.
  HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  // The length is passed explicitly because the text holds a zero byte, at which a plain C string
  // would end and lose the final 1Ah.
  platform::ConsoleWrite(std::string_view("\xC3\xC4 done.\r\n\n\0\x1A", 13));
  // This must be asked while the file still stands in as standard output; the answer is kept and
  // checked after the handle is restored.
  const bool terminal = platform::ConsoleIsTerminal();
  platform::ConsoleCursorBack();
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(file);
  EXPECT_FALSE(terminal);
  EXPECT_EQ(dir.Read("out.txt"), std::string("\xC3\xC4 done.\r\n\n\0\x1A", 13));
}

// ---- Environment -------------------------------------------------------------------

TEST(Win32Environment, NamesInAnyCaseValuesAsSet) {
  // The values are set through the wide function, so they are stored as Unicode and GetEnv has to
  // deliver them as single bytes.
  ASSERT_TRUE(SetEnvironmentVariableW(L"NORVEL_TEST_HOME", L"C:\\FIDO"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"NORVEL_TEST_EMPTY", L""));
  EXPECT_EQ(platform::GetEnv("norvel_test_home"), std::optional<std::string>("C:\\FIDO"));
  // A variable that is set but empty gives an empty string, while an unset one gives no value;
  // callers can tell the two apart.
  EXPECT_EQ(platform::GetEnv("NORVEL_TEST_EMPTY"), std::optional<std::string>(""));
  EXPECT_EQ(platform::GetEnv("NORVEL_TEST_UNSET"), std::nullopt);
  EXPECT_EQ(platform::GetEnv(""), std::nullopt);
  // The Cyrillic value has the expected bytes just under code page 866, so this part is left out
  // elsewhere while the ASCII checks still run.
  if (GetOEMCP() == 866) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"NORVEL_TEST_DIR", L"C:\\\x043F\x043E\x0447\x0442\x0430"));
    EXPECT_EQ(platform::GetEnv("NORVEL_TEST_DIR"),
              std::optional<std::string>("C:\\\xAF\xAE\xE7\xE2\xA0"));  // "почта" in code page 866
  }
  // A null value removes the variable, so later tests in the same process do not see it.
  SetEnvironmentVariableW(L"NORVEL_TEST_HOME", nullptr);
  SetEnvironmentVariableW(L"NORVEL_TEST_EMPTY", nullptr);
  SetEnvironmentVariableW(L"NORVEL_TEST_DIR", nullptr);
}

// ---- A Cyrillic file name -------------------------------------------------------------

// "Привет.txt" in code page 866. The ANSI file functions read names in the OEM
// code page, so the name is only meaningful where that is 866 (a Russian locale;
// Wine takes it from LANG, e.g. ru_RU.UTF-8).
TEST(Win32Cyrillic, NameInCodePage866RoundTrips) {
  if (GetOEMCP() != 866)
    GTEST_SKIP() << "OEM code page is " << GetOEMCP()
                 << ", not 866: run under a Russian locale (for Wine: LANG=ru_RU.UTF-8) "
                    "to test Cyrillic file names";
  e2e::TempDir dir;
  const std::string name = "\x8F\xE0\xA8\xA2\xA5\xE2.txt";
  const std::string path = dir.Path() + "\\" + name;
  {
    auto f = Open(path, Access::Create, Share::DenyWrite);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Write("text", 4), 4);
  }
  // Through the wide functions the name is the Unicode text it stands for.
  const std::wstring wide = L"\x041F\x0440\x0438\x0432\x0435\x0442.txt";
  const DWORD wideAttr = GetFileAttributesW((std::wstring(dir.Path().begin(), dir.Path().end()) +
                                             L"\\" + wide).c_str());
  // Narrow calls alone would not notice a wrong code page, since they would misread the name the
  // same way when creating and when finding it. The wide lookup shows which Unicode name is really
  // on disk.
  EXPECT_NE(wideAttr, INVALID_FILE_ATTRIBUTES);

  // The name must come back byte for byte, both from a wildcard and when the pattern is the full
  // name itself.
  EXPECT_EQ(Find(dir.Path() + "\\*.txt", 0), Names{name});
  EXPECT_EQ(Find(path, 0), Names{name});
  uint32_t attr = 0;
  int error = 0;
  EXPECT_TRUE(platform::GetFileAttr(path, &attr, &error));
  auto f = Open(path, Access::Read, Share::DenyNone);
  ASSERT_TRUE(f);
  EXPECT_EQ(ReadAll(*f), "text");
  f.reset();
  const std::string full = platform::FullPath(path);
  EXPECT_EQ(full.substr(full.size() - name.size()), name);
  const std::string sub = dir.Path() + "\\\xE1\xAF\xA8\xE1\xAE\xAA";  // "список"
  EXPECT_TRUE(platform::MakeDirectory(sub));
  // Here the rename also moves the file into another directory, with Cyrillic bytes in both the
  // directory and the file name.
  EXPECT_TRUE(platform::RenameReplace(path, sub + "\\" + name));
  EXPECT_EQ(Find(sub + "\\*.*", 0), Names{name});
  EXPECT_TRUE(platform::DeleteFile(sub + "\\" + name));
}

// The C runtime gives the arguments in the ANSI code page (1251 on a Russian
// system); the program reads them as file names in the OEM code page.
TEST(Win32Cyrillic, ArgumentsComeInTheOemCodePage) {
  // Both pages matter: the argument bytes are written in 1251 and the expected ones in 866.
  if (GetOEMCP() != 866 || GetACP() != 1251)
    GTEST_SKIP() << "code pages are " << GetACP() << "/" << GetOEMCP()
                 << ", not 1251/866: run under a Russian locale (for Wine: LANG=ru_RU.UTF-8)";
  char prog[] = "norvel-w32.exe";
  char cfg[] = "\xCD\xEE\xF0\xE2\xE5\xEB.Cfg";  // "Норвел.Cfg" in code page 1251
  char* argv[] = {prog, cfg, nullptr};
  // Each Cyrillic letter changes its byte, such as CDh to 8Dh for the first one, while the ASCII
  // ".Cfg" stays as it is.
  EXPECT_EQ(platform::ProgramArgument(2, argv, 1), "\x8D\xAE\xE0\xA2\xA5\xAB.Cfg");
  EXPECT_EQ(platform::ProgramArgument(2, argv, 0), "norvel-w32.exe");
  // Index 2 equals the argument count and meets the closing null pointer in argv; the result must
  // be an empty string.
  EXPECT_EQ(platform::ProgramArgument(2, argv, 2), "");
}

}  // namespace
