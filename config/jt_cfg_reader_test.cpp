/*
 * Runs ReadJtCfg over small files and compares every area's BasePath and the console text with the
 * expected ones. Each table row goes through RunReader, which writes the text to a fresh directory
 * and builds the areas anew, so rows cannot affect one another. A separate test covers a file that
 * cannot be opened.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/reader_test_support.h"
#include "config/tosser_readers.h"

namespace {

using reader_test::RunReader;

constexpr const char* kLoading = "Loading echo definitions from JT config... ";

struct LineCase {
  // Used as the gtest name of the row, so it must be unique in the table and free of blanks and
  // punctuation other than underscores.
  const char* name;
  const char* text;   // file contents
  const char* bases;  // every area's BasePath afterwards
};

// Areas: RU.FIDO without a base, RU.PASS with the base of a path line, and the
// Cyrillic tag "РУ.ТЕСТ" (code page 866).
const LineCase kLineCases[] = {
    {"lower_case_tag_matches",
     "area \"ru.fido\" 2:5020/100\r\nbase \"1\" squish \"C:\\SQ\\RUFIDO\"\r\n",
     "RU.FIDO=SC:\\SQ\\RUFIDO | RU.PASS=Sc:\\old | \x90\x93.\x92\x85\x91\x92="},
    {"cyrillic_tag_folded",
     "area \"\xE0\xE3.\xE2\xA5\xE1\xE2\"\r\nbase \"1\" jam \"d:\\jam\\test\"\r\n",
     "RU.FIDO= | RU.PASS=Sc:\\old | \x90\x93.\x92\x85\x91\x92=Jd:\\jam\\test"},
    {"passthrough_keeps_path_line_base", "area \"RU.PASS\"\r\nbase \"1\" passthrough \"C:\\X\"\r\n",
     "RU.FIDO= | RU.PASS=Sc:\\old | \x90\x93.\x92\x85\x91\x92="},
    {"kinds_in_any_case",
     "area \"RU.FIDO\"\r\nBASE \"1\" JAM \"C:\\J\"\r\narea \"RU.PASS\"\r\nBase \"1\" Msg "
     "\"C:\\M\"\r\n",
     "RU.FIDO=JC:\\J | RU.PASS=FC:\\M | \x90\x93.\x92\x85\x91\x92="},
    {"unknown_kind_is_msg_directory", "area \"RU.FIDO\"\r\nbase \"1\" hudson \"C:\\H\"\r\n",
     "RU.FIDO=FC:\\H | RU.PASS=Sc:\\old | \x90\x93.\x92\x85\x91\x92="},
    {"base_before_any_area_line", "base \"1\" squish \"C:\\X\"\r\narea \"RU.FIDO\"\r\n",
     "RU.FIDO= | RU.PASS=Sc:\\old | \x90\x93.\x92\x85\x91\x92="},
    {"undefined_area_ends_the_current_one",
     "area \"RU.FIDO\"\r\narea \"NOT.DEFINED\"\r\nbase \"1\" squish \"C:\\X\"\r\n",
     "RU.FIDO= | RU.PASS=Sc:\\old | \x90\x93.\x92\x85\x91\x92="},
    {"later_base_line_wins",
     "area \"RU.FIDO\"\r\nbase \"1\" squish \"C:\\A\"\r\nbase \"1\" jam \"C:\\B\"\r\n",
     "RU.FIDO=JC:\\B | RU.PASS=Sc:\\old | \x90\x93.\x92\x85\x91\x92="},
    {"area_without_quotes_names_nothing",
     "area \"RU.FIDO\"\r\narea RU.PASS\r\nbase \"1\" squish \"C:\\X\"\r\n",
     "RU.FIDO= | RU.PASS=Sc:\\old | \x90\x93.\x92\x85\x91\x92="},
    {"empty_first_field_leaves_letter_alone", "area \"RU.FIDO\"\r\nbase \"\" squish \"C:\\X\"\r\n",
     "RU.FIDO=S | RU.PASS=Sc:\\old | \x90\x93.\x92\x85\x91\x92="},
    {"empty_path_field_leaves_letter_alone", "area \"RU.FIDO\"\r\nbase \"1\" jam \"\"\r\n",
     "RU.FIDO=J | RU.PASS=Sc:\\old | \x90\x93.\x92\x85\x91\x92="},
    {"tabs_and_blanks_in_path",
     "area\t\"RU.FIDO\"\r\nbase\t\"1\"\tsquish\t\"C:\\My Bases\\Fido\"\r\n",
     "RU.FIDO=SC:\\My Bases\\Fido | RU.PASS=Sc:\\old | \x90\x93.\x92\x85\x91\x92="},
    {"comments",
     "area \"RU.FIDO\"\r\n;base \"1\" squish \"C:\\A\"\r\n%base \"1\" squish \"C:\\A\"\r\n"
     "/base \"1\" squish \"C:\\A\"\r\n",
     "RU.FIDO= | RU.PASS=Sc:\\old | \x90\x93.\x92\x85\x91\x92="},
};

class JtCfgLine : public testing::TestWithParam<LineCase> {};

// The path is the fourth quoted piece of a base line: "base ", "1", " squish ", then the path.
// Empty pieces are not counted, so with an empty first field the path becomes the third piece, the
// fourth is empty, and the base is just "S".
TEST_P(JtCfgLine, SetsBasePath) {
  const LineCase& c = GetParam();
  // The dump lists these areas in this order, untouched ones included, so adding or moving one
  // changes the expected text of every row.
  const auto out =
      RunReader(ReadJtCfg, c.text, {"RU.FIDO", "RU.PASS=Sc:\\old", "\x90\x93.\x92\x85\x91\x92"});
  EXPECT_EQ(out.Bases, c.bases);
  EXPECT_EQ(out.Console, std::string(kLoading) + "done.\r\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, JtCfgLine, testing::ValuesIn(kLineCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(JtCfg, MissingFileLeavesAreasAlone) {
  auto list = reader_test::MakeAreas({"RU.FIDO=Mc:\\msg"});
  ConsoleCapture capture;
  e2e::TempDir dir;
  // The file is never written, so the reader returns before it looks at the list, and the base
  // given above must come through unchanged.
  ReadJtCfg(*list, dir.PathOf("missing.cfg"));
  EXPECT_EQ(capture.Text(), std::string(kLoading) + "fault. Error opening config.\r\n");
  EXPECT_EQ(reader_test::Dump(*list), "RU.FIDO=Mc:\\msg");
}

}  // namespace
