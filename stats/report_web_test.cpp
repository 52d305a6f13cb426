// The web page and the JSON file of an area and of the summary, from models made
// by hand: the JSON read back holds the model's figures, names from messages stay
// text on the page, names reach both in UTF-8 by the area's character set.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "stats/html_page.h"
#include "stats/report_html.h"
#include "stats/report_json.h"
#include "stats/report_model.h"
#include "stats/summary_html.h"
#include "stats/summary_json.h"

namespace {

using Json = nlohmann::ordered_json;  // keeps the order of the sections

// A small area, every figure worked out by hand: 7 messages from 3 writers over
// 1 to 3 March 2024, the first three lists at 2 rows, one subject, both charts.
struct SmallArea {
  // The tag is given in lower case; the tests look for RU.SMALL in the page and in the JSON file.
  SmallArea() : Area("ru.small") {
    // A limit of 2 against 3 writers makes the cut visible: the rows stop at 2 while the number of
    // entries stays 3.
    Area.ByFrom = Area.ByTo = Area.BySize = 2;
    Area.BySubjects = 5;
    Area.ByDays = Area.ByTime = Area.ByWeekday = true;
    Area.ByQuoters = Area.ByPrograms = 2;
    Area.Decode = true;
    Area.MsgCount = 7;
    Area.DaysToStat = 3;
    Area.PerDay = 2;  // 7 / 3, rounded
    Area.AvgDelivery = 5;
    // The counts of each list add up to MsgCount: 4 + 2 + 1 writers here, 2 + 5 in the hours, 3 +
    // 4 in the days and weekdays. Change one and the others have to follow, as do the figures in
    // the tests.
    FindOrAddName(Stats.Writers, "Иван Петров").Count = 4;
    FindOrAddName(Stats.Writers, "Mary Jones").Count = 2;
    FindOrAddName(Stats.Writers, "Alex").Count = 1;
    FindOrAddName(Stats.Recipients, "All").Count = 7;
    FindOrAddName(Stats.Subjects, "Привет").Count = 7;
    const struct {
      const char* Name;
      int32_t Size, Lines, Quoted;
    } sizes[] = {{"Иван Петров", 4000, 80, 10}, {"Mary Jones", 900, 16, 1}, {"Alex", 100, 0, 0}};
    for (const auto& s : sizes) {
      // The entry comes back by reference and is filled in place. Alex has no lines at all, but
      // the limit of 2 keeps him off the list.
      SizeStat& e = FindOrAddSize(Stats.Sizes, s.Name);
      e.Size = s.Size;
      e.Lines = s.Lines;
      e.Quoted = s.Quoted;
    }
    DateTimeRec d;
    d.Month = 3;
    d.Year = 2024;
    for (const auto& [day, count] : {std::pair{1, 3}, std::pair{3, 4}}) {
      // Only the day changes from turn to turn; month and year stay as set above. 2 March gets no
      // entry, so the chart of days has a gap to show.
      d.Day = day;
      FindOrAddDay(Stats.Days, d).Count = count;
    }
    Stats.Hours[0] = 2;
    Stats.Hours[23] = 5;
    // The index counts from Monday as 0, so Friday is 4 and Sunday 6.
    Stats.Weekdays[4] = 3;  // Friday 1 March
    Stats.Weekdays[6] = 4;  // Sunday 3 March
    FindOrAddName(Stats.Programs, "GoldED+/LNX 1.1.5").Count = 7;
  }
  // The model is returned by value, so a test can take it from a temporary SmallArea and go on
  // using it.
  ReportModel Model() const { return BuildReport(Area, Stats); }
  AreaDef Area;
  EchoStats Stats;
};

// The model as far as a JSON file carries it: names in UTF-8, and what only a
// page draws with (bars, the text report's column titles, chart tops) left at
// its default.
ReportModel Figures(ReportModel m) {
  // This has to run before NameCharset is reset below, because NameAsUtf8 reads the names by the
  // model's own character set. Name and NameUtf8 both end up as the UTF-8 text, just as ReadBack
  // fills them.
  for (ReportSection& s : m.Sections)
    if (auto* list = std::get_if<TopList>(&s))
      for (ReportRow& r : list->Rows) r.NameUtf8 = r.Name = NameAsUtf8(r, m.NameCharset);
  // ReadBack sets neither character set, so both go back to the value of a fresh model; otherwise
  // the two models would differ although every figure is the same.
  m.TextCharset = ReportCharset::Cp866;
  m.NameCharset = Charset::CP866;
  for (ReportSection& s : m.Sections) {
    if (auto* list = std::get_if<TopList>(&s)) {
      list->NameTitle.clear();
      list->HasBar = false;
      list->BarTitle.clear();
      list->BarTop = 0;
      // Only the title goes. Key and Kind stay, as the file carries them for each column and
      // ReadBack restores them.
      for (ReportColumn& c : list->Columns) c.Title.clear();
      for (ReportRow& r : list->Rows) r.Bar = 0;
    }
    if (auto* chart = std::get_if<Chart>(&s)) {
      chart->LabelTitle.clear();
      chart->Top = 0;
    }
  }
  return m;
}

// Cuts by fixed positions, so the month and day need their leading zeros: 2024-03-01 gives 1, 3,
// 2024 in the order day, month, year. Text that is too short or not a number throws and fails the
// test.
ReportDay DayOf(const Json& j) {
  const std::string s = j.get<std::string>();  // YYYY-MM-DD
  return ReportDay{std::stoi(s.substr(8, 2)), std::stoi(s.substr(5, 2)), std::stoi(s.substr(0, 4))};
}

// A model read back from an area's JSON file.
ReportModel ReadBack(const Json& j) {
  // Fields are read with at() where they may be missing: it throws, so a key lost from the file
  // fails the test instead of passing as a default value.
  ReportModel m;
  EXPECT_EQ(j.at("format"), 1);
  m.Signature = {j.at("product"), j.at("platform"), j.at("version")};
  ReportSummary& s = m.Summary;
  s.Tag = j.at("area");
  // The at() calls come first because operator[] on a const object needs the key to exist. A null
  // date leaves the day at its default, which is how an area without messages reads.
  if (!j.at("period").at("first").is_null()) s.FirstDay = DayOf(j["period"]["first"]);
  if (!j.at("period").at("last").is_null()) s.LastDay = DayOf(j["period"]["last"]);
  s.Messages = j.at("messages");
  s.Users = j.at("users");
  s.Days = j.at("days");
  s.PerDay = j.at("per_day");
  s.AvgDeliveryHours = j.at("average_delivery_hours");
  // The sections come in the order of the file, since Json keeps it, so comparing the models also
  // compares the order of the sections.
  for (const auto& [id, section] : j.at("sections").items()) {
    if (section.at("kind") == "list") {
      TopList t;
      t.Id = id;
      t.Title = section.at("title");
      t.Limit = section.at("limit");
      t.Entries = section.at("entries");
      for (const Json& c : section.at("columns")) {
        // Any kind other than share or bytes is taken as a plain count.
        const std::string kind = c.at("kind");
        t.Columns.push_back({c.at("name"), "",
                             kind == "share"   ? ColumnKind::Share
                             : kind == "bytes" ? ColumnKind::Bytes
                                               : ColumnKind::Count});
      }
      for (const Json& r : section.at("rows")) {
        ReportRow row;
        row.Rank = r.at("rank");
        row.Name = r.at("name");
        row.NameUtf8 = row.Name;
        // The columns must be read before the rows: each column's key finds its value in the row,
        // and the cells are stored in column order.
        for (const ReportColumn& c : t.Columns) {
          const Json& v = r.at(c.Key);
          // A share is rebuilt from its part and whole, for example 10 and 80; the percent in the
          // file is derived from them and is checked in the test itself. Other cells hold their
          // number and 0.
          row.Cells.push_back(c.Kind == ColumnKind::Share ? ReportCell{v.at("part"), v.at("whole")}
                                                          : ReportCell{v.get<int64_t>(), 0});
        }
        t.Rows.push_back(std::move(row));
      }
      m.Sections.emplace_back(std::move(t));
    } else {
      Chart c;
      c.Id = id;
      c.Title = section.at("title");
      for (const Json& p : section.at("points")) {
        ChartPoint point;
        // The file names no axis, so the key found in a point decides it. A chart without points
        // would keep the default axis.
        if (p.contains("date")) {
          c.Axis = ChartAxis::Days;
          point.Date = DayOf(p["date"]);
        } else if (p.contains("weekday")) {
          c.Axis = ChartAxis::Weekdays;
          // Taken as written, 1 to 7, while hours run from 0 to 23.
          point.Index = p["weekday"];
        } else {
          c.Axis = ChartAxis::Hours;
          point.Index = p.at("hour");
        }
        point.Count = p.at("messages");
        c.Points.push_back(point);
      }
      m.Sections.emplace_back(std::move(c));
    }
  }
  return m;
}

// Compares the file with the model in both directions: first read back as a model, then as literal
// JSON, so that a mistake shared by the writer and ReadBack still shows up.
TEST(ReportJson, ReadBackHoldsEveryFigureOfTheModel) {
  const ReportModel model = SmallArea().Model();
  const Json j = Json::parse(ReportJson(model));
  const ReportModel back = ReadBack(j), figures = Figures(model);
  EXPECT_EQ(back.Summary, figures.Summary);
  EXPECT_EQ(back.Signature, figures.Signature);
  // Stops here when the numbers of sections differ, as the loop uses one index for both lists.
  // Comparing section by section names the one that differs; the comparison of whole models after
  // it covers whatever the parts leave out.
  ASSERT_EQ(back.Sections.size(), figures.Sections.size());
  for (size_t i = 0; i < back.Sections.size(); ++i)
    EXPECT_TRUE(back.Sections[i] == figures.Sections[i]) << SectionId(figures.Sections[i]);
  EXPECT_EQ(back, figures);

  // The figures as worked out by hand, in the file's own terms.
  EXPECT_EQ(j["area"], "RU.SMALL");
  EXPECT_EQ(j["period"], Json::parse(R"({"first": "2024-03-01", "last": "2024-03-03"})"));
  EXPECT_EQ(j["messages"], 7);
  EXPECT_EQ(j["users"], 3);
  EXPECT_EQ(j["days"], 3);
  EXPECT_EQ(j["per_day"], 2);
  EXPECT_EQ(j["average_delivery_hours"], 5);
  const Json& sections = j["sections"];
  // Entries counts all 3 writers, though only 2 rows are written.
  EXPECT_EQ(sections["writers"]["entries"], 3);
  EXPECT_EQ(sections["writers"]["rows"], Json::parse(R"([{"rank": 1, "name": "Иван Петров", "messages": 4},
                                                         {"rank": 2, "name": "Mary Jones", "messages": 2}])"));
  // 10 of 80 lines quoted: 12.5 %; 1 of 16: 6.25 %, a half rounded up to 6.3.
  EXPECT_EQ(sections["sizes"]["rows"][0]["bytes"], 4000);
  EXPECT_EQ(sections["sizes"]["rows"][0]["quoted"],
            Json::parse(R"({"part": 10, "whole": 80, "percent": 12.5})"));
  EXPECT_EQ(sections["sizes"]["rows"][1]["quoted"]["percent"], 6.3);
  // Only days with messages become points, so 2 March is absent, while the hours below always make
  // 24 points although just two of them have messages.
  EXPECT_EQ(sections["days"]["points"],
            Json::parse(R"([{"date": "2024-03-01", "messages": 3}, {"date": "2024-03-03", "messages": 4}])"));
  ASSERT_EQ(sections["hours"]["points"].size(), 24u);
  EXPECT_EQ(sections["hours"]["points"][23], Json::parse(R"({"hour": 23, "messages": 5})"));
  // Point 6 is Sunday, written as 7: the file numbers weekdays from Monday as 1.
  EXPECT_EQ(sections["weekdays"]["points"][6], Json::parse(R"({"weekday": 7, "messages": 4})"));
  // Quoters: Ivan alone has the 3 messages a quoter needs; 10 of his 80 lines.
  EXPECT_EQ(sections["quoters"]["rows"], Json::parse(R"([{"rank": 1, "name": "Иван Петров", "messages": 4,
                                                          "quoted": {"part": 10, "whole": 80, "percent": 12.5}}])"));
  EXPECT_EQ(sections["programs"]["rows"][0]["name"], "GoldED+/LNX 1.1.5");
  // Only the sections switched on in SmallArea appear, the lists first and the three charts after
  // them.
  std::vector<std::string> order;
  for (const auto& [id, s] : sections.items()) order.push_back(id);
  EXPECT_EQ(order, (std::vector<std::string>{"writers", "recipients", "sizes", "subjects", "quoters", "programs",
                                       "days", "weekdays", "hours"}));
}

