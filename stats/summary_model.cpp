/*
 * Accumulates one area's results at a time and turns them into a sorted summary with totals. The
 * Add methods append to lists and running sums; Build copies those lists, sorts the copies and
 * derives the totals, so the builder stays as it was and can take further areas afterwards.
 */
#include "stats/summary_model.h"

#include <algorithm>
#include <tuple>

#include "stats/area_scan.h"
#include "support/charset.h"

namespace {

// Year comes first, so tuples compare in calendar order: 29.02.2024 sorts before 01.03.2024.
template <typename D>
auto DateKey(const D& d) {
  return std::make_tuple(d.Year, d.Month, d.Day);
}

template <typename D>
std::string Text(const D& d) {
  DayCount c;
  c.Day = d.Day;
  c.Month = d.Month;
  c.Year = d.Year;
  return DateText(c);
}

template <typename D>
int64_t Number(const D& d) {
  return DayNumber(d.Day, d.Month, d.Year);
}

// Messages per day by the area report's rule: over the days between the first
// and the last day, or the messages themselves when that is 0.
int64_t PerDay(int64_t Messages, int64_t Days) { return Days > 0 ? Messages / Days : Messages; }

}  // namespace

void SummaryBuilder::AddScanned(const AreaDef& Area, const EchoStats& Stats, int64_t DelaySum,
                                int64_t DelayCount) {
  ++scanned_;
  // Also guards the front() and back() calls below, which need at least one day. Such an area
  // still counts in scanned_.
  if (Area.MsgCount <= 0 || Stats.Days.empty()) {
    empty_.push_back(Area.Tag);
    return;
  }
  SummaryRow row;
  row.Tag = Area.Tag;
  row.Messages = Area.MsgCount;
  row.Users = static_cast<int64_t>(Stats.Writers.size());
  row.PerDay = Area.PerDay;
  row.AvgDelivery = Area.AvgDelivery;
  row.LastDate = Text(Stats.Days.back());
  rows_.push_back(std::move(row));

  // Each name once over all areas; where the area counts names without regard to
  // letter case, the summary does too ("Bob" there is "BOB" elsewhere).
  std::string folded;
  for (size_t i = 0; i < Stats.Writers.size(); ++i) {
    const std::string_view name = Stats.Writers[i].Name;
    if (!Area.IgnoreCase) {
      // Exact and folded names share one set, so "Bob" from a case-sensitive area stays apart from
      // a folded "bob".
      users_.emplace(name);
      continue;
    }
    folded.clear();
    if (Area.Decode)
      AppendFolded(name, folded);
    else
      AppendFoldedCp866(name, folded);
    users_.insert(folded);
  }
  // Taking the ends as earliest and latest relies on Days being in ascending date order.
  const DayCount& f = Stats.Days.front();
  const DayCount& l = Stats.Days.back();
  // first_ starts as all zeros, which would sort before a real date, hence the anyDay_ test.
  if (!anyDay_ || DateKey(f) < DateKey(first_)) first_ = Day{f.Day, f.Month, f.Year};
  if (!anyDay_ || DateKey(l) > DateKey(last_)) last_ = Day{l.Day, l.Month, l.Year};
  anyDay_ = true;
  messages_ += Area.MsgCount;
  // Hours and counts are summed rather than averages, so an area weighs by its count: 38 hours
  // over 5 give 7.
  if (DelaySum > 0 && DelayCount > 0) {
    delaySum_ += DelaySum;
    delayCount_ += DelayCount;
  }
}

void SummaryBuilder::AddNotRead(std::string_view Tag, NotReadReason Reason) {
  notRead_.push_back(SummaryNotRead{std::string(Tag), Reason});
}

SummaryModel SummaryBuilder::Build() const {
  SummaryModel m;
  m.Signature = ProgramSignature();
  m.AreasScanned = scanned_;
  m.Rows = rows_;
  std::stable_sort(m.Rows.begin(), m.Rows.end(), [](const SummaryRow& a, const SummaryRow& b) {
    if (a.Messages != b.Messages) return a.Messages > b.Messages;
    return a.Tag < b.Tag;
  });
  m.Empty = empty_;
  std::stable_sort(m.Empty.begin(), m.Empty.end());
  m.NotRead = notRead_;
  std::stable_sort(m.NotRead.begin(), m.NotRead.end(),
                   [](const SummaryNotRead& a, const SummaryNotRead& b) { return a.Tag < b.Tag; });
  if (anyDay_) {
    m.FirstDate = Text(first_);
    m.LastDate = Text(last_);
    // The end day is not counted in: a single day gives 0, and PerDay then returns the message
    // count.
    m.Days = Number(last_) - Number(first_);
    m.Totals.LastDate = m.LastDate;
  }
  m.Totals.Messages = messages_;
  m.Totals.Users = static_cast<int64_t>(users_.size());
  m.Totals.PerDay = PerDay(messages_, m.Days);
  m.Totals.AvgDelivery = delayCount_ > 0 ? delaySum_ / delayCount_ : 0;
  return m;
}
