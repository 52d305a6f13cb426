/*
 * Runs ReadSquishCfg and compares every area's BasePath and the console text with the expected
 * ones. Table rows go through RunReader, which gives each row its own file and area list. The last
 * test reads whole configurations from the test data directory instead, so it builds its list and
 * captures the console itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/reader_test_support.h"
#include "config/tosser_readers.h"

namespace {

using reader_test::RunReader;

constexpr const char* kLoading = "Loading echo definitions from ParToss config... ";

struct LineCase {
  // Used as the gtest name of the row, so it must be unique in the table and made of letters,
  // digits and underscores.
  const char* name;
  const char* text;   // file contents
  const char* bases;  // every area's BasePath afterwards
};

// Areas: RU.FIDO and NETMAIL without a base, RU.PASS with the base of a path line.
const LineCase kLineCases[] = {
    {"dollar_option_is_squish", "EchoArea RU.FIDO C:\\SQ\\RUFIDO -$ 2:5020/100 2:5020/200\r\n",
     "RU.FIDO=SC:\\SQ\\RUFIDO | NETMAIL= | RU.PASS=Sc:\\old"},
    {"no_option_is_msg_directory", "EchoArea RU.FIDO C:\\MSG\\RUFIDO\r\n",
     "RU.FIDO=FC:\\MSG\\RUFIDO | NETMAIL= | RU.PASS=Sc:\\old"},
    {"zero_option_is_passthrough", "EchoArea RU.PASS C:\\DUMMY -0\r\n",
     "RU.FIDO= | NETMAIL= | RU.PASS=Sc:\\old"},
    {"passthrough_with_squish_option", "EchoArea RU.PASS C:\\DUMMY -$ -0 2:5020/1\r\n",
     "RU.FIDO= | NETMAIL= | RU.PASS=Sc:\\old"},
    {"option_with_more_characters", "EchoArea RU.FIDO C:\\SQ\\X -p -$m500 2:5020/100\r\n",
     "RU.FIDO=SC:\\SQ\\X | NETMAIL= | RU.PASS=Sc:\\old"},
    {"option_in_path_place_does_not_count", "EchoArea RU.FIDO -$ 2:5020/100\r\n",
     "RU.FIDO=F-$ | NETMAIL= | RU.PASS=Sc:\\old"},
    {"netarea", "NetArea NETMAIL C:\\NET -$\r\n", "RU.FIDO= | NETMAIL=SC:\\NET | RU.PASS=Sc:\\old"},
    {"every_area_keyword_in_any_case",
     "BADAREA RU.FIDO a\r\ndupearea RU.FIDO b\r\nLocalArea RU.FIDO c\r\neChOaReA NETMAIL d\r\n",
     "RU.FIDO=Fc | NETMAIL=Fd | RU.PASS=Sc:\\old"},
    {"other_keywords_ignored", "Area RU.FIDO C:\\A -$\r\nOrigin RU.FIDO C:\\B\r\n",
     "RU.FIDO= | NETMAIL= | RU.PASS=Sc:\\old"},
    {"lower_case_tag_matches_nothing", "EchoArea ru.fido C:\\SQ\\X -$\r\n",
     "RU.FIDO= | NETMAIL= | RU.PASS=Sc:\\old"},
    {"tabs_separate_words", "EchoArea\tRU.FIDO\t C:\\SQ\\X\t-$\t2:5020/100\r\n",
     "RU.FIDO=SC:\\SQ\\X | NETMAIL= | RU.PASS=Sc:\\old"},
    {"later_line_wins", "EchoArea RU.FIDO C:\\A -$\r\nEchoArea RU.FIDO C:\\B\r\n",
     "RU.FIDO=FC:\\B | NETMAIL= | RU.PASS=Sc:\\old"},
    {"later_passthrough_line_changes_nothing",
     "EchoArea RU.FIDO C:\\A -$\r\nEchoArea RU.FIDO C:\\B -0\r\n",
     "RU.FIDO=SC:\\A | NETMAIL= | RU.PASS=Sc:\\old"},
    {"comments",
     ";EchoArea RU.FIDO C:\\A\r\n%EchoArea RU.FIDO C:\\A\r\n/EchoArea RU.FIDO C:\\A\r\n",
     "RU.FIDO= | NETMAIL= | RU.PASS=Sc:\\old"},
    {"indented_area_line", "   EchoArea RU.FIDO C:\\A -$\r\n",
     "RU.FIDO=SC:\\A | NETMAIL= | RU.PASS=Sc:\\old"},
};

class SquishCfgLine : public testing::TestWithParam<LineCase> {};

// The third word is taken as the path whatever it looks like, and options count from the fourth.
// So "EchoArea RU.FIDO -$ 2:5020/100" gives "F-$": the path is "-$" and no option asks for Squish.
// When lines repeat a tag the last one wins, except that a "-0" line leaves the earlier base in
// place.
TEST_P(SquishCfgLine, SetsBasePath) {
  const LineCase& c = GetParam();
  // Sets the order of the dump, so each expected string must follow it. Tags are compared as
  // written, which is why "ru.fido" finds none of these.
  const auto out = RunReader(ReadSquishCfg, c.text, {"RU.FIDO", "NETMAIL", "RU.PASS=Sc:\\old"});
  EXPECT_EQ(out.Bases, c.bases);
  EXPECT_EQ(out.Console, std::string(kLoading) + "done.\r\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, SquishCfgLine, testing::ValuesIn(kLineCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SquishCfg, MissingFileLeavesAreasAlone) {
  auto list = reader_test::MakeAreas({"RU.FIDO=Mc:\\msg"});
  ConsoleCapture capture;
  e2e::TempDir dir;
  // Opening fails before the list is used, so the starting base must survive. Its letter M is one
  // this reader never writes.
  ReadSquishCfg(*list, dir.PathOf("missing.cfg"));
  EXPECT_EQ(capture.Text(), std::string(kLoading) + "fault. Error opening config.\r\n");
  EXPECT_EQ(reader_test::Dump(*list), "RU.FIDO=Mc:\\msg");
}

// Configurations as tosser sets write them: other keywords, tabs, runs of spaces,
// NetArea/BadArea/DupeArea, "-$m500" and a "-0" passthrough area.
TEST(SquishCfg, ReadsTosserConfigurations) {
  // Each expected string lists all seven areas in the order given to MakeAreas below, not in the
  // order of the file's lines.
  struct {
    const char* file;
    const char* bases;
  } const cases[] = {
      {"hpt-squish.cfg",
       "NETMAIL=Shpt-squish/base/netmail | BAD=Shpt-squish/base/bad | DUPE=Shpt-squish/base/dupe | "
       "TEST.ONE=Shpt-squish/base/test.one | RU.TEST=Shpt-squish/base/ru.test | "
       "LOCAL.CHAT=Shpt-squish/base/local.chat | RU.PASSTHRU=Jold"},
      {"crashmail-msg.cfg",
       "NETMAIL=Fcrashmail-msg/base/netmail | BAD=Fcrashmail-msg/base/bad | "
       "DUPE=Fcrashmail-msg/base/dupe | TEST.ONE=Fcrashmail-msg/base/TEST.ONE | "
       "RU.TEST=Fcrashmail-msg/base/RU.TEST | LOCAL.CHAT=Fcrashmail-msg/base/LOCAL.CHAT | "
       "RU.PASSTHRU=Jold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // RU.PASSTHRU starts with "Jold" because this reader writes only S or F as the first letter: a
    // J that is still there proves that the area's line was skipped.
    auto list = reader_test::MakeAreas(
        {"NETMAIL", "BAD", "DUPE", "TEST.ONE", "RU.TEST", "LOCAL.CHAT", "RU.PASSTHRU=Jold"});
    // Created anew in each pass, so the text compared below comes from one file.
    ConsoleCapture capture;
    // The file is read in place. The base paths in it are only copied into BasePath, so the
    // message bases they name need not exist.
    ReadSquishCfg(*list, std::string(NORVEL_TEST_DATA "/tossers/") + c.file);
    EXPECT_EQ(capture.Text(), std::string(kLoading) + "done.\r\n");
    EXPECT_EQ(reader_test::Dump(*list), c.bases);
  }
}

}  // namespace