// Fresh statistics give null dates, not a date of zeros, and a list that is switched on is still
// written, with an empty array of rows.
TEST(ReportJson, AnAreaWithoutMessagesHasNoPeriod) {
  AreaDef area("ru.empty");
  area.ByFrom = 5;
  const Json j = Json::parse(ReportJson(BuildReport(area, EchoStats())));
  EXPECT_TRUE(j["period"]["first"].is_null());
  EXPECT_TRUE(j["period"]["last"].is_null());
  EXPECT_EQ(j["sections"]["writers"]["rows"], Json::array());
}

// Names the scan did not decode are read in the area's character set; decoded
// ones are taken as they are.
TEST(ReportWeb, NamesInUtf8ByTheAreasCharacterSet) {
  struct Case {
    const char* Charset;
    bool Decode;
    std::string Bytes;
    std::string Utf8;
  };
  const Case cases[] = {
      {"CP866", false, "\x91\xA5\xE0\xA3\xA5\xA9", "Сергей"},
      {"KOI8-R", false, "\xF3\xC5\xD2\xC7\xC5\xCA", "Сергей"},
      {"KOI8-R", true, "Сергей", "Сергей"},
  };
  // The first two cases hold the same name in two encodings. The third also names KOI8-R, but its
  // bytes are already UTF-8, so converting them again would garble the name. Both outputs come
  // from one model.
  for (const Case& c : cases) {
    AreaDef area("ru.names");
    area.ByFrom = 1;
    area.Charset = c.Charset;
    area.Decode = c.Decode;
    EchoStats stats;
    FindOrAddName(stats.Writers, c.Bytes).Count = 1;
    const ReportModel m = BuildReport(area, stats);
    EXPECT_EQ(Json::parse(ReportJson(m))["sections"]["writers"]["rows"][0]["name"], c.Utf8) << c.Charset;
    EXPECT_NE(ReportHtml(m).find("<td class=\"name\">" + c.Utf8 + "</td>"), std::string::npos) << c.Charset;
  }
}

