/*
 * Feeds small configuration texts to StatConfig and checks three results: the fields it fills, the
 * areas it appends and the exact console output. Most tests go through Parsed, which writes the
 * text to a temporary file, parses it under a console capture and keeps the config alive for the
 * checks. Many texts set a value first and then give the line under test, so that a value kept,
 * replaced or zeroed can be told apart. The first group covers the older keywords, which turn bad
 * numbers into 0 without a message. The StatConfigNew group covers the newer ones, where a bad
 * value is mostly reported and the earlier setting stays.
 */
#include "config/stat_config.h"

#include <gtest/gtest.h>

#include "support/console.h"
#include "support/dates.h"
#include "support/helpers.h"
#include "tests/support/e2e.h"

namespace {

// Parses `text` as a configuration file; the console output is kept in Out.
struct Parsed {
  explicit Parsed(std::string_view text, const ConfigDefaults& builtin = {}) {
    dir.Write("n.cfg", text);
    // Has to exist before StatConfig is built, because the constructor already prints the opening
    // line. The text is copied to Out while the capture is still alive.
    ConsoleCapture capture;
    config = std::make_unique<StatConfig>(dir.PathOf("n.cfg"), builtin);
    result = config->Parse();
    Out = capture.Text();
  }
  e2e::TempDir dir;
  // A pointer because StatConfig opens its file in the constructor, so it can be built only after
  // the text has been written; it cannot be copied in later either.
  std::unique_ptr<StatConfig> config;
  bool result = false;
  std::string Out;
  // The console lines between the opening and the closing line.
  std::string Messages() const {
    // The marker is 6 characters long: three dots, a blank, CR and LF. Cutting the 10 characters
    // of the closing line as well leaves an empty string when the parser had nothing to report.
    const size_t start = Out.find("... \r\n") + 6;
    return Out.substr(start, Out.size() - start - std::string_view("\xC0\xC4 done.\r\n").size());
  }
  // The reference points into the list owned by config, so it must not outlive this Parsed.
  // Reading a field of a temporary within one expression, as WaitLockDefaultIsTheCallers does, is
  // still in time.
  const AreaDef& Area(int i = 0) const { return *config->AreaList.At(i); }
};

std::string BadValue(std::string_view word, int line) {
  // The blank after \xC4 also ends the hex escape; a B directly behind it would be read as one
  // more hex digit.
  return "\xC3\xC4 Bad value for keyword \"" + std::string(word) + "\" at line: " +
         std::to_string(line) + ".\r\n";
}

// Lets the range cases of PeriodForms be written as calendar dates instead of bare day numbers.
int32_t Julian(uint16_t y, uint16_t m, uint16_t d) {
  DateTimeRec r;
  r.Year = y;
  r.Month = m;
  r.Day = d;
  return DateToJulian(r);
}

// Keywords and the path kind are matched without regard to case, extra blanks between words are
// skipped, and a fourth word on the areafile line is ignored.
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
  // The base path carries its kind as a leading letter: "Jam" and "c:\base\rufido" are joined to
  // "Jc:\base\rufido".
  EXPECT_EQ(a.BasePath, "Jc:\\base\\rufido");
  EXPECT_EQ(a.OutFile, "rufido.txt");
  EXPECT_TRUE(a.UseDataFile);
  EXPECT_TRUE(a.ByDays);
  EXPECT_TRUE(a.ByTime);
  // A leading $ marks a hexadecimal number: $1E is 1 * 16 + 14 = 30.
  EXPECT_EQ(a.DaysToStat, 30);
  EXPECT_EQ(a.ByFrom, 10);
  EXPECT_EQ(a.ByTo, -5);
  EXPECT_EQ(a.BySubjects, 7);
  EXPECT_EQ(a.BySize, 12);
  EXPECT_EQ(p.Out.substr(p.Out.find("... \r\n") + 6), "\xC0\xC4 done.\r\n");
}

