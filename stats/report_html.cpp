#include "stats/report_html.h"

#include <algorithm>
#include <array>

#include "stats/html_page.h"
#include "stats/report_text.h"

namespace {

// A chart's columns: kColumnWidth units apart, as high as kColumnTop for the
// chart's largest count, with the count above and the label below each column.
constexpr int64_t kColumnWidth = 24;
constexpr int64_t kColumnTop = 100;
constexpr int64_t kValueRoom = 16;  // above the tallest column
constexpr int64_t kLabelRoom = 16;  // below the axis
constexpr int64_t kColumnScale = 3;         // halves: a unit is drawn at most 1.5 pixels wide
constexpr int64_t kColumnsNarrowest = 544;  // pixels: 24 columns with legible figures

constexpr std::array<std::string_view, 7> kWeekdays = {"Mon", "Tue", "Wed", "Thu",
                                                       "Fri", "Sat", "Sun"};

// A column's title for a page: its key in words ("messages" -> "Messages").
std::string ColumnTitle(const ReportColumn& Column) {
  std::string s = Column.Key;
  for (char& c : s)
    if (c == '_') c = ' ';
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

std::string CellText(const ReportColumn& Column, const ReportCell& Cell) {
  return Column.Kind == ColumnKind::Share ? HtmlShare(Cell.Value, Cell.Whole) : HtmlCount(Cell.Value);
}

std::string SectionStart(const std::string& Id, const std::string& Title) {
  return "<section id=\"" + HtmlText(Id) + "\">\n<h2>" + HtmlText(Title) + "</h2>\n";
}

std::string TopListHtml(const TopList& List, Charset Names) {
  std::string s = SectionStart(List.Id, List.Title);
  if (List.Rows.empty()) return s + "<p class=\"note\">None.</p>\n</section>\n";
  s += "<table class=\"top\">\n<thead><tr><th class=\"n rank\">#</th><th>" + HtmlText(List.NameTitle) + "</th>";
  for (const ReportColumn& c : List.Columns) s += "<th class=\"n\">" + HtmlText(ColumnTitle(c)) + "</th>";
  if (List.HasBar) s += "<th class=\"bar\"><span hidden>bar</span></th>";
  s += "</tr></thead>\n<tbody>\n";
  for (const ReportRow& row : List.Rows) {
    s += "<tr><td class=\"n rank\">" + HtmlCount(row.Rank) + "</td><td class=\"name\">" +
         HtmlText(NameAsUtf8(row, Names)) + "</td>";
    for (size_t i = 0; i < List.Columns.size(); ++i)
      s += "<td class=\"n\">" + (i < row.Cells.size() ? CellText(List.Columns[i], row.Cells[i]) : "") + "</td>";
    if (List.HasBar) s += "<td class=\"bar\">" + HtmlBar(row.Bar, List.BarTop) + "</td>";
    s += "</tr>\n";
  }
  s += "</tbody>\n</table>\n";
  if (List.Entries > List.Rows.size())
    s += "<p class=\"note\">The first " + HtmlCount(static_cast<int64_t>(List.Rows.size())) + " of " +
         HtmlCount(static_cast<int64_t>(List.Entries)) + ".</p>\n";
  return s + "</section>\n";
}

std::string PointLabel(const Chart& C, const ChartPoint& P) {
  switch (C.Axis) {
    case ChartAxis::Days:
      return HtmlDate(P.Date);
    case ChartAxis::Weekdays:
      if (P.Index < 1 || P.Index > 7) break;
      return std::string(kWeekdays[static_cast<size_t>(P.Index - 1)]);
    case ChartAxis::Hours:
      break;
  }
  return HtmlCount(P.Index);
}

// A chart of days: a row per day, like a top list without ranks (a period may
// have hundreds of days, which no column chart shows legibly on a phone).
std::string RowChartHtml(const Chart& C) {
  std::string s = "<table class=\"chart\">\n<thead><tr><th>" + HtmlText(C.LabelTitle) +
                  "</th><th class=\"n\">Messages</th><th class=\"bar\"><span hidden>bar</span></th></tr></thead>\n<tbody>\n";
  for (const ChartPoint& p : C.Points)
    s += "<tr><td>" + HtmlText(PointLabel(C, p)) + "</td><td class=\"n\">" + HtmlCount(p.Count) +
         "</td><td class=\"bar\">" + HtmlBar(p.Count, C.Top) + "</td></tr>\n";
  return s + "</tbody>\n</table>\n";
}

// A chart of a few fixed points (hours, weekdays): one column per point, its
// count above it and its label below.
std::string ColumnChartHtml(const Chart& C) {
  const int64_t n = static_cast<int64_t>(C.Points.size());
  const int64_t axis = kValueRoom + kColumnTop;
  const int64_t width = n * kColumnWidth, height = axis + kLabelRoom;
  // Drawn at most kColumnScale times its units, and no narrower than
  // kColumnsNarrowest (where a phone is narrower, the chart scrolls sideways).
  const int64_t widest = width * kColumnScale / 2;
  const int64_t narrowest = std::min(widest, kColumnsNarrowest);
  std::string s = "<figure>\n<svg class=\"columns\" viewBox=\"0 0 " + HtmlCount(width) + " " +
                  HtmlCount(height) + "\" style=\"max-width:" + HtmlCount(widest) + "px;min-width:" +
                  HtmlCount(narrowest) + "px\" role=\"img\" aria-label=\"" + HtmlText(C.Title) + "\">\n";
  for (int64_t i = 0; i < n; ++i) {
    const ChartPoint& p = C.Points[static_cast<size_t>(i)];
    const int64_t h = C.Top > 0 ? RoundDiv(p.Count * kColumnTop, C.Top) : 0;
    const int64_t x = i * kColumnWidth, mid = x + kColumnWidth / 2;
    const std::string label = HtmlText(PointLabel(C, p));
    s += "<g><title>" + label + ": " + HtmlCount(p.Count) + "</title>";
    if (h > 0)
      s += "<rect x=\"" + HtmlCount(x + 3) + "\" y=\"" + HtmlCount(axis - h) + "\" width=\"" +
           HtmlCount(kColumnWidth - 6) + "\" height=\"" + HtmlCount(h) + "\"></rect>";
    s += "<text x=\"" + HtmlCount(mid) + "\" y=\"" + HtmlCount(axis - h - 4) + "\">" + HtmlCount(p.Count) +
         "</text><text class=\"label\" x=\"" + HtmlCount(mid) + "\" y=\"" + HtmlCount(height - 3) + "\">" +
         label + "</text></g>\n";
  }
  s += "<line x1=\"0\" y1=\"" + HtmlCount(axis) + "\" x2=\"" + HtmlCount(width) + "\" y2=\"" +
       HtmlCount(axis) + "\"></line>\n</svg>\n</figure>\n";
  return s;
}

std::string ChartHtml(const Chart& C) {
  std::string s = SectionStart(C.Id, C.Title);
  s += C.Axis == ChartAxis::Days ? RowChartHtml(C) : ColumnChartHtml(C);
  return s + "</section>\n";
}

std::string DateOrNone(const std::optional<ReportDay>& D) { return D ? HtmlDate(*D) : std::string("-"); }

std::string EchoSummaryHtml(const ReportSummary& S) {
  struct Figure {
    std::string_view Title;
    std::string Value;
  };
  const Figure figures[] = {
      {"Period", DateOrNone(S.FirstDay) + " \xE2\x80\x93 " + DateOrNone(S.LastDay)},
      {"Messages", HtmlCount(S.Messages)},
      {"Users", HtmlCount(S.Users)},
      {"Days", HtmlCount(S.Days)},
      {"Messages per day", HtmlCount(S.PerDay)},
      {"Average delivery time (hours)", HtmlCount(S.AvgDeliveryHours)},
  };
  std::string s = SectionStart("summary", "Echo summary");
  s += "<table class=\"figures\">\n<tbody>\n";
  for (const Figure& f : figures)
    s += "<tr><th scope=\"row\">" + HtmlText(f.Title) + "</th><td class=\"n\">" + HtmlText(f.Value) +
         "</td></tr>\n";
  return s + "</tbody>\n</table>\n</section>\n";
}

}  // namespace

std::string ReportHtml(const ReportModel& Model) {
  // Tags are code page 866, as the configuration and the text report have them.
  std::string tag;
  AppendDecoded(Charset::CP866, Model.Summary.Tag, tag);
  std::string s = HtmlPageStart("Statistics for echo " + tag, Model.Signature);
  s += "<h1>Statistics for echo " + HtmlText(tag) + "</h1>\n";
  s += EchoSummaryHtml(Model.Summary);
  for (const ReportSection& section : Model.Sections) {
    if (const auto* list = std::get_if<TopList>(&section)) s += TopListHtml(*list, Model.NameCharset);
    if (const auto* chart = std::get_if<Chart>(&section)) s += ChartHtml(*chart);
  }
  return s + HtmlPageEnd(Model.Signature);
}