// Names, subjects and tags from strangers: never markup, never a control
// character or a change of writing direction on the page; exact in the JSON file.
TEST(ReportWeb, HostileNamesStayText) {
  AreaDef area("ru.hostile");
  area.ByFrom = area.ByTo = area.BySubjects = area.BySize = 3;
  // Marks the names as UTF-8 already; otherwise the bytes of the direction mark in the subject
  // would be read in the area's character set.
  area.Decode = true;
  EchoStats stats;
  FindOrAddName(stats.Writers, "<script>alert(1)</script>").Count = 2;
  FindOrAddSize(stats.Sizes, "<script>alert(1)</script>").Size = 10;
  FindOrAddName(stats.Recipients, "\"&'").Count = 1;
  FindOrAddName(stats.Subjects, "</td></tr></table><img src=x onerror=alert(1)>\x1B[2J\xE2\x80\xAEtxt.exe").Count = 1;
  const ReportModel m = BuildReport(area, stats);
  const std::string html = ReportHtml(m);
  // The search covers the whole page, so the page's own markup must not contain these pieces
  // either. A line break after a closing table tag is enough to keep it from matching.
  for (const char* raw : {"<script", "<img", "</table><", "\x1B", "\xE2\x80\xAE", "\"&'"})
    EXPECT_EQ(html.find(raw), std::string::npos) << raw;
  for (const char* shown : {"&lt;script&gt;alert(1)&lt;/script&gt;", "&quot;&amp;&#39;",
                            "&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;img src=x onerror=alert(1)&gt;"
                            "\xEF\xBF\xBD[2J\xEF\xBF\xBDtxt.exe"})
    EXPECT_NE(html.find(shown), std::string::npos) << shown;
  // The same names round-trip through the JSON file unchanged.
  const Json j = Json::parse(ReportJson(m));
  EXPECT_EQ(j["sections"]["writers"]["rows"][0]["name"], "<script>alert(1)</script>");
  EXPECT_EQ(j["sections"]["recipients"]["rows"][0]["name"], "\"&'");
}