// The first daystostat line sets 99, so a result of 0 proves that the unreadable number overwrote
// the value and was not skipped. The newer keywords do the opposite and keep the old value.
TEST(StatConfig, NumbersThatDoNotParseAreZero) {
  struct Case {
    const char* Arg;
    int32_t Value;
  };
  const Case cases[] = {{"abc", 0}, {"12x", 0}, {"", 0}, {"$1E", 30}, {"$ff", 255}, {"-30", -30}};
  for (const Case& c : cases) {
    Parsed p(std::string("define a\ndaystostat 99\ndaystostat ") + c.Arg + "\nend\n");
    ASSERT_EQ(p.config->AreaList.Count(), 1);
    EXPECT_EQ(p.config->AreaList.At(0)->DaysToStat, c.Value) << "daystostat " << c.Arg;
  }
}

// Only squish, msg and jam change the path here. Any other kind leaves the earlier path as it was,
// or empty if there was none.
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
    // An unsupported or missing kind is passed over in silence; no line starting with the report
    // mark may appear.
    EXPECT_EQ(p.Out.find("\xC3\xC4"), std::string::npos) << c.Lines;
  }
}

// The tab ends the keyword, so the line is recognised, but arguments are split at blanks alone.
// "areafile\tsquish" therefore counts as the first word, and the path moves up into the place of
// the type.
TEST(StatConfig, TabAfterAreafileShiftsTheArguments) {
  Parsed p("areafile\tsquish c:\\squish.cfg\n");
  EXPECT_EQ(p.config->AreaFileType, "c:\\squish.cfg");
  EXPECT_EQ(p.config->AreaFilePath, "");
}

// A repeated line replaces the whole setting, so words it lacks become empty: the second areafile
// line clears the path a.cfg, and a bare datafile clears the name.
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
  EXPECT_EQ(p.config->AreaList.At(0)->BySize, 5);
  // Tags need not be unique in the list. This second ONE comes from the last finished block, and
  // FindByTag returns the earlier of the two.
  EXPECT_EQ(p.config->AreaList.At(1)->Tag, "ONE");
  EXPECT_EQ(p.config->AreaList.FindByTag("ONE"), p.config->AreaList.At(0));
  // The unfinished LOST block is not in the list but is still the current area, so CurrentArea
  // need not point to a list element.
  EXPECT_EQ(p.config->CurrentArea->Tag, "LOST");
  EXPECT_EQ(p.Out.find("\xC3\xC4"), std::string::npos);
}

// In code page 866 lower case letters lie at different distances from their capitals, so one fixed
// offset is not enough: A0 becomes 80, E0 becomes 90 and F1 becomes F0. The ASCII z is raised too.
TEST(StatConfig, DefineUpperCasesCyrillicTags) {
  Parsed p("define \xA0\xAF\xE0\xEF\xF1.z\nend\n");
  ASSERT_EQ(p.config->AreaList.Count(), 1);
  EXPECT_EQ(p.config->AreaList.At(0)->Tag, "\x80\x8F\x90\x9F\xF0.Z");
}

// The bare define drops the unfinished area A and leaves no current area. It gives the first
// "Wrong area definition", bytime the second, and end has its own message, "Area not defined".
TEST(StatConfig, DefineWithoutTagLeavesNoCurrentArea) {
  Parsed p("define a\ndefine\nbytime\nend\n");
  EXPECT_EQ(p.config->AreaList.Count(), 0);
  EXPECT_EQ(p.config->CurrentArea, nullptr);
  const std::string wrong = "\xC3\xC4 Wrong area definition.\r\n";
  EXPECT_NE(p.Out.find(wrong + wrong + "\xC3\xC4 Area not defined.\r\n"), std::string::npos)
      << p.Out;
}

// Builds StatConfig directly, because Parsed would create the file. The text is compared after
// Parse, so it also shows that the constructor printed the closing line itself and that Parse
// added nothing.
TEST(StatConfig, MissingFileIsReportedOnceAndParseFails) {
  e2e::TempDir dir;
  const std::string name = dir.PathOf("absent.cfg");
  ConsoleCapture capture;
  StatConfig config(name);
  EXPECT_FALSE(config.Parse());
  EXPECT_EQ(capture.Text(), "Loading configuration from \"" + name +
                                "\"... \r\n"
                                "\xC3\xC4 Unable to open configuration file.\r\n"
                                "\xC0\xC4 done.\r\n");
  EXPECT_EQ(config.AreaList.Count(), 0);
}

// ---- The newer keywords ----

