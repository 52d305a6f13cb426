/*
 * Small configuration texts are written to a temporary file and run through StatConfig, then its
 * public fields, area list and console bytes are compared with exact expectations. Parsed does the
 * write, construct and parse steps in its constructor, so a test body only reads results. Tests of
 * silent behaviour search the output for the two-byte prefix that starts a reported line; the
 * closing line starts with a different byte and does not match.
 */
#include "config/stat_config.h"

#include <gtest/gtest.h>

#include "support/console.h"
#include "tests/support/e2e.h"

namespace {

// Parses `text` as a configuration file; the console output is kept in Out.
struct Parsed {
  explicit Parsed(std::string_view text) {
    dir.Write("n.cfg", text);
    // Capturing starts before construction because the StatConfig constructor already prints the
    // opening line.
    ConsoleCapture capture;
    config = std::make_unique<StatConfig>(dir.PathOf("n.cfg"));
    result = config->Parse();
    Out = capture.Text();
  }
  // Declared before config so that it is destroyed after it: the configuration file is closed
  // while its directory still exists.
  e2e::TempDir dir;
  std::unique_ptr<StatConfig> config;
  bool result = false;
  std::string Out;
};

TEST(StatConfig, BlockSetsEveryOption) {
  Parsed p(
      "areafile squish c:\\squish.cfg remark\r\n"
      "datafile norvel.dat\r\n"
      "Define ru.fido\r\n"
      "PATH Jam c:\\base\\rufido\r\n"
      "out rufido.txt\r\n"
      "usedatafile\r\n"
      "daystostat $1E\r\n"
      "byfrom  10\r\n"
      "byto -5\r\n"
      "bysubjects +7\r\n"
      "bysize 12\r\n"
      "bydays\r\n"
      "bytime\r\n"
      "end\r\n");
  ASSERT_TRUE(p.result);
  EXPECT_EQ(p.config->AreaFileType, "squish");
  EXPECT_EQ(p.config->AreaFilePath, "c:\\squish.cfg");
  EXPECT_EQ(p.config->DataFileName, "norvel.dat");
  EXPECT_EQ(p.config->LineNo, 14u);
  ASSERT_EQ(p.config->AreaList.Count(), 1);
  const AreaDef& a = *p.config->AreaList.At(0);
  EXPECT_EQ(a.Tag, "RU.FIDO");
  // The base kind matches in any letter case and shrinks to one letter in front of the path, which
  // keeps its own spelling.
  EXPECT_EQ(a.BasePath, "Jc:\\base\\rufido");
  EXPECT_EQ(a.OutFile, "rufido.txt");
  EXPECT_TRUE(a.UseDataFile);
  EXPECT_TRUE(a.ByDays);
  EXPECT_TRUE(a.ByTime);
  EXPECT_EQ(a.DaysToStat, 30);
  EXPECT_EQ(a.ByFrom, 10);
  EXPECT_EQ(a.ByTo, -5);
  EXPECT_EQ(a.BySubjects, 7);
  EXPECT_EQ(a.BySize, 12);
  // The 6 skips "... \r\n", the end of the opening line. Only the closing line may follow, so no
  // input line was reported.
  EXPECT_EQ(p.Out.substr(p.Out.find("... \r\n") + 6), "\xC0\xC4 done.\r\n");
}

TEST(StatConfig, NumbersThatDoNotParseAreZero) {
  struct Case {
    const char* Arg;
    int32_t Value;
  };
  const Case cases[] = {{"abc", 0}, {"12x", 0}, {"", 0}, {"$1E", 30}, {"$ff", 255}, {"-30", -30}};
  for (const Case& c : cases) {
    // The first daystostat sets 99, so a result of 0 shows that a bad or absent number overwrites
    // the earlier value instead of leaving it.
    Parsed p(std::string("define a\ndaystostat 99\ndaystostat ") + c.Arg + "\nend\n");
    ASSERT_EQ(p.config->AreaList.Count(), 1);
    EXPECT_EQ(p.config->AreaList.At(0)->DaysToStat, c.Value) << "daystostat " << c.Arg;
  }
}

TEST(StatConfig, PathKinds) {
  struct Case {
    const char* Lines;
    const char* BasePath;
  };
  const Case cases[] = {
      {"path squish c:\\sq\\ru", "Sc:\\sq\\ru"},
      {"path MSG /var/msg", "M/var/msg"},
      {"path jam j:\\a\npath squish s:\\b", "Ss:\\b"},  // a later line replaces
      {"path jam j:\\a\npath hudson c:\\x", "Jj:\\a"},   // other kinds change nothing
      {"path", ""},
      {"path jam\tj:\\a", ""},  // a tab does not separate arguments
  };
  for (const Case& c : cases) {
    Parsed p(std::string("define a\n") + c.Lines + "\nend\n");
    ASSERT_EQ(p.config->AreaList.Count(), 1);
    EXPECT_EQ(p.config->AreaList.At(0)->BasePath, c.BasePath) << c.Lines;
    EXPECT_EQ(p.Out.find("\xC3\xC4"), std::string::npos) << c.Lines;
  }
}

TEST(StatConfig, TabAfterAreafileShiftsTheArguments) {
  // The keyword ends at the tab, but arguments are split at spaces only. Word 1 is then
  // "areafile\tsquish", word 2 the path, and word 3 is empty.
  Parsed p("areafile\tsquish c:\\squish.cfg\n");
  EXPECT_EQ(p.config->AreaFileType, "c:\\squish.cfg");
  EXPECT_EQ(p.config->AreaFilePath, "");
}

TEST(StatConfig, LaterAreafileAndDatafileReplaceEarlierOnes) {
  Parsed p("areafile squish a.cfg\ndatafile a.dat\nAREAFILE FastEcho\ndatafile\n");
  EXPECT_EQ(p.config->AreaFileType, "FastEcho");
  EXPECT_EQ(p.config->AreaFilePath, "");
  EXPECT_EQ(p.config->DataFileName, "");
}

TEST(StatConfig, AreasAreAppendedAtTheirEndAndOnlyOnce) {
  Parsed p(
      "define one\n"
      "end\n"
      "bysize 5\n"  // after end: still changes ONE
      "end\n"       // repeated end: ignored
      "define two\n"
      "define one\n"  // the block before had no end: dropped
      "end\n"
      "define lost\n");  // no end before the end of the file
  ASSERT_EQ(p.config->AreaList.Count(), 2);
  EXPECT_EQ(p.config->AreaList.At(0)->Tag, "ONE");
  // CurrentArea still points at the object after end moved its ownership into the list, so the
  // later bysize reaches the listed area.
  EXPECT_EQ(p.config->AreaList.At(0)->BySize, 5);
  EXPECT_EQ(p.config->AreaList.At(1)->Tag, "ONE");
  // Equal tags are not merged; the lookup gives the earlier of the two.
  EXPECT_EQ(p.config->AreaList.FindByTag("ONE"), p.config->AreaList.At(0));
  EXPECT_EQ(p.config->CurrentArea->Tag, "LOST");
  EXPECT_EQ(p.Out.find("\xC3\xC4"), std::string::npos);
}

TEST(StatConfig, DefineUpperCasesCyrillicTags) {
  // Three distances are covered: A0h to 80h is 20h down, E0h to 90h is 50h down, and F1h to F0h is
  // one down.
  Parsed p("define \xA0\xAF\xE0\xEF\xF1.z\nend\n");
  ASSERT_EQ(p.config->AreaList.Count(), 1);
  EXPECT_EQ(p.config->AreaList.At(0)->Tag, "\x80\x8F\x90\x9F\xF0.Z");
}

TEST(StatConfig, DefineWithoutTagLeavesNoCurrentArea) {
  Parsed p("define a\ndefine\nbytime\nend\n");
  EXPECT_EQ(p.config->AreaList.Count(), 0);
  EXPECT_EQ(p.config->CurrentArea, nullptr);
  // Expected twice in a row: once for the define without a tag, once for bytime, whose message
  // also ends in CR LF. The end line then finds no area.
  const std::string wrong = "\xC3\xC4 Wrong area definition.\r\n";
  EXPECT_NE(p.Out.find(wrong + wrong + "\xC3\xC4 Area not defined.\r\n"), std::string::npos)
      << p.Out;
}

TEST(StatConfig, MissingFileIsReportedOnceAndParseFails) {
  e2e::TempDir dir;
  const std::string name = dir.PathOf("absent.cfg");
  ConsoleCapture capture;
  StatConfig config(name);
  EXPECT_FALSE(config.Parse());
  // Comparing the whole text shows that the constructor printed everything, closing line included,
  // and Parse added nothing.
  EXPECT_EQ(capture.Text(), "Loading configuration from \"" + name +
                                "\"... \r\n"
                                "\xC3\xC4 Unable to open configuration file.\r\n"
                                "\xC0\xC4 done.\r\n");
  EXPECT_EQ(config.AreaList.Count(), 0);
}

}  // namespace
