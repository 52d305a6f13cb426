// The web pages in a real browser and a validator: the demo's pages rendered by
// headless Chromium hold the same figures as the demo's text reports (its
// serialised DOM is read back), a page of hostile names shows them as text, and
// HTML Tidy finds no error in the pages. A screenshot of the demo's main page is
// kept in test-artifacts/ of the directory the tests run in. Without Chromium or
// Tidy the tests say so and are skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "stats/report_text.h"
#include "support/charset.h"
#include "tests/support/e2e.h"
#include "tests/support/msg_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const fs::path p = fs::path(dir.empty() ? "." : dir) / name;
    if (access(p.c_str(), X_OK) == 0) return p.string();
  }
  return std::string();
}

#define REQUIRE_PROGRAM(var, name)                                                     \
  E2E_REQUIRE_CHILD_PROCESS();                                                         \
  const std::string var = FindProgram(name);                                           \
  if (var.empty()) GTEST_SKIP() << "SKIPPED: " name " is not installed (scripts/test installs it as root)"

// Headless Chromium with a profile of its own that goes away afterwards, no
// network and no sandbox only where it runs as root (which the sandbox refuses).
e2e::RunResult Chromium(const std::string& program, const std::vector<std::string>& args) {
  e2e::TempDir profile;
  std::vector<std::string> all = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                  "--disable-background-networking", "--disable-component-update",
                                  "--disable-sync", "--user-data-dir=" + profile.Path()};
  if (geteuid() == 0) all.push_back("--no-sandbox");
  all.insert(all.end(), args.begin(), args.end());
  e2e::RunOptions options;
  options.Env = {{"HOME", profile.Path()}};
  return e2e::Run(program, all, profile.Path(), options);
}

std::string FileUrl(const std::string& path) { return "file://" + path; }

std::string Utf8Of866(std::string_view bytes) {
  std::string out;
  AppendDecoded(Charset::CP866, bytes, out);
  return out;
}

std::string Trim(std::string s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    out.push_back(text.substr(from, at - from));
  return out;
}

// ---- Reading the serialised DOM ----

