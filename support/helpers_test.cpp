/*
 * Exercises the helpers of support/helpers.h with literal expectations, from number parsing and
 * word splitting through C strings and serials to the file functions. The pure functions are
 * driven by tables or single checks. NewSerial is tested under a pinned clock, and since it
 * remembers its previous result, the order of the calls in that test matters. The existence checks
 * run twice: against a recording search object that logs how it is used, and against a real
 * temporary directory. The clock and the stream factories are process-wide state, so a test that
 * replaces one puts it back.
 */
#include "support/helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/clock.h"
#include "support/platform/platform.h"
#include "support/streams.h"
#include "tests/support/e2e.h"

namespace {

namespace fs = std::filesystem;

TEST(StrToInt16, Table) {
  // Parsing accepts the full signed 32-bit range and then keeps the low 16 bits, so 65536 gives 0
  // by truncation, while 2147483648 gives 0 because it is rejected.
  const std::pair<const char*, int16_t> cases[] = {
      {"", 0},           {"12a", 0},         {"99999999999", 0}, {"65535", -1}, {"$ff", 255},
      {"$FF", 255},      {"   42", 42},      {"42 ", 0},         {"-5", -5},    {"+7", 7},
      {"-$10", -16},     {"$", 0},           {"-", 0},           {"0x10", 0},   {"1 2", 0},
      {"\t5", 0},        {"65536", 0},       {"2147483647", -1},  // low 16 bits of 7FFFFFFFh
      {"2147483648", 0}, {"-2147483647", 1},                      // low 16 bits of 80000001h
  };
  for (const auto& [text, want] : cases) {
    // Starts at a value no case expects, so a rejected text must really store 0.
    int16_t n = 99;
    StrToInt16(text, n);
    EXPECT_EQ(n, want) << '"' << text << '"';
  }
}

TEST(StrToInt32, Range) {
  EXPECT_EQ(StrToInt32("-2147483648"), INT32_MIN);
  EXPECT_EQ(StrToInt32("2147483647"), INT32_MAX);
  EXPECT_EQ(StrToInt32("2147483648"), 0);
  EXPECT_EQ(StrToInt32("$7fffffff"), INT32_MAX);
  // The limit depends on the sign: 2147483647 without a minus, 2147483648 with one. The same
  // digits therefore fail here and pass on the next line.
  EXPECT_EQ(StrToInt32("$80000000"), 0);  // beyond the signed range
  EXPECT_EQ(StrToInt32("-$80000000"), INT32_MIN);
  EXPECT_EQ(StrToInt32("000000000000000123"), 123);
  EXPECT_EQ(StrToInt32("  -17"), -17);
}

TEST(ExtractWord, Table) {
  struct Case {
    int n;
    const char* text;
    const char* delims;
    const char* want;
  };
  // With no delimiters the whole text is one word. Word 0 matches nothing, because the count is
  // already 1 when the first word is compared.
  const Case cases[] = {
      {2, "one   two", " ", "two"}, {3, "one   two", " ", ""},     {1, "   lead", " ", "lead"},
      {2, " trail  ", " ", ""},     {1, "one two", "", "one two"}, {0, "one two", " ", ""},
      {3, "1:2/3.4", ".:/", "3"},   {2, "a.b/c", "/", "c"},        {2, ":::", ":", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractWord(c.n, c.text, c.delims), c.want)
        << c.n << " of \"" << c.text << "\" by \"" << c.delims << '"';
  }
}

TEST(PChar, Conversions) {
  char buf[16];
  EXPECT_EQ(StrToPChar("abc", buf), buf);
  // Four bytes are compared so that the terminator is checked too.
  EXPECT_EQ(std::string(buf, 4), std::string("abc\0", 4));
  EXPECT_EQ(PCharLen(buf), 3u);
  EXPECT_EQ(PCharToStr(PCharCat(buf, "de")), "abcde");
  EXPECT_EQ(PCharToStr("ab\0cd"), "ab");

  // 300 characters exceed the 255-byte cap of PCharToStr, which cuts the text there.
  std::vector<char> big(300, 'x');
  big.push_back('\0');
  EXPECT_EQ(PCharToStr(big.data()), std::string(255, 'x'));
}

TEST(PChar, CompareN) {
  struct Case {
    const char* a;
    const char* b;
    size_t n;
    int want;
  };
  // The result is the difference of the first unequal bytes, not just a sign; against a text that
  // ended earlier, that is the byte itself, as in 'c' - 0.
  const Case cases[] = {
      {"abc", "abd", 3, 'c' - 'd'}, {"abc", "abd", 2, 0},
      {"abc", "ab", 5, 'c'},        {"ab", "abc", 5, -'c'},
      {"abc", "xyz", 0, 0},         {"a\xff", "a\x01", 2, 0xfe},  // bytes compare unsigned
      {"ab\0x", "ab\0y", 4, 0},  // nothing after the terminator of the second text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PCharCompareN(c.a, c.b, c.n), c.want) << c.a << " / " << c.b << " / " << c.n;
  }
}

TEST(HexLong, EightLowerCaseDigits) {
  EXPECT_EQ(HexLong(255), "000000ff");
  EXPECT_EQ(HexLong(static_cast<uint32_t>(-1)), "ffffffff");
  EXPECT_EQ(HexLong(0x1234ABCD), "1234abcd");
}

TEST(Crc32Byte, StandardCheckValue) {
  // Crc32Byte does one table step; the all-ones start and the final inversion are left to the
  // caller.
  uint32_t crc = 0xFFFFFFFF;
  for (char c : std::string("123456789")) crc = Crc32Byte(static_cast<unsigned char>(c), crc);
  EXPECT_EQ(crc ^ 0xFFFFFFFF, 0xCBF43926u);
}

TEST(NewSerial, FromTheClockAndNeverRepeated) {
  platform::LocalTime t;
  t.Year = 2003;
  t.Month = 7;
  t.Day = 15;
  t.Hour = 12;
  t.Min = 34;
  t.Sec = 56;
  t.Sec100 = 78;
  SetFixedClock(t);
  // Gives the pure clock value provided no earlier call returned a serial equal to it or less than
  // 2^24 above it.
  const std::string first = NewSerial();
  const std::string second = NewSerial();  // same hundredth: it may not repeat
  SetFixedClock(std::nullopt);
  // (2013 * 30672000 + 7 * 2592000 + 15 * 86400 + 45296) mod 2^32, shifted left by
  // 7 with 78 in the low bits.
  EXPECT_EQ(first, "a85a784e");
  EXPECT_EQ(second, "a85a784f");  // a clock that never moves: the next value is taken

  // A clock set back a hundredth has not moved past the last value either; one
  // that moved on is taken as it is.
  t.Sec100 = 77;
  SetFixedClock(t);
  // The clock now yields a85a784d, 2 behind the last serial a85a784f, so the last serial plus one
  // is returned.
  EXPECT_EQ(NewSerial(), "a85a7850");
  t.Sec = 57;
  SetFixedClock(t);
  // One second more adds 80h after the shift: a85a784d becomes a85a78cd, which is ahead of
  // a85a7850 and so is used directly.
  EXPECT_EQ(NewSerial(), "a85a78cd");
  SetFixedClock(std::nullopt);

  const std::string a = NewSerial();
  const std::string b = NewSerial();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 8u);
}