TEST(StatConfigNew, WithoutNewKeywordsEverythingKeepsItsDefault) {
  Parsed p("define a\nbyfrom 3\nend\n");
  ASSERT_EQ(p.config->AreaList.Count(), 1);
  const AreaDef& a = p.Area();
  EXPECT_TRUE(a.PostTags.empty());
  // The default subject is made from the tag after it was raised to upper case, hence "A" for
  // "define a".
  EXPECT_EQ(a.Post, (PostHeader{"Norvel", "All", "Statistics of A"}));
  EXPECT_EQ(a.Period, PeriodForm{});
  EXPECT_FALSE(a.ByArrived);
  EXPECT_TRUE(a.Excludes.empty());
  EXPECT_FALSE(a.CountOwn);
  EXPECT_EQ(a.ByQuoters, 0);
  EXPECT_EQ(a.ByQuotersMin, 3);
  EXPECT_EQ(a.ByPrograms + a.BySystems + a.ByPairs + a.ByTotal, 0);
  EXPECT_FALSE(a.ByWeekday);
  EXPECT_FALSE(a.Decode);
  EXPECT_EQ(a.Charset, "CP866");
  EXPECT_TRUE(a.ChrsMap.empty());
  EXPECT_FALSE(a.IgnoreCase);
  EXPECT_EQ(a.ReportCharset, ReportCharset::Cp866);
  // The joined string is empty only if both names are; the summary fields below are checked the
  // same way.
  EXPECT_EQ(a.HtmlFile + a.JsonFile, "");
  EXPECT_EQ(a.WaitLock, 0);
  const StatConfig& c = *p.config;
  EXPECT_FALSE(c.HasAddress);
  EXPECT_EQ(c.PostDir, "");
  EXPECT_EQ(c.Origin, "Norvel echo statistics");
  EXPECT_EQ(c.PostSize, 12288);
  EXPECT_EQ(c.SummaryFile + c.SummaryHtml + c.SummaryJson + c.PostSummary, "");
  EXPECT_EQ(c.SummaryPost, (PostHeader{"Norvel", "All", "Statistics summary"}));
  EXPECT_EQ(p.Messages(), "");
}

TEST(StatConfigNew, GlobalLines) {
  Parsed p(
      "Address 2:5020/1042.7\n"
      "postdir /var/spool/ftn/local\n"
      "origin\t Moscow,  Russia \t\n"  // tab and blanks after the keyword; inner blanks kept
      "postsize $3000\n"
      "summary sum.txt\n"
      "postsummary ru.stat\n"
      "summaryhtml sum.html\n"
      "summaryjson sum.json\n"
      "postfrom Echo  Robot\n"  // before the first define: the summary's post
      "postto Sysops\n"
      "postsubject Our echoes\n"
      "define a\n"
      "end\n"
      "address 2:5020/1042\n");  // global lines may stand anywhere; the later wins
  const StatConfig& c = *p.config;
  EXPECT_EQ(p.Messages(), "");
  EXPECT_TRUE(c.HasAddress);
  // The later address has no point, so the point becomes 0; the 7 of the first address must not
  // survive.
  EXPECT_EQ(AddrToStr4D(c.Address), "2:5020/1042.0");
  EXPECT_EQ(c.PostDir, "/var/spool/ftn/local");
  EXPECT_EQ(c.Origin, "Moscow,  Russia");
  // $3000 is 3 * 4096 = 12288, inside the accepted range 2048..65535.
  EXPECT_EQ(c.PostSize, 12288);
  EXPECT_EQ(c.SummaryFile, "sum.txt");
  EXPECT_EQ(c.PostSummary, "RU.STAT");
  EXPECT_EQ(c.SummaryHtml, "sum.html");
  EXPECT_EQ(c.SummaryJson, "sum.json");
  EXPECT_EQ(c.SummaryPost, (PostHeader{"Echo  Robot", "Sysops", "Our echoes"}));
  // Post lines before the first define belong to the summary alone. Unlike period or charset they
  // do not become defaults, so area A keeps its built-in header.
  EXPECT_EQ(p.Area().Post, (PostHeader{"Norvel", "All", "Statistics of A"}));
}