TEST(ReportWeb, PageFigures) {
  const std::string html = ReportHtml(SmallArea().Model());
  for (const char* piece : {
           "<title>Statistics for echo RU.SMALL</title>",
           "<section id=\"writers\">\n<h2>Toplist of writers</h2>",
           "<td class=\"name\">Иван Петров</td><td class=\"n\">4</td>",
           "<td class=\"n\">4000</td><td class=\"n\">12.5%</td>",
           "<td class=\"n\">900</td><td class=\"n\">6.3%</td>",
           "<p class=\"note\">The first 2 of 3.</p>",  // the writers cut to 2
           "<tr><td>03.03.2024</td><td class=\"n\">4</td>",
           "<title>23: 5</title>",
           "<footer>Norvel/W32 ver.0.2.7</footer>",
       })
    EXPECT_NE(html.find(piece), std::string::npos) << piece;
  // Bars against the list's first row: Mary's 2 of 4 messages, her 900 of 4000 bytes;
  // the subjects have none.
  EXPECT_NE(html.find("<rect width=\"50.0\" height=\"10\">"), std::string::npos);
  // A width of 100 stands for the first row: 900 / 4000 gives 22.5, and 2 / 4 gave 50.0 above.
  EXPECT_NE(html.find("<rect width=\"22.5\" height=\"10\">"), std::string::npos);
  const size_t subjects = html.find("<section id=\"subjects\">");
  // Without this stop, a missing section would make substr throw. The search for a bar is limited
  // to the text up to the section's end, because the other sections do draw them.
  ASSERT_NE(subjects, std::string::npos);
  EXPECT_EQ(html.substr(subjects, html.find("</section>", subjects) - subjects).find("<svg"), std::string::npos);
}

