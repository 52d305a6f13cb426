// The program run as a whole: its console output byte for byte for small
// configurations, in a fresh directory each time.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/e2e.h"

namespace {

const std::string kBanner = "Norvel/W32 v0.2.7.\r\n";
const std::string kLeak0 = "[Leak: 0 bytes]\r\n";
const std::string kDone = "\xC0\xC4 done.\r\n";
// With no areafile keyword the type is empty, so nothing stands between the colon's space and the
// line end.
const std::string kNoType = "Unknown areafile type: \r\n";

std::string Loading(const std::string& name) {
  return "Loading configuration from \"" + name + "\"... \r\n";
}
std::string Line(const std::string& text) { return "\xC3\xC4 " + text + "\r\n"; }
// Some messages end in LF CR instead of CR LF; the byte-for-byte comparison needs the two kept
// apart.
std::string LineLfCr(const std::string& text) { return "\xC3\xC4 " + text + "\n\r"; }
// Callers pass the tag in upper case, as the program prints it: "define ru.fido" shows as RU.FIDO.
std::string Skipped(const std::string& tag) {
  return "Generating statistic for [" + tag + "]... not defined. Skipped. \r\n";
}

struct Case {
  const char* Name;
  std::string Config;
  std::string Expected;  // between the opening line and the leak line
};

TEST(Run, ConsoleOutputOfConfigurations) {
  E2E_REQUIRE_CHILD_PROCESS();
  const std::string wrong = "Wrong area definition.";
  // Messages about bad lines come before kDone, the Skipped lines after it in the order of the end
  // lines. In the case of two areas with one tag, "define lost" and "define tail" have no end of
  // their own, so no Skipped line is expected for them. The ctrl-z literal is split in two because
  // "\x1A" directly followed by "d" would be read as a longer hex escape.
  const Case cases[] = {
      {"empty file", "", kDone + kNoType},
      {"no area", "areafile Hudson c:\\hudson\r\ndatafile n.dat\r\n",
       kDone + "Unknown areafile type: Hudson\r\n"},
      {"one area", "Define ru.fido\r\nend\r\n", kDone + kNoType + Skipped("RU.FIDO")},
      {"areas in the order of their end lines",
       "define b\nend\ndefine a\nend\n", kDone + kNoType + Skipped("B") + Skipped("A")},
      {"comments only in column 1, line numbers count every line",
       "; c\r\n% c\r\n/ c\r\n\r\n  ; not a comment\r\nfoo\tx y\r\n\r\nBar\r\n",
       Line("Unknown keyword \";\" at line: 5.") + Line("Unknown keyword \"foo\tx\" at line: 6.") +
           Line("Unknown keyword \"Bar\" at line: 8.") + kDone + kNoType},
      {"block keywords before any define, each with its line end",
       "path jam x\nusedatafile\nout r.txt\ndaystostat 1\nbyfrom 1\nbyto 1\n"
       "bysubjects 1\nbysize 1\nbydays\nbytime\nend\n",
       LineLfCr(wrong) + Line(wrong) + LineLfCr(wrong) + LineLfCr(wrong) + LineLfCr(wrong) +
           LineLfCr(wrong) + LineLfCr(wrong) + Line(wrong) + Line(wrong) + Line(wrong) +
           Line("Area not defined.") + kDone + kNoType},
      {"a line of blanks is not empty", "  \r\n\t\r\n",
       Line("Unknown keyword \"\" at line: 1.") + Line("Unknown keyword \"\t\" at line: 2.") +
           kDone + kNoType},
      {"keywords in any case after leading spaces",
       "  DaysToStat 30\r\nBYSIZE 1\r\n", LineLfCr(wrong) + Line(wrong) + kDone + kNoType},
      {"tab after areafile makes the path the type",
       "areafile\tsquish c:\\squish.cfg\r\n",
       kDone + "Unknown areafile type: c:\\squish.cfg\r\n"},
      {"two areas with one tag, a define without end, a define without tag",
       "define a\nend\nend\ndefine A\nend\ndefine lost\ndefine c\nend\ndefine\nbytime\nend\n"
       "define tail\n",
       Line(wrong) + Line(wrong) + Line("Area not defined.") + kDone + kNoType + Skipped("A") +
           Skipped("A") + Skipped("C")},
      {"cyrillic tag in upper case", "define \xE0\xE3.\xE4\xA8\xA4\xAE\nend\n",
       kDone + kNoType + Skipped("\x90\x93.\x94\x88\x84\x8E")},
      {"ctrl-z ends the file", "define a\nend\n\x1A" "define b\nend\n",
       kDone + kNoType + Skipped("A")},
  };
  for (const Case& c : cases) {
    // Each case gets a new directory, because a run can save a data file that a later run would
    // load.
    e2e::TempDir dir;
    dir.Write("test.cfg", c.Config);
    e2e::RunResult r = e2e::RunW32(dir, {"test.cfg"});
    // The entire output is compared at once, so an extra line or a nonzero leak also fails the
    // case.
    EXPECT_EQ(r.Out, kBanner + Loading("test.cfg") + c.Expected + kLeak0) << c.Name;
    EXPECT_EQ(r.ExitCode, 0) << c.Name;
  }
}

TEST(Run, WithoutArgumentReadsNorvelCfgFromTheCurrentDirectory) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  dir.Write("Norvel.Cfg", "define here\nend\n");
  // Without arguments the configuration name is empty, and the program must fall back to
  // Norvel.Cfg.
  e2e::RunResult r = e2e::RunW32(dir, {});
  EXPECT_EQ(r.Out, kBanner + Loading("Norvel.Cfg") + kDone + kNoType + Skipped("HERE") + kLeak0);
  EXPECT_EQ(r.ExitCode, 0);
}