// Each case first sets 9:9/9, so a rejected address shows up as the old one still in place. The
// zone must be 1..32767, the net may be 0 but not negative, and a domain, a second address or a
// dot without a point number is refused.
TEST(StatConfigNew, AddressForms) {
  struct Case {
    const char* Arg;
    const char* Addr;  // nullptr: a bad value
  };
  const Case cases[] = {
      {"2:5020/1042", "2:5020/1042.0"}, {"1:2/3.4", "1:2/3.4"}, {"2:5020/1042.0", "2:5020/1042.0"},
      {"32767:0/0", "32767:0/0.0"},     {"", nullptr},           {"5020/1042", nullptr},
      {"0:5020/1", nullptr},            {"2:5020", nullptr},     {"2:5020/1.", nullptr},
      {"2:5020/x", nullptr},            {"2:-1/3", nullptr},     {"2:32768/1", nullptr},
      {"2:5020/1@fidonet", nullptr},    {"2:5020/1 2:5020/2", nullptr},
      {"2/5020:1", nullptr},
  };
  for (const Case& c : cases) {
    Parsed p(std::string("address 9:9/9\naddress ") + c.Arg + "\n");
    EXPECT_TRUE(p.config->HasAddress);
    EXPECT_EQ(AddrToStr4D(p.config->Address), c.Addr ? c.Addr : "9:9/9.0") << c.Arg;
    EXPECT_EQ(p.Messages(), c.Addr ? "" : BadValue("address", 2)) << c.Arg;
  }
  // With no good address before it, a bad line must leave HasAddress false.
  Parsed none("address nonsense\n");
  EXPECT_FALSE(none.config->HasAddress);
}

// One line inside a block (line 2), and what it leaves in the area or prints.
TEST(StatConfigNew, BadValuesAreReportedAndChangeNothing) {
  // Several values sit just past a limit: 2047 and 65536 enclose the valid post sizes, 2023-02-29
  // does not exist, and 2024-03-01 to 2024-02-29 runs backwards. "period days" refuses $1E
  // although daystostat takes it, and reportcharset refuses koi8-r although charset accepts it.
  const char* lines[] = {
      "postsize 2047",          "postsize 65536",        "postsize -5",
      "postsize big",           "postsize",              "postdir",
      "origin",                 "summary",               "postsummary",
      "summaryhtml",            "summaryjson",           "postfrom",
      "postto   ",              "postsubject",           "period",
      "period days",            "period days x",         "period days $1E",         "period fortnight",
      "period week 2",          "period 2024-03-01 2024-02-29",
      "period 2023-02-29 2023-03-01", "period 2024-1-01 2024-01-31",
      "period 2024-01-01",      "period 2024-01-01 2024-01-31 x",
      "bydate",                 "bydate received",       "exclude",
      "exclude from",           "exclude sender Bot",    "countown maybe",
      "decode",                 "ignorecase 1",          "charset",
      "chrsmap IBMPC",          "reportcharset koi8-r",  "reportcharset",
      "charset martian",        "chrsmap IBMPC martian",
      "waitlock -1",            "waitlock soon",         "waitlock",
      "html",                   "json",
  };
  // An area with no options at all, used as the yardstick: after a bad line the area must equal it
  // in the fields compared below.
  Parsed base("define a\nend\n");
  for (const char* line : lines) {
    Parsed p(std::string("define a\n") + line + "\nend\n");
    EXPECT_EQ(p.Messages(), BadValue(ExtractWord(1, line, " "), 2)) << line;
    ASSERT_EQ(p.config->AreaList.Count(), 1) << line;
    const AreaDef& a = p.Area();
    const AreaDef& b = base.Area();
    EXPECT_TRUE(a.Period == b.Period && a.DaysToStat == b.DaysToStat && a.Post == b.Post &&
                a.ByArrived == b.ByArrived && a.Excludes == b.Excludes && a.CountOwn == b.CountOwn &&
                a.Decode == b.Decode && a.IgnoreCase == b.IgnoreCase && a.Charset == b.Charset &&
                a.ChrsMap == b.ChrsMap && a.ReportCharset == b.ReportCharset &&
                a.WaitLock == b.WaitLock && a.HtmlFile == b.HtmlFile && a.JsonFile == b.JsonFile)
        << line;
    // These settings live in StatConfig and not in the area, so the comparison with base cannot
    // cover them.
    EXPECT_EQ(p.config->PostSize, 12288) << line;
    EXPECT_EQ(p.config->PostDir + p.config->SummaryFile + p.config->PostSummary, "") << line;
    EXPECT_EQ(p.config->Origin, "Norvel echo statistics") << line;
  }
}