TEST(HtmlPage, RelativeHref) {
  struct Case {
    const char* From;
    const char* To;
    const char* Href;
  };
  // The link starts from the folder of the first path; its file name plays no part. Dot folders
  // are resolved first, both slashes count as separators, and C:\WWW matches c:/www despite the
  // letter case. Space, # and % are escaped, since a browser would read the last two as part of
  // the link's syntax. An empty result means that no relative link exists.
  const Case cases[] = {
      {"index.html", "ru.fido.html", "ru.fido.html"},
      {"www/index.html", "www/areas/ru.fido.html", "areas/ru.fido.html"},
      {"www/sum/index.html", "www/ru.fido.html", "../ru.fido.html"},
      {"/var/www/index.html", "/var/www/a b#1%.html", "a%20b%231%25.html"},
      {"C:\\WWW\\index.html", "c:/www/echo/RU.FIDO.HTM", "echo/RU.FIDO.HTM"},
      {"./www/./x/../index.html", "www/ru.html", "ru.html"},
      {"/var/www/index.html", "www/ru.html", ""},   // absolute and relative
      {"c:\\index.html", "d:\\ru.html", ""},        // another drive
      {"../up/index.html", "ru.html", ""},          // a folder above, name unknown
  };
  for (const Case& c : cases) EXPECT_EQ(RelativeHref(c.From, c.To), c.Href) << c.From << " -> " << c.To;
}

