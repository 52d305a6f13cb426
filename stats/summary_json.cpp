/*
 * Fills one ordered_json object from the model and returns it as text ending in a newline. Keys
 * come out in the order they are first assigned, so moving a statement changes the file's layout.
 */
#include "stats/summary_json.h"

#include <nlohmann/json.hpp>

#include "support/charset.h"

namespace {

using Json = nlohmann::ordered_json;

std::string TagUtf8(std::string_view Tag) {
  std::string utf8;
  AppendDecoded(Charset::CP866, Tag, utf8);
  return utf8;
}

// "DD.MM.YYYY" as "YYYY-MM-DD"; null for no date.
Json Date(const std::string& D) {
  if (D.empty()) return nullptr;
  // "29.02.2024" becomes "2024-02-29"; text of another shape is passed on unchanged.
  if (D.size() == 10 && D[2] == '.' && D[5] == '.') return D.substr(6, 4) + "-" + D.substr(3, 2) + "-" + D.substr(0, 2);
  return D;
}

Json Figures(const SummaryRow& R) {
  return Json{{"messages", R.Messages},
              {"users", R.Users},
              {"per_day", R.PerDay},
              {"average_delivery_hours", R.AvgDelivery},
              {"last_message", Date(R.LastDate)}};
}

}  // namespace

std::string SummaryJson(const SummaryModel& m) {
  Json j;
  j["format"] = 1;
  j["product"] = m.Signature.Product;
  j["platform"] = m.Signature.Platform;
  j["version"] = m.Signature.Version;
  j["period"] = Json{{"first", Date(m.FirstDate)}, {"last", Date(m.LastDate)}};
  j["days"] = m.Days;
  j["areas_scanned"] = m.AreasScanned;
  j["total"] = Figures(m.Totals);
  Json areas = Json::array();
  for (size_t i = 0; i < m.Rows.size(); ++i) {
    Json a{{"rank", static_cast<int64_t>(i + 1)}, {"area", TagUtf8(m.Rows[i].Tag)}};
    // The figures follow rank and area in the same object, rather than in one of their own as
    // under total.
    a.update(Figures(m.Rows[i]));
    areas.push_back(std::move(a));
  }
  j["areas"] = areas;
  Json empty = Json::array();
  for (const std::string& tag : m.Empty) empty.push_back(TagUtf8(tag));
  j["without_messages"] = empty;
  Json notRead = Json::array();
  for (const SummaryNotRead& n : m.NotRead)
    notRead.push_back(Json{{"area", TagUtf8(n.Tag)},
                           {"reason", n.Reason == NotReadReason::NoBase ? "no message base" : "cannot open"}});
  j["not_read"] = notRead;
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
