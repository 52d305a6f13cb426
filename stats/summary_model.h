// The summary across areas as plain data: one row per area that counted
// messages, the totals, the areas that counted none and the areas that could not
// be read. No layout, no code page bytes, no line ends: the text, HTML and JSON
// renderers each lay it out their own way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "config/area_def.h"
#include "stats/echo_stats.h"
#include "stats/report_model.h"

struct SummaryRow {
  std::string Tag;          // the totals row: empty
  int64_t Messages = 0;     // messages counted
  int64_t Users = 0;        // distinct sender names (the totals: each name once over all areas)
  int64_t PerDay = 0;       // messages per day, by the area report's rule
  int64_t AvgDelivery = 0;  // average delivery time in hours, truncated; 0 when none is known
  std::string LastDate;     // "DD.MM.YYYY" of the latest day with a counted message
  bool operator==(const SummaryRow&) const = default;
};

enum class NotReadReason {
  NoBase,      // no message base is known for the area
  CannotOpen,  // its base could not be opened
};

struct SummaryNotRead {
  std::string Tag;
  NotReadReason Reason = NotReadReason::CannotOpen;
  bool operator==(const SummaryNotRead&) const = default;
};

struct SummaryModel {
  // The first and the last day with a counted message in any area
  // ("DD.MM.YYYY"), and the days between them; empty and 0 when none was counted.
  std::string FirstDate, LastDate;
  int64_t Days = 0;
  int64_t AreasScanned = 0;
  std::vector<SummaryRow> Rows;         // most messages first; equal counts by tag
  SummaryRow Totals;                    // messages summed, users once across areas
  std::vector<std::string> Empty;       // scanned, nothing counted; by tag
  std::vector<SummaryNotRead> NotRead;  // by tag
  ReportSignature Signature;
  bool operator==(const SummaryModel&) const = default;
};

// Collects the areas of a run, one at a time, while their tables are still at
// hand (an area's tables are gone before the next area is scanned).
class SummaryBuilder {
 public:
  // An area whose base was walked: Area holds the scan's results (MsgCount,
  // PerDay, AvgDelivery), Stats its tables (the senders and the days), and
  // DelaySum/DelayCount the delivery hours its average was taken from.
  void AddScanned(const AreaDef& Area, const EchoStats& Stats, int64_t DelaySum,
                  int64_t DelayCount);
  // An area that was not read.
  void AddNotRead(std::string_view Tag, NotReadReason Reason);
  // The summary of the areas added so far; building twice gives the same model.
  SummaryModel Build() const;

 private:
  struct Day {
    int32_t Day = 0, Month = 0, Year = 0;
  };
  std::vector<SummaryRow> rows_;
  std::vector<std::string> empty_;
  std::vector<SummaryNotRead> notRead_;
  std::unordered_set<std::string> users_;
  bool anyDay_ = false;
  Day first_, last_;
  int64_t messages_ = 0, delaySum_ = 0, delayCount_ = 0, scanned_ = 0;
};