// A directory search that records what the existence tests ask of it.
std::vector<std::string> gSearchLog;
bool gSearchFinds = false;

class RecordingSearch : public DirSearch {
 public:
  // Logged from the destructor, so the log shows that the object is destroyed, and that this
  // happens after FindClose.
  ~RecordingSearch() override { gSearchLog.push_back("free"); }
  bool FindFirst(std::string_view Pattern, uint32_t Attributes) override {
    gSearchLog.push_back(std::string(Pattern) + " " + std::to_string(Attributes));
    return gSearchFinds;
  }
  void FindClose() override { gSearchLog.push_back("close"); }
};

class ExistenceSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    gSearchLog.clear();
    SetStreamFactories(nullptr, nullptr, []() -> std::unique_ptr<DirSearch> {
      return std::make_unique<RecordingSearch>();
    });
  }
  // Without this the recording search would stay in force for later tests.
  void TearDown() override { RegisterStreamFactories(); }
};

TEST_F(ExistenceSearch, OneSearchWithAllAttributesClosedAndFreed) {
  gSearchFinds = true;
  EXPECT_TRUE(DirExists("C:\\MAIL\\ECHO"));
  EXPECT_TRUE(DirExists("C:\\MAIL\\ECHO\\"));
  EXPECT_TRUE(DirExists("/mail/echo/"));
  gSearchFinds = false;
  EXPECT_FALSE(FileExists("C:\\MAIL\\*.SQD"));
  // 63 is faAnyFile. DirExists adds a separator only when the path lacks one, so the first two
  // patterns are equal and a final "/" is kept; FileExists passes its pattern on unchanged.
  const std::vector<std::string> want = {
      "C:\\MAIL\\ECHO\\*.* 63", "close", "free", "C:\\MAIL\\ECHO\\*.* 63", "close", "free",
      "/mail/echo/*.* 63",      "close", "free", "C:\\MAIL\\*.SQD 63",     "close", "free",
  };
  EXPECT_EQ(gSearchLog, want);
}

