// One writer whose name reaches the area in several character sets and letter
// cases, with and without kludges, beside damaged names: counted by bytes as
// always, or decoded and merged, and reported in code page 866 or UTF-8; the
// reports are compared byte for byte with expected files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats/area_report.h"
#include "support/clock.h"
#include "support/console.h"
#include "support/streams.h"
#include "tests/support/e2e.h"
#include "tests/support/expected_file.h"
#include "tests/support/squish_fixture.h"

namespace {

// "Сергей Ёлкин" in the sets the nets use, and a subject in them.
const std::string kCp866 = "\x91\xA5\xE0\xA3\xA5\xA9 \xF0\xAB\xAA\xA8\xAD";
const std::string kCp866Upper = "\x91\x85\x90\x83\x85\x89 \xF0\x8B\x8A\x88\x8D";
const std::string kKoi8 = "\xF3\xC5\xD2\xC7\xC5\xCA \xB3\xCC\xCB\xC9\xCE";
const std::string kCp1251Upper = "\xD1\xC5\xD0\xC3\xC5\xC9 \xA8\xCB\xCA\xC8\xCD";
const std::string kUtf8 = "Сергей Ёлкин";
const std::string kUtf8Lower = "сергей ёлкин";
const std::string kSubjCp866 = "\x8F\xE0\xA8\xA2\xA5\xE2";  // Привет
const std::string kSubjKoi8Upper = "\xF0\xF2\xE9\xF7\xE5\xF4";  // ПРИВЕТ

struct Message {
  std::string From, To, Subj, Ctrl;
};

std::vector<sqfix::Msg> Messages() {
  // A UTF-8 name longer than the 36-byte field: the field cuts its last letter in two.
  std::string cut = "Олександр Костянтинович";
  cut.resize(36);
  const std::vector<Message> m = {
      {kCp866, "All", kSubjCp866, ""},                                   // code page 866, no kludge
      {kCp866Upper, "ALL", kSubjCp866, "\x01" "CHRS: CP866 2"},
      {kUtf8, "All", "Привет", "\x01" "CHRS: UTF-8 4"},
      {kUtf8Lower, "all", "привет", ""},                                 // UTF-8 without a kludge
      {kKoi8, "All", kSubjKoi8Upper, "\x01" "CHRS: KOI8-R 2"},
      {kCp1251Upper, "All", "\xCF\xF0\xE8\xE2\xE5\xF2", "\x01" "CODEPAGE: 1251"},
      {kCp866, "Sysop", kSubjCp866, "\x01" "CHRS: +7_FIDO 2"},
      {"Іван Ґудзь", "Sysop", "Ґанок", "\x01" "CHRS: UTF-8 4"},           // beyond code page 866
      {cut, "All", "Cut", ""},
      {"\x82\xA0\xE1\xEF", "All", "Unknown", "\x01" "CHRS: MARTIAN 2"},  // Вася in code page 866
      {"\x82\xA0\xE1\xEF", "All", "Empty", "\x01" "CHRS:"},
      {"J\x81rgen", "All", "IBMPC", "\x01" "CHRS: IBMPC 2"},             // Jürgen in code page 437
  };
  std::vector<sqfix::Msg> out;
  int32_t uid = 0;
  for (const Message& x : m) {
    sqfix::Msg s;
    s.Uid = ++uid;
    s.From = x.From;
    s.To = x.To;
    s.Subj = x.Subj;
    s.Ctrl = x.Ctrl.empty() ? std::string() : x.Ctrl + '\0';
    s.Written = sqfix::Stamp(2024, 2, 10 + uid, 9 + uid, 0, 0);
    s.Arrived = sqfix::Stamp(2024, 2, 10 + uid, 12 + uid, 0, 0);
    s.Text = "Hello\r> quoted\r--- \r";
    out.push_back(s);
  }
  return out;
}

class CharsetReport : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterStreamFactories();
    SetFixedClock(platform::LocalTime{2024, 3, 1, 18, 0, 0, 0});
    sqfix::WriteBase(dir.PathOf("area"), sqfix::Build(Messages()));
  }
  void TearDown() override { SetFixedClock(std::nullopt); }

  AreaDef Area() {
    AreaDef a("RU.CHARSET");
    a.BasePath = "S" + dir.PathOf("area");
    a.OutFile = dir.PathOf("report.txt");
    a.DaysToStat = -1;
    a.ByFrom = a.ByTo = a.BySize = a.BySubjects = 20;
    return a;
  }
  std::string Report(AreaDef& a) {
    ConsoleCapture con;
    DataList data;
    ReportArea(a, data);
    EXPECT_EQ(con.Text(), "done.\r\n");
    return dir.Read("report.txt");
  }

  e2e::TempDir dir;
};

TEST_F(CharsetReport, BytesWithoutTheNewKeywords) {
  AreaDef a = Area();
  expected::ExpectMatches("stats/charset-bytes.report", Report(a));
}

TEST_F(CharsetReport, DecodedAndLetterCaseIgnored) {
  for (const ReportCharset set : {ReportCharset::Cp866, ReportCharset::Utf8}) {
    AreaDef a = Area();  // anew: a scan leaves its results in the area
    a.Decode = true;
    a.IgnoreCase = true;
    a.ReportCharset = set;
    expected::ExpectMatches(set == ReportCharset::Utf8 ? "stats/charset-decoded-utf8.report"
                                                       : "stats/charset-decoded-cp866.report",
                            Report(a));
  }
}

TEST_F(CharsetReport, DecodedWithLetterCaseCountingAndIbmpcAsCp866) {
  AreaDef a = Area();
  a.Decode = true;
  a.ChrsMap = {{"IBMPC", "CP866"}};
  a.ReportCharset = ReportCharset::Utf8;
  const std::string r = Report(a);
  // The first row of the writers that shows Name, and its count.
  const auto count = [&r](const std::string& Name) {
    const size_t at = r.find("Toplist of writers");
    size_t n = r.find(" " + Name + " ", at);
    if (at == std::string::npos || n == std::string::npos) return -1L;
    n += Name.size() + 1;
    while (r[n] == ' ') ++n;
    return std::stol(r.substr(n));
  };
  // The sets merge, the letter cases do not.
  EXPECT_EQ(count("Сергей Ёлкин"), 4) << r;
  EXPECT_EQ(count("СЕРГЕЙ ЁЛКИН"), 2) << r;
  EXPECT_EQ(count("сергей ёлкин"), 1) << r;
  EXPECT_EQ(count("JБrgen"), 1) << r;  // 81h read as code page 866
}

}  // namespace