SummaryModel SmallSummary() {
  SummaryModel m;
  m.FirstDate = "01.03.2024";
  m.LastDate = "03.03.2024";
  m.Days = 3;
  // Two areas with messages and one without; the area that could not be read is not among the 3.
  m.AreasScanned = 3;
  m.Rows = {{"RU.FIDO", 7, 3, 2, 5, "03.03.2024"}, {"<EVIL>", 1, 1, 0, 0, "01.03.2024"}};
  // 8 messages in 3 days are 2.67, rounded to 3. The delivery is weighted by messages: (7 * 5 + 1
  // * 0) / 8 = 4.375, given as 4. Users is 3, not 3 + 1, as for a writer who posts in both areas.
  m.Totals = {"", 8, 3, 3, 4, "03.03.2024"};
  m.Empty = {"RU.QUIET"};
  m.NotRead = {{"RU.GONE", NotReadReason::CannotOpen}};
  m.Signature = ProgramSignature();
  return m;
}

TEST(SummaryWeb, JsonFigures) {
  const Json j = Json::parse(SummaryJson(SmallSummary()));
  EXPECT_EQ(j["format"], 1);
  // The model holds its dates as DD.MM.YYYY text; the file turns them into YYYY-MM-DD, while the
  // page shows them unchanged.
  EXPECT_EQ(j["period"], Json::parse(R"({"first": "2024-03-01", "last": "2024-03-03"})"));
  EXPECT_EQ(j["days"], 3);
  EXPECT_EQ(j["areas_scanned"], 3);
  EXPECT_EQ(j["total"], Json::parse(R"({"messages": 8, "users": 3, "per_day": 3,
                                        "average_delivery_hours": 4, "last_message": "2024-03-03"})"));
  EXPECT_EQ(j["areas"][0], Json::parse(R"({"rank": 1, "area": "RU.FIDO", "messages": 7, "users": 3, "per_day": 2,
                                           "average_delivery_hours": 5, "last_message": "2024-03-03"})"));
  EXPECT_EQ(j["areas"][1]["area"], "<EVIL>");
  EXPECT_EQ(j["without_messages"], Json::parse(R"(["RU.QUIET"])"));
  // The file has its own short wording for the reason; the page spells the same one out as unable
  // to open message base.
  EXPECT_EQ(j["not_read"], Json::parse(R"([{"area": "RU.GONE", "reason": "cannot open"}])"));
}

TEST(SummaryWeb, PageLinksToTheAreasPagesThatWereWritten) {
  // The hrefs are given ready escaped, so %20 must come out as it went in and not as %2520. An
  // area missing from this list, here the one named like a tag, gets its plain name.
  const std::string html = SummaryHtml(SmallSummary(), {{"RU.FIDO", "areas/ru.fido.html"},
                                                        {"RU.QUIET", "q%20uiet.html"}});
  // The first piece is a whole row in one string, so it also checks the order of the columns.
  for (const char* piece : {"<td class=\"name\"><a href=\"areas/ru.fido.html\">RU.FIDO</a></td>"
                            "<td class=\"n\">7</td><td class=\"n\">3</td><td class=\"n\">2</td>"
                            "<td class=\"n\">5</td><td class=\"n\">03.03.2024</td>",
                            "<td class=\"name\">&lt;EVIL&gt;</td>",  // no page: no link
                            "<li><a href=\"q%20uiet.html\">RU.QUIET</a></li>",
                            "<li>RU.GONE (unable to open message base)</li>",
                            "<tfoot><tr><td></td><td>Total</td><td class=\"n\">8</td>"})
    EXPECT_NE(html.find(piece), std::string::npos) << piece;
}

}  // namespace