// DaysToStat starts at 5 in each case. Only the "days N" form changes it, so that both ways of
// giving a window in days agree; the named periods and date ranges leave it alone. Unlike the
// older keywords, period also accepts a tab between its words.
TEST(StatConfigNew, PeriodForms) {
  using F = PeriodKind;
  struct Case {
    const char* Value;
    PeriodForm Period;
    int32_t DaysToStat;
  };
  const Case cases[] = {
      {"today", {F::Today, 0, 0, 0}, 5},
      {"Yesterday", {F::Yesterday, 0, 0, 0}, 5},
      {"WEEK", {F::Week, 0, 0, 0}, 5},
      {"lastweek", {F::LastWeek, 0, 0, 0}, 5},
      {"month", {F::Month, 0, 0, 0}, 5},
      {"lastmonth", {F::LastMonth, 0, 0, 0}, 5},
      {"year", {F::Year, 0, 0, 0}, 5},
      {"lastyear  ", {F::LastYear, 0, 0, 0}, 5},
      {"days 30", {F::Days, 30, 0, 0}, 30},  // the window of daystostat
      {"days -1", {F::Days, -1, 0, 0}, -1},
      {"days\t0", {F::Days, 0, 0, 0}, 0},
      {"2024-02-01 2024-02-29", {F::Range, 0, Julian(2024, 2, 1), Julian(2024, 2, 29)}, 5},
      {"2023-12-31  2023-12-31", {F::Range, 0, Julian(2023, 12, 31), Julian(2023, 12, 31)}, 5},
  };
  for (const Case& c : cases) {
    Parsed p(std::string("define a\ndaystostat 5\nperiod ") + c.Value + "\nend\n");
    EXPECT_EQ(p.Messages(), "") << c.Value;
    EXPECT_EQ(p.Area().Period, c.Period) << c.Value;
    EXPECT_EQ(p.Area().DaysToStat, c.DaysToStat) << c.Value;
  }
}

// daystostat 7 sets the period to Days 7 as well, which is how it overrides an earlier lastmonth.
// In the other order lastmonth takes over the period while DaysToStat stays 7, and the bad third
// line disturbs neither.
TEST(StatConfigNew, LaterOfPeriodAndDaystostatWinsAndBadFormKeepsTheWindow) {
  Parsed later("define a\nperiod lastmonth\ndaystostat 7\nend\n");
  EXPECT_EQ(later.Area().Period, (PeriodForm{PeriodKind::Days, 7}));
  EXPECT_EQ(later.Area().DaysToStat, 7);
  Parsed earlier("define a\ndaystostat 7\nperiod lastmonth\nperiod nonsense\nend\n");
  EXPECT_EQ(earlier.Area().Period.Kind, PeriodKind::LastMonth);
  EXPECT_EQ(earlier.Area().DaysToStat, 7);
  EXPECT_EQ(earlier.Messages(), BadValue("period", 4));
}

