/*
 * Runs ReadFidoConfig over small configurations written to a temporary directory, then checks
 * which areas got a new BasePath and what was printed. The in-process tests share one fixed set of
 * areas that start with a known base, so a result string names just the areas that a configuration
 * changed. Table rows cover lines, words, variables and conditions; the tests after them cover
 * includes, very large input and a missing file. The last three tests need a child process, since
 * they check how the whole program picks the reader, reports its areas, or uses its current
 * directory and environment.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "config/tosser_readers.h"
#include "config/tosser_route_test_support.h"
#include "support/console.h"
#include "support/platform/platform.h"
#include "tests/support/e2e.h"

// The predefined OS variable of this build, and a glob that matches it.
#if defined(_WIN32)
#define NORVEL_OS "WIN"
// The mixed case is deliberate work for the matcher: "w?N" fits "WIN" only if "?" takes one
// character and case is ignored.
#define NORVEL_OS_GLOB "w?N"
#else
#define NORVEL_OS "UNIX"
#define NORVEL_OS_GLOB "un?X"
#endif

namespace {

// Printed before the file is opened, so the success and the failure text both start with it; the
// tests append "done." or "fault..." themselves.
constexpr const char* kLoading = "Loading echo definitions from fidoconfig... ";
constexpr const char* kOld = "Sold";  // every area starts with this base (a path line's)

// Every tag the cases use; the Cyrillic one is "РУ.ТЕСТ" in code page 866.
const char* const kTags[] = {
    "TEST.ONE", "A.NODEF", "Q.TAG",   "P.ONE",  "P.TWO", "H.TWO",   "C.ONE",
    "IF.YES",   "IF.NO",   "D.ONE",   "D.TWO",  "L.ONE", "D.THREE", "DUPE",
    "D.FIVE",   "D.SIX",   "CC.ONE",  "CC.TWO", "HX",    "NOSLASH", "RU.FIDO",
    "BAD",      "BAD2",    "NETMAIL", "X",      "Y",     "Z",       "\x90\x93.\x92\x85\x91\x92"};

// "TAG=BasePath" of every area whose base changed, in list order, joined by " | ".
std::string Changed(const AreaList& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) {
    // An area set to exactly "Sold" would look untouched here, so no case may use the path "old"
    // with a Squish base.
    if (list.At(i)->BasePath == kOld) continue;
    if (!out.empty()) out += " | ";
    out += list.At(i)->Tag + "=" + list.At(i)->BasePath;
  }
  return out;
}

// Builds a fresh list for each run, so no case sees bases set by another. The order of kTags is
// the order in every expected string, whatever the order of the lines in the configuration:
// TEST.ONE comes before X even when its line is last.
std::unique_ptr<AreaList> AllAreas() {
  auto list = std::make_unique<AreaList>();
  for (const char* tag : kTags) {
    auto area = std::make_unique<AreaDef>(tag);
    area->BasePath = kOld;
    list->Append(std::move(area));
  }
  return list;
}

// Runs the reader over `main` (the file "fidoconfig" in `dir`); returns the changes.
std::string ReadIn(const e2e::TempDir& dir, std::string_view main, std::string* console = nullptr) {
  // Include files must already be in `dir` when this is called. The fixed name matters to the loop
  // test, which includes "[configdir]fidoconfig" to get back to this file.
  dir.Write("fidoconfig", main);
  auto list = AllAreas();
  // Starts right before the reader, so the captured text holds the reader's own output.
  ConsoleCapture capture;
  ReadFidoConfig(*list, dir.PathOf("fidoconfig"));
  if (console != nullptr) *console = capture.Text();
  return Changed(*list);
}

struct LineCase {
  // Becomes part of the gtest name, so it must be unique within the table and use letters, digits
  // and underscores.
  const char* name;
  const char* text;     // the configuration
  const char* changed;  // areas whose base it sets
};

// The first letter of an expected base is its type: J for "-b jam", F for "-b msg", S for "-b
// squish" or for a plain line with no defaults in force. After "EchoAreaDefaults -g A" a line
// without -b gets F instead, as D.ONE shows, while the localarea L.ONE still gets S. A backslash
// continues a line only after a blank: in "/fido/x\" it stays in the path, and the following " -b
// jam" is read as a line of its own. Passthrough areas keep their old base and so do not appear.
const LineCase kLineCases[] = {
    // The lines hpt's own configuration checker was run on.
    {"jam_with_options_and_link",
     "echoarea TEST.ONE hpt-jam/base/test.one -b jam -dupecheck off 2:5020/100\n",
     "TEST.ONE=Jhpt-jam/base/test.one"},
    {"squish_by_default", "EchoArea A.NODEF /fido/a\n", "A.NODEF=S/fido/a"},
    {"quoted_tag_type_in_any_case", "echoarea \"Q.TAG\" /fido/q -b SQUISH\n", "Q.TAG=S/fido/q"},
    {"passthrough_path_ignores_b", "echoarea P.ONE passthrough -b jam 2:5020/100\n", ""},
    {"pass_option_wins_over_path_and_b", "echoarea P.TWO /fido/p2 -b jam -pass\n", ""},
    {"dollar_does_nothing_description_skipped",
     "echoarea H.TWO /fido/h2 -$ -d \"desc -pass x\" -b msg\n", "H.TWO=F/fido/h2"},
    {"continuation_line", "echoarea C.ONE /fido/c \\\n -b jam\nechoarea X /fido/x\\\n -b jam\n",
     "C.ONE=J/fido/c | X=S/fido/x\\"},
    {"set_and_if_on_os",
     "set basedir=/fido\nif [OS]==" NORVEL_OS "\nechoarea IF.YES [basedir]/ify -b jam\nelse\n"
     "echoarea IF.NO [basedir]/ifn\nendif\n",
     "IF.YES=J/fido/ify"},
    {"echo_area_defaults",
     "EchoAreaDefaults -g A\nechoarea D.ONE /fido/d1\n"
     "EchoAreaDefaults OFF\nechoarea D.TWO /fido/d2\n"
     "localarea L.ONE /fido/l\nEchoAreaDefaults -b Jam\nechoarea D.THREE /fido/d3\n"
     "dupearea DUPE /fido/dupe\n",
     "D.ONE=F/fido/d1 | D.TWO=F/fido/d2 | L.ONE=S/fido/l | D.THREE=J/fido/d3 | DUPE=J/fido/dupe"},
    {"b_value_of_a_passthrough_area_unchecked",
     "echoarea X passthrough -b hudson\nechoarea X /x\nechoarea Y /y -b hudson -pass\n", ""},
    {"passthrough_defaults",
     "EchoAreaDefaults passthrough\nechoarea D.FIVE\nechoarea D.SIX /fido/d6 -b jam\n", ""},
    {"comment_char",
     "CommentChar ;\nechoarea CC.ONE /fido/cc ; note\nechoarea CC.TWO /fido/cc2 # x\n",
     "CC.ONE=S/fido/cc"},
    {"not_a_comment_and_no_separator", "echoarea HX /fido/hx #x\nechoarea NOSLASH base\n", ""},

    // Lines and words.
    {"comments", "# echoarea X /x\n   #echoarea Y /y\nechoarea Z /fido/z#1 # 2:5020/1 -pass\n",
     "Z=S/fido/z#1"},
    {"crlf_tabs_keyword_case",
     "ECHOAREA\tX\t/x\t-B\tJAM\r\nNetArea Y /y -b msg\r\nNETMAILAREA Z /z\r\n",
     "X=J/x | Y=F/y | Z=S/z"},
    {"tag_in_any_case", "echoarea ru.fido /f\nechoarea \xE0\xE3.\xE2\xA5\xE1\xE2 /r -b jam\n",
     "RU.FIDO=S/f | \x90\x93.\x92\x85\x91\x92=J/r"},
    {"first_line_of_a_tag_wins",
     "echoarea x /x1\nEchoArea X /x2 -b jam\nechoarea Y passthrough\nechoarea Y /y\n", "X=S/x1"},
    {"last_bad_area_line_names_the_bad_area", "badarea BAD /b1\nbadarea BAD2 /b2 -b jam\n",
     "BAD2=J/b2"},
    {"malformed_lines_skipped",
     "echoarea X /x -b hudson\nechoarea Y /y -b\nechoarea Z /z link\nechoarea TEST.ONE /t -g\n"
     "echoarea A.NODEF -b jam\n",
     ""},
    {"other_area_kinds_ignored",
     "FileArea X /x\nBbsArea Y /y\nRobotsArea NETMAIL\nunknownkeyword Z /z\n", ""},
    {"long_line",
     "echoarea X /x -d \""
     "0123456789012345678901234567890123456789012345678901234567890123456789"
     "0123456789012345678901234567890123456789012345678901234567890123456789"
     "0123456789012345678901234567890123456789012345678901234567890123456789"
     "0123456789012345678901234567890123456789012345678901234567890123456789\" -b jam\n",
     "X=J/x"},

    // Variables and conditionals.
    {"variables_in_any_case_escapes_undefined",
     "set Base = /fido\nechoarea X [BASE]/x[[]1[`]\nechoarea Y [base]/[norvel_surely_undefined]y\n"
     "set base=\"/q\"\nechoarea Z [base]\n",
     "X=S/fido/x[1` | Y=S/fido/y | Z=S/q"},
    {"empty_value_deletes_variable", "set d=/a\nset d=\nechoarea X /x[d]\n", "X=S/x"},
    {"conditionals_nest_and_chain",
     "set site=hq\nif [site]==HQ\n if [module]!=hpt\nechoarea X /no\n else\nechoarea X /x\n endif\n"
     "elseif [site]==hq\nechoarea Y /no\nelse\nechoarea Y /no\nendif\n"
     "if [site]==br\nechoarea Z /no\nelif [OS]=~" NORVEL_OS_GLOB "\nechoarea Z /z\nendif\n",
     "X=S/x | Z=S/z"},
    {"ifdef_ifndef_not",
     "set v=1\nifdef v\nechoarea X /x\nendif\nifndef v\nechoarea X /no\nendif\n"
     "ifdef norvel_surely_undefined\nechoarea Y /no\nendif\nif not [v]==2\nechoarea Z /z\nendif\n",
     "X=S/x | Z=S/z"},
    {"false_block_ignores_set_include_commentchar",
     "if [OS]==NONE\nset v=/no\ninclude /nonexistent\nCommentChar ;\nendif\nechoarea X /x[v] # c\n",
     "X=S/x"},
    {"backquoted_command_never_run",
     "echoarea X `echo /x`\nset v=`echo /v`\nechoarea Y /y[v]\nif `uname`==Linux\n"
     "echoarea Z /no\nelse\nechoarea Z /no\nendif\nechoarea TEST.ONE /t[`]\n",
     "TEST.ONE=S/t` | Y=S/y"},
};

class FidoConfigLine : public testing::TestWithParam<LineCase> {};

TEST_P(FidoConfigLine, SetsBasePath) {
  const LineCase& c = GetParam();
  e2e::TempDir dir;
  std::string console;
  EXPECT_EQ(ReadIn(dir, c.text, &console), c.changed);
  // Rows whose lines are all skipped expect "done." as well: the reader prints nothing about a
  // malformed line.
  EXPECT_EQ(console, std::string(kLoading) + "done.\r\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, FidoConfigLine, testing::ValuesIn(kLineCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FidoConfig, ConfigDirIsTheMainFilesDirectory) {
  e2e::TempDir dir;
  // The value of [configdir] ends with a path separator, which is why "[configdir]x" has none of
  // its own.
  EXPECT_EQ(ReadIn(dir, "echoarea X [configdir]x\n"),
            "X=S" + dir.Path() + platform::PathSeparator() + "x");
}

TEST(FidoConfig, IncludeRelativeToTheIncludingFile) {
  e2e::TempDir dir;
  // The nested include has no directory, so it can be found only next to the file that names it,
  // in "sub". By contrast [configdir] keeps meaning the main file's directory inside an include: X
  // gets "x" directly under the temporary directory, not under "sub".
  dir.Write("sub/norvel-areas.inc", "echoarea X [configdir]x\ninclude norvel-more.inc\n");
  dir.Write("sub/norvel-more.inc", "echoarea Y /y\n");
  // TEST.ONE stands after the include, so its base shows that reading goes on in the main file
  // once the include ends.
  EXPECT_EQ(ReadIn(dir, "echoarea Z /z\ninclude " + dir.PathOf("sub/norvel-areas.inc") +
                            "\nechoarea TEST.ONE /t\n"),
            "TEST.ONE=S/t | X=S" + dir.Path() + platform::PathSeparator() + "x | Y=S/y | Z=S/z");
}

TEST(FidoConfig, IncludeLoopsAndMissingFilesAreSkipped) {
  e2e::TempDir dir;
  // main -> a -> (main, a, b -> a); each file is read once.
  dir.Write(
      "a",
      "echoarea X /x\ninclude [configdir]fidoconfig\ninclude [configdir]a\ninclude [configdir]b\n");
  // At this point "a" is still being read, so the include is skipped; the Y line after it shows
  // that "b" itself is read on to its end.
  dir.Write("b", "include [configdir]a\nechoarea Y /y\n");
  std::string console;
  EXPECT_EQ(
      ReadIn(dir, "include [configdir]a\ninclude [configdir]missing\nechoarea Z /z\n", &console),
      "X=S/x | Y=S/y | Z=S/z");
  // A missing include leaves no trace on the console, unlike a missing main file, which gives the
  // "fault" text.
  EXPECT_EQ(console, std::string(kLoading) + "done.\r\n");
}

// Inputs built to make the reader grow without bound or take quadratic time: a
// value doubled line after line, many large variables, many short lines each
// naming a large variable, a line of a million "[" without "]", a wildcard match
// of two long operands, and 300000 nested conditions. Read in well under a
// second when bounded; minutes (or all memory) when not.
TEST(FidoConfig, HostileInputStaysBounded) {
  e2e::TempDir dir;
  std::string text = "set a=0123456789abcdef\n";
  // Unbounded, 16 characters doubled 48 times would be 2^52 bytes.
  for (int i = 0; i < 48; ++i) text += "set a=[a][a]\n";
  text += "echoarea X /x\n";
  for (int i = 0; i < 20000; ++i) text += "set v" + std::to_string(i) + "=[a]\n";
  for (int i = 0; i < 100000; ++i) text += "[a]\n";
  // The expected "/y" shows that [v19999] adds nothing to the path after the doubling above. The
  // "[" characters have no closing bracket and stay as written; with "S/z" taking 3 of the 255
  // characters kept, 252 of them remain in the expected base.
  text += "echoarea Y /y[v19999]\nechoarea Z /z" + std::string(1000000, '[') + "\n";
  // A wildcard match too long to decide takes no branch, as a command would.
  text += "if " + std::string(100000, 'a') + "=~*" + std::string(50000, 'a') +
          "b\nechoarea Q.TAG /q\nelse\nechoarea Q.TAG /e\nendif\n";
  // None of these conditions is closed by an endif. All are true, so the TEST.ONE line after them
  // must still count, and the file may end with blocks open.
  for (int i = 0; i < 300000; ++i) text += "if a==a\n";
  text += "echoarea TEST.ONE /t\n";
  const auto start = std::chrono::steady_clock::now();
  // BasePath keeps its first 255 characters.
  EXPECT_EQ(ReadIn(dir, text), "TEST.ONE=S/t | X=S/x | Y=S/y | Z=S/z" + std::string(252, '['));
  // The limit lies far above the fraction of a second a bounded read takes and below the minutes
  // of an unbounded one, so a slow machine does not fail the test.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// Two links back to the directory give every include a new name at each level.
TEST(FidoConfig, IncludesThroughDirectoryLinksEnd) {
  e2e::TempDir dir;
  std::error_code ec;
  for (const char* link : {"x", "y"}) {
    // The error_code overload reports failure without throwing, so a system that does not allow
    // links skips the test instead of failing it.
    std::filesystem::create_directory_symlink(".", dir.PathOf(link), ec);
    if (ec) GTEST_SKIP() << "no directory links here: " << ec.message();
  }
  // Both links lead back to this same file, under names such as x/y/x/norvel-fan.inc. Names double
  // at each level, 1024 at the tenth, so remembering names alone would not stop the recursion. The
  // X line comes after both includes and is reached only if they end.
  dir.Write("norvel-fan.inc",
            "include x/norvel-fan.inc\ninclude y/norvel-fan.inc\nechoarea X /x\n");
  EXPECT_EQ(ReadIn(dir, "include [configdir]norvel-fan.inc\nechoarea Z /z\n"), "X=S/x | Z=S/z");
}

TEST(FidoConfig, MissingFileLeavesAreasAlone) {
  e2e::TempDir dir;
  auto list = AllAreas();
  ConsoleCapture capture;
  // Called directly, because ReadIn would first create the file that has to be missing here.
  ReadFidoConfig(*list, dir.PathOf("missing"));
  EXPECT_EQ(capture.Text(), std::string(kLoading) + "fault. Error opening config.\r\n");
  EXPECT_EQ(Changed(*list), "");
}

TEST(FidoConfig, SelectedByItsAreafileTypeInAnyCase) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  // The named file does not exist, so the run needs no areas: the reader's own error line is
  // enough to show that "FidoConfig" selected it.
  dir.Write("Norvel.Cfg", "areafile FidoConfig absent\r\n");
  const e2e::RunResult r = e2e::RunW32(dir, {});
  EXPECT_NE(r.Out.find(std::string("\r\n") + kLoading + "fault. Error opening config.\r\n"),
            std::string::npos)
      << r.Out;
}

// The hpt fixture sets through their fidoconfig and through an area list written
// for the same bases (*.MSG is reached through the Squish layout).
TEST(FidoConfig, FixtureSetsReportAsThroughTheirAreaList) {
  E2E_REQUIRE_CHILD_PROCESS();
  struct {
    const char* set;
    const char* type;
    const char* list;
  } const sets[] = {{"hpt-squish", "areasbbs", "areas.bbs"},
                    {"hpt-jam", "areasbbs", "areas.bbs"},
                    {"hpt-msg", "squish", "squish.cfg"}};
  for (const auto& s : sets) {
    SCOPED_TRACE(s.set);
    // A new directory for each set keeps the files and reports of one set away from the next.
    e2e::TempDir dir;
    route_test::CopySet(dir, "fidoconfig", s.set);
    // The same set is run twice, first through its fidoconfig and then through its area list. The
    // second result serves as the expected one, so no routes are written out here.
    const auto tosser = route_test::RunRoute(dir, "fidoconfig", std::string(s.set) + "/fidoconfig");
    const auto list = route_test::RunRoute(dir, s.type, std::string(s.set) + "/" + s.list);
    EXPECT_EQ(tosser.ReaderLine, std::string(kLoading) + "done.\r\n");
    route_test::ExpectSameRoutes(tosser, list);
  }
}

// An include is looked for in the current directory first; a condition reads the
// process environment.
TEST(FidoConfig, IncludeFromTheCurrentDirectoryUnderAnEnvironmentCondition) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  route_test::CopySet(dir, "fidoconfig", "hpt-squish");
  dir.Write("sub/fidoconfig",
            "if [NORVEL_FIDOCONFIG_SITE]==hq\ninclude hpt-squish/fidoconfig\nendif\n");
  // Has the same relative name as the copied set's file, but lies next to the including file. It
  // would make TEST.ONE passthrough and give it no base, so "done." in the first run shows that
  // the file in the current directory was taken.
  dir.Write("sub/hpt-squish/fidoconfig", "echoarea TEST.ONE passthrough\n");
  dir.Write("Norvel.Cfg",
            "areafile fidoconfig sub/fidoconfig\r\ndefine test.one\r\nout t.rpt\r\n"
            "daystostat -1\r\nend\r\n");
  e2e::RunOptions site;
  // The condition compares with "hq", so this value also checks that case is ignored.
  site.Env = {{"NORVEL_FIDOCONFIG_SITE", "HQ"}};
  EXPECT_NE(e2e::RunW32(dir, {}, site).Out.find("[TEST.ONE]... done.\r\n"), std::string::npos);
  // Without the variable the condition is false and the include is skipped, so TEST.ONE never gets
  // a base.
  EXPECT_NE(e2e::RunW32(dir, {}).Out.find("[TEST.ONE]... not defined. Skipped. \r\n"),
            std::string::npos);
}

}  // namespace
