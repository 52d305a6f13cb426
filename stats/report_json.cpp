/*
 * Turns a finished report model into one JSON object: the signature and summary figures first,
 * then the sections as an object keyed by section id. Lists and charts each have their own
 * builder, and both carry a "kind" that tells a reader which shape follows. The ordered JSON type
 * keeps keys in insertion order, so the order of the assignments is the order of the output.
 */
#include "stats/report_json.h"

#include <nlohmann/json.hpp>

#include "stats/report_text.h"

namespace {

using Json = nlohmann::ordered_json;

std::string Padded(int64_t N, size_t Width) {
  std::string s = std::to_string(N);
  // Width is a minimum: 7 at width 2 gives "07", while a longer number keeps all its digits.
  if (s.size() < Width) s.insert(0, Width - s.size(), '0');
  return s;
}

// A share cell: the part, the whole and the per cent with one decimal (a half
// rounded away from zero).
Json ShareJson(const ReportCell& Cell) {
  // Rounded as whole tenths before the division by 10: 1 of 3 gives 1000 / 3, so 333, then 33.3. A
  // Whole of 0 gives 0.0 and never reaches the division.
  const double percent = Cell.Whole != 0 ? static_cast<double>(RoundDiv(Cell.Value * 1000, Cell.Whole)) / 10 : 0.0;
  return Json{{"part", Cell.Value}, {"whole", Cell.Whole}, {"percent", percent}};
}

Json TopListJson(const TopList& List, Charset Names) {
  Json rows = Json::array();
  for (const ReportRow& row : List.Rows) {
    Json r{{"rank", row.Rank}, {"name", NameAsUtf8(row, Names)}};
    for (size_t i = 0; i < List.Columns.size() && i < row.Cells.size(); ++i) {
      const ReportColumn& c = List.Columns[i];
      // Figures share the row's object with "rank" and "name", so a column with either key would
      // overwrite that entry.
      r[c.Key] = c.Kind == ColumnKind::Share ? ShareJson(row.Cells[i]) : Json(row.Cells[i].Value);
    }
    rows.push_back(std::move(r));
  }
  Json columns = Json::array();
  for (const ReportColumn& c : List.Columns) {
    const char* kind = c.Kind == ColumnKind::Share ? "share" : c.Kind == ColumnKind::Bytes ? "bytes" : "count";
    columns.push_back(Json{{"name", c.Key}, {"kind", kind}});
  }
  return Json{{"kind", "list"},     {"title", List.Title},  {"limit", List.Limit},
              {"entries", List.Entries}, {"columns", columns}, {"rows", rows}};
}

Json ChartJson(const Chart& C) {
  Json points = Json::array();
  for (const ChartPoint& p : C.Points) {
    // Starts as null and becomes an object at the first key assigned, which puts the axis key
    // ahead of "messages".
    Json point;
    switch (C.Axis) {
      case ChartAxis::Days:
        point["date"] = JsonDate(p.Date);
        break;
      case ChartAxis::Hours:
        point["hour"] = p.Index;
        break;
      case ChartAxis::Weekdays:
        point["weekday"] = p.Index;  // 1 is Monday
        break;
    }
    point["messages"] = p.Count;
    points.push_back(std::move(point));
  }
  return Json{{"kind", "chart"}, {"title", C.Title}, {"points", points}};
}

std::optional<std::string> DateOf(const std::optional<ReportDay>& D) {
  if (!D) return std::nullopt;
  return JsonDate(*D);
}

}  // namespace

std::string JsonDate(const ReportDay& Day) {
  return Padded(Day.Year, 4) + "-" + Padded(Day.Month, 2) + "-" + Padded(Day.Day, 2);
}

std::string ReportJson(const ReportModel& Model) {
  const ReportSummary& s = Model.Summary;
  std::string tag;
  AppendDecoded(Charset::CP866, s.Tag, tag);
  Json j;
  j["format"] = 1;
  j["product"] = Model.Signature.Product;
  j["platform"] = Model.Signature.Platform;
  j["version"] = Model.Signature.Version;
  j["area"] = tag;
  const auto first = DateOf(s.FirstDay), last = DateOf(s.LastDay);
  // A missing day is written as null, so both keys are present even when nothing was counted.
  j["period"] = Json{{"first", first ? Json(*first) : Json(nullptr)}, {"last", last ? Json(*last) : Json(nullptr)}};
  j["messages"] = s.Messages;
  j["users"] = s.Users;
  j["days"] = s.Days;
  j["per_day"] = s.PerDay;
  j["average_delivery_hours"] = s.AvgDeliveryHours;
  // The sections by their ids, in the report's order.
  Json sections = Json::object();
  for (const ReportSection& section : Model.Sections) {
    // Ids must be unique within a model: a repeated one would replace the earlier section's value.
    if (const auto* list = std::get_if<TopList>(&section)) sections[list->Id] = TopListJson(*list, Model.NameCharset);
    if (const auto* chart = std::get_if<Chart>(&section)) sections[chart->Id] = ChartJson(*chart);
  }
  j["sections"] = sections;
  // Invalid UTF-8 cannot come from the decoder; should any get here, it is
  // written as U+FFFD rather than stopping the run.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