// A new area starts as a copy of the defaults, and its own lines then replace single fields. The
// default lines must come before the first define, since later lines go to the current area.
TEST(StatConfigNew, LinesBeforeTheFirstDefineAreDefaults) {
  Parsed p(
      "period lastmonth\n"
      "bydate arrived\n"
      "exclude from Areafix\n"
      "exclude pid Robot\n"
      "countown yes\n"
      "decode yes\n"
      "charset CP1251\n"
      "chrsmap IBMPC CP866\n"
      "ignorecase yes\n"
      "reportcharset UTF-8\n"
      "waitlock 10\n"
      "define plain\n"
      "end\n"
      "define own\n"
      "daystostat 3\n"  // its own window: the default period does not apply
      "bydate written\n"
      "exclude subject Rules of the echo\n"  // its own exclusions replace the defaults
      "exclude to Moderator\n"
      "countown no\n"
      "decode no\n"
      "charset koi8-r\n"
      "chrsmap +7_FIDO CP866\n"
      "ignorecase no\n"
      "reportcharset cp866\n"
      "waitlock 0\n"
      "end\n"
      "waitlock 99\n"  // after end: still the last area's, not a default
      "define late\n"
      "end\n");
  EXPECT_EQ(p.Messages(), "");
  ASSERT_EQ(p.config->AreaList.Count(), 3);
  using E = ExcludeField;
  const AreaDef& plain = p.Area(0);
  EXPECT_EQ(plain.Period.Kind, PeriodKind::LastMonth);
  EXPECT_TRUE(plain.ByArrived);
  EXPECT_EQ(plain.Excludes, (std::vector<ExcludeRule>{{E::From, "Areafix"}, {E::Pid, "Robot"}}));
  EXPECT_TRUE(plain.CountOwn && plain.Decode && plain.IgnoreCase);
  EXPECT_EQ(plain.Charset, "CP1251");
  EXPECT_EQ(plain.ChrsMap, (std::vector<ChrsMapping>{{"IBMPC", "CP866"}}));
  EXPECT_EQ(plain.ReportCharset, ReportCharset::Utf8);
  EXPECT_EQ(plain.WaitLock, 10);
  const AreaDef& own = p.Area(1);
  EXPECT_EQ(own.Period, (PeriodForm{PeriodKind::Days, 3}));
  EXPECT_EQ(own.DaysToStat, 3);
  EXPECT_FALSE(own.ByArrived);
  // The first exclude line of a block discards the inherited rules and the second adds to the new
  // list, so neither Areafix nor Robot remains. The chrsmap lines work the same way.
  EXPECT_EQ(own.Excludes,
            (std::vector<ExcludeRule>{{E::Subject, "Rules of the echo"}, {E::To, "Moderator"}}));
  EXPECT_FALSE(own.CountOwn || own.Decode || own.IgnoreCase);
  EXPECT_EQ(own.Charset, "koi8-r");
  EXPECT_EQ(own.ChrsMap, (std::vector<ChrsMapping>{{"+7_FIDO", "CP866"}}));
  EXPECT_EQ(own.ReportCharset, ReportCharset::Cp866);
  // The block set 0, but the line after its end still reached this area and made it 99.
  EXPECT_EQ(own.WaitLock, 99);
  // The area defined last takes 10 from the defaults and not 99 from the area before it.
  EXPECT_EQ(p.Area(2).WaitLock, 10);
  EXPECT_EQ(p.config->AreaDefaults().WaitLock, 10);
}

// The value comes from the caller, then from a line before the first define, then from the area's
// own line, the last one given winning. $10 is 16, and the refused -3 leaves the caller's 30.
TEST(StatConfigNew, WaitLockDefaultIsTheCallers) {
  const ConfigDefaults native{30};
  EXPECT_EQ(Parsed("define a\nend\n", native).Area().WaitLock, 30);
  EXPECT_EQ(Parsed("waitlock 5\ndefine a\nend\n", native).Area().WaitLock, 5);
  EXPECT_EQ(Parsed("define a\nwaitlock $10\nend\n", native).Area().WaitLock, 16);
  EXPECT_EQ(Parsed("define a\nwaitlock -3\nend\n", native).Area().WaitLock, 30);
}

// A bare post means the area's own echo, so the later "post ru.fido" is a duplicate and is
// dropped, as is RU.STAT in another case.
TEST(StatConfigNew, PostLines) {
  Parsed p(
      "define ru.fido\n"
      "post\n"
      "post ru.stat\n"
      "post RU.STAT\n"  // once per echo
      "post ru.fido\n"
      "postfrom  Statistics robot of a very long name indeed\n"
      "postto All  readers\n"
      "postsubject " + std::string(80, 's') + "\n"
      "end\n"
      "define " + std::string(70, 't') + "\n"
      "end\n");
  EXPECT_EQ(p.Messages(), "");
  const AreaDef& a = p.Area();
  EXPECT_EQ(a.PostTags, (std::vector<std::string>{"RU.FIDO", "RU.STAT"}));
  // Names are cut to 35 characters; inner blanks are kept, as the next check shows.
  EXPECT_EQ(a.Post.From, "Statistics robot of a very long nam");
  EXPECT_EQ(a.Post.To, "All  readers");
  EXPECT_EQ(a.Post.Subject, std::string(71, 's'));
  // The generated subject obeys the same limit of 71 characters as a written one: "Statistics of "
  // takes 14, which leaves 57 of the 70 letters of the tag.
  EXPECT_EQ(p.Area(1).Post.Subject, ("Statistics of " + std::string(57, 'T')));
}