TEST(Run, MissingConfigurationStillEndsWithTheLeakLine) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  // No area type line is expected, since areas are loaded only after a successful parse.
  const std::string unable = Line("Unable to open configuration file.") + kDone;
  // Only the first argument names the configuration; the second must have no effect.
  e2e::RunResult named = e2e::RunW32(dir, {"absent.cfg", "ignored"});
  EXPECT_EQ(named.Out, kBanner + Loading("absent.cfg") + unable + kLeak0);
  EXPECT_EQ(named.ExitCode, 0);
  e2e::RunResult bare = e2e::RunW32(dir, {});
  EXPECT_EQ(bare.Out, kBanner + Loading("Norvel.Cfg") + unable + kLeak0);
  EXPECT_EQ(bare.ExitCode, 0);
}

TEST(Run, AreafileTypesInAnyCaseSelectTheirReader) {
  E2E_REQUIRE_CHILD_PROCESS();
  for (const char* type : {"AreasBBS", "SQUISH", "ParToss", "fastecho", "Jt"}) {
    e2e::TempDir dir;
    // The named area file does not exist. Only the choice of reader is tested, so whatever the
    // reader prints about it is left open and the search looks just for the unknown-type message.
    dir.Write("Norvel.Cfg", std::string("areafile ") + type + " absent.cfg\r\n");
    e2e::RunResult r = e2e::RunW32(dir, {});
    EXPECT_EQ(r.Out.find("Unknown areafile type"), std::string::npos) << type << "\n" << r.Out;
    EXPECT_EQ(r.ExitCode, 0) << type;
  }
}

TEST(Run, Os2ProgramNamesItsPlatformInTheBanner) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  dir.Write("Norvel.Cfg", "");
  e2e::RunResult r = e2e::RunOs2(dir, {});
  // Apart from the banner word the output equals that of the W32 program for an empty file.
  EXPECT_EQ(r.Out, "Norvel/OS2 v0.2.7.\r\n" + Loading("Norvel.Cfg") + kDone + kNoType + kLeak0);
}

}  // namespace
