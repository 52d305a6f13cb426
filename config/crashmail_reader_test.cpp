/*
 * Tests the CrashMail reader at two levels. The table and the single tests call it directly and
 * compare base paths and console text. The last two tests run the whole program, first to see that
 * the configured type selects this reader, then to see that a CrashMail configuration leads to the
 * same routes as an area list for the same bases.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/reader_test_support.h"
#include "config/tosser_readers.h"
#include "config/tosser_route_test_support.h"

namespace {

using reader_test::RunReader;

// Compared byte for byte, including the trailing space before "done." or "fault.".
constexpr const char* kLoading = "Loading echo definitions from CrashMail config... ";

// One configuration text with the state of all five areas after it is read; areas the text doesn't
// set must show their starting value.
struct LineCase {
  const char* name;
  const char* text;   // file contents
  const char* bases;  // every area's BasePath afterwards
};

// Areas: TEST.ONE, NETMAIL, LOCAL.CHAT and BAD without a base, RU.PASS with the
// base of a path line.
const LineCase kLineCases[] = {
    {"jam_area", "AREA \"TEST.ONE\" 2:5020/999.0 JAM \"crashmail-jam/base/TEST.ONE\"\n",
     "TEST.ONE=Jcrashmail-jam/base/TEST.ONE | NETMAIL= | LOCAL.CHAT= | BAD= | RU.PASS=Sold"},
    {"msg_netmail", "NETMAIL \"NETMAIL\" 2:5020/999.0 MSG \"crashmail-msg/base/NETMAIL\"\r\n",
     "TEST.ONE= | NETMAIL=Fcrashmail-msg/base/NETMAIL | LOCAL.CHAT= | BAD= | RU.PASS=Sold"},
    {"no_base_word_is_passthrough", "area RU.PASS 2:5020/999.0\n",
     "TEST.ONE= | NETMAIL= | LOCAL.CHAT= | BAD= | RU.PASS=Sold"},
    {"quoted_path_with_blank_any_case",
     "Area \"local.chat\" 2:5020/999.0 jam \"/var/fido/my base/LC\"\n",
     "TEST.ONE= | NETMAIL= | LOCAL.CHAT=J/var/fido/my base/LC | BAD= | RU.PASS=Sold"},
    {"backslash_escapes",
     "AREA \"BAD\" 2:5020/999.0 MSG \"c:\\\\fido\\\\bad\"\nAREA TEST\\.ONE 2 MSG a\\ b\\\"\n",
     "TEST.ONE=Fa b\" | NETMAIL= | LOCAL.CHAT= | BAD=Fc:\\fido\\bad | RU.PASS=Sold"},
    {"comments", ";AREA \"TEST.ONE\" 2:5020/999.0 JAM \"/x\"\n  ; note\n\t;AREA BAD 2 MSG /b\n",
     "TEST.ONE= | NETMAIL= | LOCAL.CHAT= | BAD= | RU.PASS=Sold"},
    {"malformed_lines_skipped",
     "AREA \"TEST.ONE\" 2:5020/999.0 SQUISH \"/x\"\nAREA \"NETMAIL\" 2:5020/999.0 JAM\n"
     "NETMAIL \"LOCAL.CHAT\" 2:5020/999.0\nAREA \"BAD\" 2:5020/999.0\nAREA \"RU.PASS\"\n",
     "TEST.ONE= | NETMAIL= | LOCAL.CHAT= | BAD= | RU.PASS=Sold"},
    {"unconfirmed_area_is_absent",
     "LOCALAREA \"LOCAL.CHAT\" 2:5020/999.0 MSG /l\nAREA \"DEFAULT\" 2 JAM /d\nunconfirmed\n"
     "AREA \"TEST.ONE\" 2:5020/999.0 JAM /t\nDESCRIPTION \"x\"\nUNCONFIRMED\n",
     "TEST.ONE= | NETMAIL= | LOCAL.CHAT=F/l | BAD= | RU.PASS=Sold"},
    {"first_line_of_a_tag_wins",
     "AREA \"test.one\" 2 JAM /a\nAREA \"TEST.ONE\" 2 MSG /b\nAREA RU.PASS 2\nAREA RU.PASS 2 JAM "
     "/p\n",
     "TEST.ONE=J/a | NETMAIL= | LOCAL.CHAT= | BAD= | RU.PASS=Sold"},
    {"path_cut_to_79",
     "AREA TEST.ONE 2 JAM "
     "/0123456789012345678901234567890123456789012345678901234567890123456789012345678XYZ\n",
     "TEST.ONE=J/012345678901234567890123456789012345678901234567890123456789012345678901234567 | "
     "NETMAIL= | LOCAL.CHAT= | BAD= | RU.PASS=Sold"},
    {"line_longer_than_255",
     "AREA \"TEST.ONE\"                                                                         "
     "                                                                                          "
     "                                                                                          "
     "          2:5020/999.0 JAM /t\n",
     "TEST.ONE=J/t | NETMAIL= | LOCAL.CHAT= | BAD= | RU.PASS=Sold"},
};

class CrashmailLine : public testing::TestWithParam<LineCase> {};

// Two rows depend on state kept between lines. UNCONFIRMED after a DEFAULT template must not reach
// back to LOCAL.CHAT, because each area line first forgets the previous area, yet it still reaches
// TEST.ONE across a DESCRIPTION line. With a repeated tag the first line counts even when it is a
// passthrough, so RU.PASS keeps "Sold" although a later line names a JAM base.
TEST_P(CrashmailLine, SetsBasePath) {
  const LineCase& c = GetParam();
  // A path is cut to 79 characters before the type letter is put in front, so the longest row ends
  // with "J", the slash and 78 digits, 80 characters in all.
  const auto out = RunReader(ReadCrashmailPrefs, c.text,
                             {"TEST.ONE", "NETMAIL", "LOCAL.CHAT", "BAD", "RU.PASS=Sold"});
  EXPECT_EQ(out.Bases, c.bases);
  EXPECT_EQ(out.Console, std::string(kLoading) + "done.\r\n");
}

// Failures are reported under the row's name instead of its index.
INSTANTIATE_TEST_SUITE_P(Lines, CrashmailLine, testing::ValuesIn(kLineCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A template is "DEFAULT" alone or anything starting with "DEFAULT_", in any case. DEFAULTS has no
// underscore, so it is an ordinary area and gets "F" plus "/y".
TEST(Crashmail, TemplatesAreNotAreas) {
  // The template names are put in the list as real areas; otherwise their lines would match
  // nothing and the test would pass without the filter.
  const auto out = RunReader(ReadCrashmailPrefs,
                             "AREA \"DEFAULT_A\" 2:5020/999.0 JAM \"/var/fido/%l\"\n"
                             "AREA default 2:5020/999.0 MSG /x\nAREA DEFAULTS 2 MSG /y\n",
                             {"DEFAULT_A", "DEFAULT", "DEFAULTS"});
  EXPECT_EQ(out.Bases, "DEFAULT_A= | DEFAULT= | DEFAULTS=F/y");
}

// The reader returns before it touches the list, so the existing base must survive.
TEST(Crashmail, MissingFileLeavesAreasAlone) {
  auto list = reader_test::MakeAreas({"TEST.ONE=Mc:\\msg"});
  ConsoleCapture capture;
  e2e::TempDir dir;
  ReadCrashmailPrefs(*list, dir.PathOf("missing.prefs"));
  EXPECT_EQ(capture.Text(), std::string(kLoading) + "fault. Error opening config.\r\n");
  EXPECT_EQ(reader_test::Dump(*list), "TEST.ONE=Mc:\\msg");
}

// The type is written in capitals and the named file doesn't exist, so the reader's own error line
// is enough to prove it was chosen; no message base is needed.
TEST(Crashmail, SelectedByItsAreafileTypeInAnyCase) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  dir.Write("Norvel.Cfg", "areafile CRASHMAIL absent\r\n");
  const e2e::RunResult r = e2e::RunW32(dir, {});
  // The leading line break requires the message to start on a line of its own, and the search
  // ignores whatever else the program prints.
  EXPECT_NE(r.Out.find(std::string("\r\n") + kLoading + "fault. Error opening config.\r\n"),
            std::string::npos)
      << r.Out;
}

// The CrashMail fixture sets through their crashmail.prefs and through an area
// list written for the same bases (*.MSG is reached through the Squish layout).
TEST(Crashmail, FixtureSetsReportAsThroughTheirAreaList) {
  E2E_REQUIRE_CHILD_PROCESS();
  // Each entry names a fixture set, the area file type of the comparison list and that list's file
  // name inside the set.
  struct {
    const char* set;
    const char* type;
    const char* list;
  } const sets[] = {{"crashmail-jam", "areasbbs", "areas.bbs"},
                    {"crashmail-msg", "squish", "squish.cfg"}};
  for (const auto& s : sets) {
    // Adds the set's name to any failure inside the loop, since both passes run the same checks.
    SCOPED_TRACE(s.set);
    // A new directory for each set, shared by its two runs, so both routes read the same copied
    // bases.
    e2e::TempDir dir;
    route_test::CopySet(dir, "crashmail", s.set);
    const auto tosser =
        route_test::RunRoute(dir, "crashmail", std::string(s.set) + "/crashmail.prefs");
    const auto list = route_test::RunRoute(dir, s.type, std::string(s.set) + "/" + s.list);
    // Shows that the configuration was opened and read to its end. It doesn't show that any area
    // matched, which is left to the comparison below.
    EXPECT_EQ(tosser.ReaderLine, std::string(kLoading) + "done.\r\n");
    route_test::ExpectSameRoutes(tosser, list);
  }
}

}  // namespace