// The text of markup: tags dropped, the references a serialiser writes resolved.
std::string TextOf(const std::string& html) {
  std::string out;
  for (size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {
      i = html.find('>', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (html[i] == '&') {
      static const std::pair<std::string_view, std::string_view> refs[] = {
          {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\xC2\xA0"}};
      bool matched = false;
      for (const auto& [ref, ch] : refs)
        if (html.compare(i, ref.size(), ref) == 0) {
          out += ch;
          i += ref.size() - 1;
          matched = true;
          break;
        }
      if (matched) continue;
    }
    out += html[i];
  }
  return out;
}

// Each piece of Html from an Open to its Close, inner markup only.
std::vector<std::string> Elements(const std::string& html, const std::string& open, const std::string& close) {
  std::vector<std::string> out;
  for (size_t at = 0; (at = html.find(open, at)) != std::string::npos;) {
    const size_t inner = html.find('>', at) + 1;
    const size_t end = html.find(close, inner);
    if (end == std::string::npos) break;
    out.push_back(html.substr(inner, end - inner));
    at = end + close.size();
  }
  return out;
}

struct DomSection {
  std::string Id, Title;
  std::vector<std::vector<std::string>> Rows;       // the text of each cell of each body row
  std::vector<std::pair<std::string, std::string>> Columns;  // a column chart: label, count
};

std::vector<DomSection> Sections(const std::string& dom) {
  std::vector<DomSection> out;
  for (size_t at = 0; (at = dom.find("<section id=\"", at)) != std::string::npos;) {
    DomSection s;
    const size_t idEnd = dom.find('"', at + 13);
    s.Id = dom.substr(at + 13, idEnd - at - 13);
    const size_t end = dom.find("</section>", at);
    const std::string body = dom.substr(at, end - at);
    s.Title = TextOf(Elements(body, "<h2", "</h2>").at(0));
    for (const std::string& tbody : Elements(body, "<tbody", "</tbody>"))
      for (const std::string& tr : Elements(tbody, "<tr", "</tr>")) {
        std::vector<std::string> cells;
        for (const std::string& td : Elements(tr, "<t", "</t")) cells.push_back(TextOf(td));
        s.Rows.push_back(cells);
      }
    for (const std::string& title : Elements(body, "<g><title", "</title>")) {
      const std::string t = TextOf(title);
      const size_t colon = t.rfind(": ");
      s.Columns.emplace_back(t.substr(0, colon), t.substr(colon + 2));
    }
    out.push_back(std::move(s));
    at = end;
  }
  return out;
}

// A share as the text report writes it ("04.0%") in the page's form ("4.0%").
std::string PageFigure(std::string s) {
  while (s.size() > 1 && s[0] == '0' && s[1] >= '0' && s[1] <= '9') s.erase(0, 1);
  return s;
}

// ---- The checks against a text report (code page 866) ----

size_t LineOf(const std::vector<std::string>& lines, const std::string& line) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == line) return i;
  ADD_FAILURE() << "no line \"" << line << "\" in the text report";
  return lines.size();
}

void ExpectSummary(const std::vector<std::string>& lines, const DomSection& s) {
  // The summary's lines come first of those of the form "  Title: value".
  std::vector<std::string> text;
  for (const std::string& line : lines)
    if (line.starts_with("  ") && line.find(": ") != std::string::npos)
      text.push_back(line.substr(line.find(": ") + 2));
  ASSERT_GE(text.size(), 6u);
  ASSERT_EQ(s.Rows.size(), 6u);
  std::string period = s.Rows[0].at(1);
  period.replace(period.find(" \xE2\x80\x93 "), 5, "-");
  EXPECT_EQ(period, text[0]);
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(s.Rows[i].at(1), text[i]) << s.Rows[i].at(0);
}

// A top list: rank, name (the text report's cut to its column) and figures of each row.
void ExpectTopList(const std::vector<std::string>& lines, const DomSection& s) {
  size_t at = LineOf(lines, " " + s.Title) + 4;  // the title, the table's head
  ASSERT_FALSE(s.Rows.empty()) << s.Id;
  for (const std::vector<std::string>& row : s.Rows) {
    ASSERT_LT(at, lines.size()) << s.Id;
    std::string line = lines[at++];
    while (!line.empty() && (line.back() == '\xDC' || line.back() == '\xDA' || line.back() == ' ')) line.pop_back();
    const bool bar = row.back().empty();  // the bar's cell holds no text
    const size_t figures = row.size() - 2 - (bar ? 1 : 0);
    EXPECT_EQ(Trim(line.substr(0, 3)), row[0]) << s.Id << ": " << Utf8Of866(line);
    std::string rest = line.substr(4);
    for (size_t f = figures; f > 0; --f) {
      rest.erase(rest.find_last_not_of(' ') + 1);
      const size_t blank = rest.find_last_of(' ');
      EXPECT_EQ(PageFigure(rest.substr(blank + 1)), row[1 + f]) << s.Id << ": " << Utf8Of866(line);
      rest.erase(blank);
    }
    const std::string name = Utf8Of866(Trim(rest));
    EXPECT_EQ(Trim(row[1]).substr(0, name.size()), name) << s.Id;
  }
  EXPECT_TRUE(lines[at].empty()) << s.Id << ": the text report has more rows";
}

// A chart the text report draws with a bar per point (days, weekdays): each
// point's label and count. Points: the page's labels and counts.
void ExpectBarChart(const std::vector<std::string>& lines, const DomSection& s,
                    const std::vector<std::pair<std::string, std::string>>& points) {
  size_t at = LineOf(lines, " " + s.Title) + 4;
  ASSERT_FALSE(points.empty()) << s.Id;
  for (const auto& [label, count] : points) {
    ASSERT_LT(at, lines.size());
    const std::string& line = lines[at++];
    // A date of the page is DD.MM.YYYY, of the text report DD.MM.YY.
    const std::string text = label.size() == 10 ? label.substr(0, 6) + label.substr(8, 2) : label;
    EXPECT_EQ(Trim(line.substr(0, 8)), text) << s.Id << ": " << line;
    EXPECT_EQ(Trim(line.substr(8, 5)), count) << s.Id << ": " << line;
  }
  EXPECT_EQ(lines[at].find('\xB3'), std::string::npos) << s.Id << ": the text report has more points";
}

// The chart by hours: the text report draws each hour's column kHourLevels high
// for the busiest hour; the page's counts must give those heights.
void ExpectHours(const std::vector<std::string>& lines, const DomSection& s) {
  constexpr int64_t kLevels = 20;
  const size_t at = LineOf(lines, " " + s.Title) + 4;
  ASSERT_EQ(s.Columns.size(), 24u);
  int64_t top = 0;
  for (const auto& c : s.Columns) top = std::max<int64_t>(top, std::stoll(c.second));
  for (size_t h = 0; h < 24; ++h) {
    EXPECT_EQ(s.Columns[h].first, std::to_string(h));
    int64_t height = 0;
    for (int64_t level = 0; level < kLevels; ++level)
      if (lines.at(at + static_cast<size_t>(level)).at(5 + 3 * h) == '\xDE') ++height;
    EXPECT_EQ(height, top > 0 ? RoundDiv(std::stoll(s.Columns[h].second) * kLevels, top) : 0) << "hour " << h;
  }
}

class WebPage : public ::testing::Test {
 protected:
  // The demo run by norvel-w32 in a copy of examples/demo.
  static void RunDemo(const e2e::TempDir& dir) {
    const fs::path demo = fs::path(NORVEL_SOURCE_DIR) / "examples" / "demo";
    fs::copy(demo, dir.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const auto& e : fs::directory_iterator(dir.Path())) {
      const std::string ext = e.path().extension().string();
      if (ext == ".txt" || ext == ".html" || ext == ".json") fs::remove(e.path());
    }
    const e2e::RunResult r = e2e::RunW32(dir, {});
    ASSERT_EQ(r.ExitCode, 0) << r.Out;
    ASSERT_EQ(r.Out.find("Unable"), std::string::npos) << r.Out;
  }
};

constexpr const char* kDemoAreas[] = {"ru.fido", "su.general", "test.one", "local.chat"};

TEST_F(WebPage, DemoPagesInChromiumHoldTheTextReportsFigures) {
  REQUIRE_PROGRAM(chromium, "chromium");
  e2e::TempDir dir;
  RunDemo(dir);
  for (const char* area : kDemoAreas) {
    SCOPED_TRACE(area);
    const e2e::RunResult r = Chromium(chromium, {"--dump-dom", FileUrl(dir.PathOf(std::string(area) + ".html"))});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::vector<DomSection> sections = Sections(r.Out);
    const std::vector<std::string> text = Lines(dir.Read(std::string(area) + ".txt"));
    ASSERT_FALSE(sections.empty()) << r.Out;
    size_t textSections = 0;
    for (const std::string& line : text)
      if (line.starts_with(" Toplist ") || line.starts_with(" By ")) ++textSections;
    EXPECT_EQ(sections.size(), textSections + 1);  // and the echo summary
    for (const DomSection& s : sections) {
      if (s.Id == "summary") {
        ExpectSummary(text, s);
      } else if (s.Id == "days") {
        std::vector<std::pair<std::string, std::string>> points;
        for (const auto& row : s.Rows) points.emplace_back(row.at(0), row.at(1));
        ExpectBarChart(text, s, points);
      } else if (s.Id == "weekdays") {
        ExpectBarChart(text, s, s.Columns);
      } else if (s.Id == "hours") {
        ExpectHours(text, s);
      } else {
        ExpectTopList(text, s);
      }
    }
  }

  // The summary page: each area's row as in the summary's text, linked to its page.
  const e2e::RunResult r = Chromium(chromium, {"--dump-dom", FileUrl(dir.PathOf("index.html"))});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  std::vector<std::vector<std::string>> rows;
  for (const DomSection& s : Sections(r.Out))
    if (s.Id == "areas") rows = s.Rows;
  ASSERT_EQ(rows.size(), 4u);
  const std::string summary = dir.Read("summary.txt");
  for (const std::vector<std::string>& row : rows) {
    std::string line = "  " + row[0];
    for (size_t i = 1; i < row.size(); ++i) line += " " + row[i];
    bool found = false;
    for (const std::string& t : Lines(summary)) found = found || Words(t) == Words(line);
    EXPECT_TRUE(found) << line;
    std::string file = row[1];
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(r.Out.find("<a href=\"" + file + ".html\">" + row[1] + "</a>"), std::string::npos) << row[1];
  }

  // A screenshot of the main page, kept for a look.
  const fs::path artifacts = fs::current_path() / "test-artifacts";
  fs::create_directories(artifacts);
  const std::string png = (artifacts / "ru.fido.png").string();
  const e2e::RunResult shot =
      Chromium(chromium, {"--window-size=900,1600", "--screenshot=" + png, FileUrl(dir.PathOf("ru.fido.html"))});
  EXPECT_EQ(shot.ExitCode, 0) << shot.Err;
  EXPECT_GT(fs::file_size(png), 10000u);
  RecordProperty("screenshot", png);
  std::cout << "screenshot of the demo's page: " << png << "\n";
}

// Writers, recipients and subjects made to break a page: in the browser's DOM
// they are text, and no element came of them.
TEST_F(WebPage, HostileNamesAreTextInChromium) {
  REQUIRE_PROGRAM(chromium, "chromium");
  e2e::TempDir dir;
  const struct {
    const char* From;
    const char* To;
    const char* Subject;
  } messages[] = {
      {"<script>alert(1)</script>", "\"&'", "<img src=x onerror=alert(2)>"},
      {"</td></tr></table><b>x", "<!--", "]]><svg onload=alert(3)>"},
  };
  int n = 0;
  for (const auto& m : messages) {
    msgfix::MsgHeader h;
    h.From = m.From;
    h.To = m.To;
    h.Subject = m.Subject;
    h.DateText = "01 Mar 24  12:00:00";
    dir.Write("base/" + std::to_string(++n) + ".msg", msgfix::MsgFile(h, "Hello\r"));
  }
  dir.Write("Norvel.Cfg",
            "define ru.hostile\r\npath msg base\r\ndaystostat -1\r\nbyfrom 5\r\nbyto 5\r\nbysubjects 5\r\n"
            "bysize 5\r\nhtml hostile.html\r\nend\r\n");
  const e2e::RunResult run = e2e::RunW32(dir, {});
  ASSERT_TRUE(dir.Exists("hostile.html")) << run.Out;
  const e2e::RunResult r = Chromium(chromium, {"--dump-dom", FileUrl(dir.PathOf("hostile.html"))});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  for (const char* element : {"<script", "<img", "<b>", "<!--", "<svg onload"})
    EXPECT_EQ(r.Out.find(element), std::string::npos) << element;
  std::vector<std::string> names;
  for (const DomSection& s : Sections(r.Out))
    for (const auto& row : s.Rows)
      if (s.Id != "summary") names.push_back(row.at(1));
  for (const auto& m : messages)
    for (const char* name : {m.From, m.To, m.Subject})
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  // Every table keeps its shape: the names broke no row.
  for (const DomSection& s : Sections(r.Out))
    for (const auto& row : s.Rows) EXPECT_EQ(row.size(), s.Rows.front().size()) << s.Id;
}

// HTML Tidy (5.x) reports neither an error nor a warning on the demo's pages.
TEST_F(WebPage, DemoPagesPassHtmlTidy) {
  REQUIRE_PROGRAM(tidy, "tidy");
  e2e::TempDir dir;
  RunDemo(dir);
  for (const char* page : {"ru.fido.html", "su.general.html", "test.one.html", "local.chat.html", "index.html"}) {
    const e2e::RunResult r = e2e::Run(tidy, {"-q", "-e", dir.PathOf(page)}, dir.Path());
    EXPECT_EQ(r.ExitCode, 0) << page << ":\n" << r.Err;  // 1: warnings, 2: errors
    EXPECT_EQ(r.Err, "") << page;
  }
}

}  // namespace