// The file helpers on a real temporary directory, with "\" as separator.
class FileHelpers : public ::testing::Test {
 protected:
  void SetUp() override { RegisterStreamFactories(); }
  // Asks the standard library, so results are not checked with the helpers under test.
  bool IsDir(std::string_view name) const { return fs::is_directory(dir_.PathOf(name)); }

  e2e::TempDir dir_;
  // Must stay declared after dir_, from which it is initialised.
  const std::string base_ = dir_.Path() + "\\";
};

TEST_F(FileHelpers, Existence) {
  dir_.Write("RUFIDO.SQD", "x");
  dir_.MakeDir("EMPTY");
  EXPECT_TRUE(FileExists(base_ + "RUFIDO.SQD"));
  EXPECT_TRUE(FileExists(base_ + "*.SQD"));
  EXPECT_TRUE(FileExists(base_ + "EMPTY"));  // a directory counts
  EXPECT_FALSE(FileExists(base_ + "MISSING.SQD"));
  EXPECT_TRUE(DirExists(base_ + "EMPTY"));  // "." and ".." are found
  EXPECT_TRUE(DirExists(base_ + "EMPTY\\"));
  EXPECT_FALSE(DirExists(base_ + "MISSING"));
  // The pattern becomes RUFIDO.SQD\*.*, which matches nothing below a plain file.
  EXPECT_FALSE(DirExists(base_ + "RUFIDO.SQD"));
}

TEST_F(FileHelpers, EraseFile) {
  dir_.Write("1.MSG", "x");
  EXPECT_TRUE(EraseFile(base_ + "1.MSG"));
  EXPECT_FALSE(dir_.Exists("1.MSG"));
  EXPECT_FALSE(EraseFile(base_ + "1.MSG"));
}

TEST_F(FileHelpers, MakeDirAndForceDirs) {
  EXPECT_TRUE(MakeDir(base_ + "ONE\\"));
  EXPECT_TRUE(IsDir("ONE"));
  EXPECT_TRUE(MakeDir(base_ + "ONE"));            // exists already
  // MakeDir creates a single level and returns true whatever happens, so the disk has to be
  // checked as well.
  EXPECT_TRUE(MakeDir(base_ + "NO\\SUCH\\DIR"));  // fails silently
  EXPECT_FALSE(dir_.Exists("NO"));

  // Creates A, then A\B, then the full path; both separators count as level boundaries.
  EXPECT_TRUE(ForceDirs(base_ + "A\\B/C\\"));
  EXPECT_TRUE(IsDir("A/B/C"));
  EXPECT_TRUE(ForceDirs(base_ + "A\\B"));  // existing levels are passed over
  dir_.Write("FILE", "x");
  EXPECT_TRUE(ForceDirs(base_ + "FILE\\X"));  // a file in the way: ignored
  EXPECT_FALSE(dir_.Exists("FILE/X"));
  EXPECT_TRUE(ForceDirs("/"));
}

TEST_F(FileHelpers, ExtractDir) {
  const std::string sep(1, platform::PathSeparator());
  const std::string full = dir_.Path();
  EXPECT_EQ(ExtractDir(base_ + "MAIL\\ECHO\\AREA"), full + sep + "MAIL" + sep + "ECHO");
  // The cut is at the last separator, so a trailing one is all that is removed.
  EXPECT_EQ(ExtractDir(base_ + "MAIL\\"), full + sep + "MAIL");
  if (sep == "/") {
    EXPECT_EQ(ExtractDir("/AREA"), "");  // nothing before the root's "/"
  }
  // A bare name is first resolved against the current directory.
  EXPECT_EQ(ExtractDir("AREA"), fs::current_path().string());
}

}  // namespace
