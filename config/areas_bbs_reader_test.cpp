/*
 * Runs the AreasBBS reader over small texts, a missing file and a stored area list, then compares
 * every area's base path and the console output. Each table row starts from the same three areas,
 * so a row shows both what its line changes and what it must leave alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/reader_test_support.h"
#include "config/tosser_readers.h"

namespace {

using reader_test::RunReader;

// The reader writes this before it opens the file, so the expected output begins with it on
// success and on failure alike.
constexpr const char* kLoading = "Loading echo definitions from AreasBBS config... ";

// One row of the table: a file text and the dump of all areas it must lead to, with areas in list
// order joined by " | ".
struct LineCase {
  const char* name;
  const char* text;   // file contents
  const char* bases;  // every area's BasePath afterwards
};

// Areas: RU.FIDO and LOCAL without a base, RU.PASS with the base of a path line.
const LineCase kLineCases[] = {
    {"dollar_is_squish", "$C:\\FIDO\\SQ\\RU.FIDO RU.FIDO 2:5020/100 2:5020/200\r\n",
     "RU.FIDO=SC:\\FIDO\\SQ\\RU.FIDO | LOCAL= | RU.PASS=Sc:\\old"},
    {"bang_is_jam", "!D:\\JAM\\LOCAL LOCAL\r\n",
     "RU.FIDO= | LOCAL=JD:\\JAM\\LOCAL | RU.PASS=Sc:\\old"},
    {"no_marker_keeps_whole_path", "C:\\MSG\\NET RU.FIDO\r\n",
     "RU.FIDO=FC:\\MSG\\NET | LOCAL= | RU.PASS=Sc:\\old"},
    {"relative_path_without_marker", "msg/local LOCAL\n",
     "RU.FIDO= | LOCAL=Fmsg/local | RU.PASS=Sc:\\old"},
    {"passthrough_keeps_path_line_base", "P RU.PASS 2:5020/100\r\n",
     "RU.FIDO= | LOCAL= | RU.PASS=Sc:\\old"},
    {"lower_case_p_is_part_of_the_path", "pub\\x RU.PASS\r\n",
     "RU.FIDO= | LOCAL= | RU.PASS=Fpub\\x"},
    {"lower_case_tag_matches_nothing", "$C:\\SQ\\X ru.fido\r\n",
     "RU.FIDO= | LOCAL= | RU.PASS=Sc:\\old"},
    {"leading_space_is_no_marker", " $C:\\X RU.FIDO\r\n",
     "RU.FIDO=F$C:\\X | LOCAL= | RU.PASS=Sc:\\old"},
    {"later_line_wins", "$C:\\A RU.FIDO\r\n!C:\\B RU.FIDO\r\n",
     "RU.FIDO=JC:\\B | LOCAL= | RU.PASS=Sc:\\old"},
    {"runs_of_spaces_separate", "$C:\\A    RU.FIDO   2:5020/100\r\n",
     "RU.FIDO=SC:\\A | LOCAL= | RU.PASS=Sc:\\old"},
    {"tab_is_part_of_a_word", "$C:\\A\tRU.FIDO\r\n$C:\\B\tX LOCAL\r\n",
     "RU.FIDO= | LOCAL=SC:\\B\tX | RU.PASS=Sc:\\old"},
    {"comments_and_system_line",
     "My Station ! Sysop\r\n;$C:\\A RU.FIDO\r\n%$C:\\A RU.FIDO\r\n"
     "/$C:\\A RU.FIDO\r\n\r\n",
     "RU.FIDO= | LOCAL= | RU.PASS=Sc:\\old"},
    {"line_without_tag", "$C:\\A\r\n", "RU.FIDO= | LOCAL= | RU.PASS=Sc:\\old"},
};

class AreasBbsLine : public testing::TestWithParam<LineCase> {};

TEST_P(AreasBbsLine, SetsBasePath) {
  const LineCase& c = GetParam();
  // RU.PASS starts with a base so that a skipped line can be told from one that clears it: "P
  // RU.PASS" leaves "Sc:\old", while "pub\x RU.PASS" gives "Fpub\x" because only a capital P is a
  // marker.
  const auto out = RunReader(ReadAreasBbs, c.text, {"RU.FIDO", "LOCAL", "RU.PASS=Sc:\\old"});
  EXPECT_EQ(out.Bases, c.bases);
  // Skipped lines are silent, so every row ends in the same "done.".
  EXPECT_EQ(out.Console, std::string(kLoading) + "done.\r\n");
}

// The row's name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, AreasBbsLine, testing::ValuesIn(kLineCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(AreasBbs, MissingFileLeavesAreasAlone) {
  // The area starts with a base, so a reader that cleared areas before opening the file would be
  // caught.
  auto list = reader_test::MakeAreas({"RU.FIDO=Mc:\\msg"});
  ConsoleCapture capture;
  e2e::TempDir dir;
  ReadAreasBbs(*list, dir.PathOf("missing.bbs"));
  EXPECT_EQ(capture.Text(), std::string(kLoading) + "fault. Error opening config.\r\n");
  EXPECT_EQ(reader_test::Dump(*list), "RU.FIDO=Mc:\\msg");
}

// An area list as a tosser set writes it: a system line, comments, CR LF ends,
// "$" areas, a passthrough area and a commented-out area.
TEST(AreasBbs, ReadsTosserAreaList) {
  // RU.PASSTHRU must keep the base given here, and the last two areas must stay without one.
  auto list = reader_test::MakeAreas(
      {"TEST.ONE", "RU.TEST", "LOCAL.CHAT", "RU.PASSTHRU=Jold", "OLD.AREA", "NOT.LISTED"});
  ConsoleCapture capture;
  // NORVEL_TEST_DATA has to be a string literal, since it is joined to the path at compile time.
  ReadAreasBbs(*list, NORVEL_TEST_DATA "/tossers/hpt-squish.bbs");
  EXPECT_EQ(capture.Text(), std::string(kLoading) + "done.\r\n");
  EXPECT_EQ(reader_test::Dump(*list),
            "TEST.ONE=Shpt-squish/base/test.one | RU.TEST=Shpt-squish/base/ru.test | "
            "LOCAL.CHAT=Shpt-squish/base/local.chat | RU.PASSTHRU=Jold | OLD.AREA= | NOT.LISTED=");
}

}  // namespace