// The counts follow the older number rules: $A is 10, and "bytotal x" gives 0 without a message.
// The optional second number of byquoters is the minimum, which stays 3 when left out.
TEST(StatConfigNew, SectionsAndWebFiles) {
  Parsed p(
      "define a\n"
      "byquoters 10\n"
      "byprograms 5\n"
      "bysystems $A\n"
      "bypairs 7\n"
      "bytotal x\n"  // numbers follow the rules of byfrom
      "byweekday\n"
      "html a.html\n"
      "json a.json\n"
      "end\n"
      "define b\n"
      "byquoters 4 10\n"
      "end\n");
  EXPECT_EQ(p.Messages(), "");
  const AreaDef& a = p.Area();
  EXPECT_EQ(a.ByQuoters, 10);
  EXPECT_EQ(a.ByQuotersMin, 3);
  EXPECT_EQ(a.ByPrograms, 5);
  EXPECT_EQ(a.BySystems, 10);
  EXPECT_EQ(a.ByPairs, 7);
  EXPECT_EQ(a.ByTotal, 0);
  EXPECT_TRUE(a.ByWeekday);
  EXPECT_EQ(a.HtmlFile, "a.html");
  EXPECT_EQ(a.JsonFile, "a.json");
  EXPECT_EQ(p.Area(1).ByQuoters, 4);
  EXPECT_EQ(p.Area(1).ByQuotersMin, 10);
}

TEST(StatConfigNew, BlockLinesOutsideABlockAreWrongAreaDefinitions) {
  const std::string wrong = "\xC3\xC4 Wrong area definition.\r\n";
  // Block-only keywords before the first define; defaults after a define without a tag.
  Parsed p("post\nbyweekday\nhtml x\nbyquoters 3\ndefine\nperiod today\npostfrom Me\n");
  // One report for each of the seven lines. The bare define counts as a define, so period and
  // postfrom after it can no longer set defaults or the summary header, and there is no area to
  // take them.
  EXPECT_EQ(p.Messages(), wrong + wrong + wrong + wrong + wrong + wrong + wrong);
  EXPECT_EQ(p.config->AreaDefaults().Period, PeriodForm{});
  EXPECT_EQ(p.config->SummaryPost.From, "Norvel");
  // Look-alikes stay unknown keywords, as written.
  Parsed q("Periods today\n");
  // The whole word must match a keyword, and the report repeats it in the case in which it was
  // written.
  EXPECT_EQ(q.Messages(), "\xC3\xC4 Unknown keyword \"Periods\" at line: 1.\r\n");
}

}  // namespace

namespace {

// An explicit countown decides first: yes keeps own posts in, no leaves them out. Without it, a
// valid period, bydate or exclude line leaves them out, even "bydate written", which only repeats
// the default. So does posting anywhere in the configuration: a post line in area B or a
// postsummary line affects A too.
TEST(StatConfigNew, OwnPostsLeftOutOnceCountingRulesOrPostingAreGiven) {
  struct Case {
    const char* text;
    bool out;  // OwnPostsOut of the area A
  };
  const Case cases[] = {
      {"define a\nbyfrom 3\nend\n", false},  // no new keyword: every message counts, as before
      {"define a\nperiod lastmonth\nend\n", true},
      {"define a\nbydate written\nend\n", true},
      {"define a\nexclude from Robot\nend\n", true},
      {"define a\ncountown no\nend\n", true},
      {"define a\ncountown yes\nexclude from Robot\nend\n", false},
      {"period month\ndefine a\nend\n", true},  // a default applies too
      {"countown yes\ndefine a\nperiod month\nend\n", false},
      {"define a\nperiod nonsense\nend\n", false},  // a bad line changes nothing
      {"define b\npost\nend\ndefine a\nend\n", true},  // this configuration posts
      {"postsummary RU.STAT\ndefine a\nend\n", true},
      {"postsummary RU.STAT\ndefine a\ncountown yes\nend\n", false},
  };
  for (const Case& c : cases) {
    Parsed p(c.text);
    // Looked up by tag because A is the second area in the case where B posts.
    const AreaDef* a = p.config->AreaList.FindByTag("A");
    ASSERT_NE(a, nullptr) << c.text;
    EXPECT_EQ(a->OwnPostsOut, c.out) << c.text;
  }
}

}  // namespace
