#include "stats/report_model.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "support/flavour.h"
#include "support/product.h"
#include "support/text.h"

namespace {

// The report's order: the largest value first; entries with equal values in
// reverse order of first appearance (the later entry first). Only the first
// Limit places are sorted.
template <class Entry, class Value>
std::vector<size_t> TopBy(const KeyedList<Entry>& List, size_t Limit, Value value) {
  std::vector<size_t> order(List.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const size_t rows = std::min(Limit, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(rows), order.end(),
                    [&](size_t a, size_t b) {
                      const auto va = value(List[a]), vb = value(List[b]);
                      return va != vb ? va > vb : a > b;
                    });
  order.resize(rows);
  return order;
}

size_t LimitOf(int32_t Limit) { return Limit > 0 ? static_cast<size_t>(Limit) : 0; }

ReportColumn Column(std::string Key, std::string Title, ColumnKind Kind) {
  return ReportColumn{std::move(Key), std::move(Title), Kind};
}

// How the rows show their names: by the spellings kept for their keys (letter
// case ignored), as UTF-8 when the scan decoded them.
struct NameForm {
  const Spellings& Spelled;
  bool Decoded;
  void Fill(ReportRow& Row, std::string_view Key) const {
    Row.Name = std::string(Spelled.Of(Key));
    if (Decoded) Row.NameUtf8 = Row.Name;
  }
};

// The head of a list with a bar: its id, titles and columns, the rows asked for
// and the entries the list holds; the rows are the caller's.
TopList BarListHead(std::string Id, std::string Title, std::string NameTitle,
                    std::vector<ReportColumn> Columns, int32_t Limit, size_t Entries) {
  TopList t;
  t.Id = std::move(Id);
  t.Title = std::move(Title);
  t.NameTitle = std::move(NameTitle);
  t.Columns = std::move(Columns);
  t.HasBar = true;
  t.BarTitle = "->";
  t.Limit = Limit;
  t.Entries = Entries;
  return t;
}

TopList NameTop(std::string Id, std::string Title, const NameList& List, int32_t Limit, const NameForm& Form) {
  TopList t = BarListHead(std::move(Id), std::move(Title), "Name",
                          {Column("messages", "From", ColumnKind::Count)}, Limit, List.size());
  int32_t rank = 0;
  for (size_t i : TopEntries(List, LimitOf(Limit))) {
    const NameCount& e = List[i];
    ReportRow row;
    row.Rank = ++rank;
    Form.Fill(row, e.Name);
    row.Cells = {ReportCell{e.Count, 0}};
    row.Bar = e.Count;
    t.Rows.push_back(std::move(row));
  }
  if (!t.Rows.empty()) t.BarTop = t.Rows.front().Bar;
  return t;
}

TopList SizeTop(const SizeList& List, int32_t Limit, const NameForm& Form) {
  TopList t = BarListHead("sizes", "Toplist by size", "Name",
                          {Column("bytes", "Size", ColumnKind::Bytes), Column("quoted", "Q %", ColumnKind::Share)},
                          Limit, List.size());
  int32_t rank = 0;
  for (size_t i : TopEntries(List, LimitOf(Limit))) {
    const SizeStat& e = List[i];
    ReportRow row;
    row.Rank = ++rank;
    Form.Fill(row, e.Name);
    row.Cells = {ReportCell{e.Size, 0}, ReportCell{e.Quoted, e.Lines}};
    row.Bar = e.Size;
    t.Rows.push_back(std::move(row));
  }
  if (!t.Rows.empty()) t.BarTop = t.Rows.front().Bar;
  return t;
}

// A list of names and one count with a bar, as the writers' list is.
TopList CountTop(std::string Id, std::string Title, std::string NameTitle, ReportColumn Column,
                 const NameList& List, int32_t Limit, const NameForm& Form) {
  TopList t = NameTop(std::move(Id), std::move(Title), List, Limit, Form);
  t.NameTitle = std::move(NameTitle);
  t.Columns = {std::move(Column)};
  return t;
}

// Programs and systems are kept as the texts held them, not decoded.
const Spellings& NoSpellings() {
  static const Spellings none;
  return none;
}

// Writer and recipient of a pair, as its row shows them: "writer -> recipient";
// the rows in the order of the other lists.
TopList PairTop(const PairList& List, int32_t Limit, bool Decoded) {
  TopList t = BarListHead("pairs", "Toplist of pairs", "From -> To",
                          {Column("messages", "Msgs", ColumnKind::Count)}, Limit, List.size());
  // The first rows picked in one pass, with a heap of the rows kept so far
  // (the last of them on top): a list of many pairs needs no order of its own.
  const auto before = [&](size_t a, size_t b) {
    const uint16_t va = List[a].Count, vb = List[b].Count;
    return va != vb ? va > vb : a > b;
  };
  const size_t rows = std::min(LimitOf(Limit), List.size());
  std::vector<size_t> order;
  order.reserve(rows);
  for (size_t i = 0; i < List.size() && rows > 0; ++i) {
    if (order.size() < rows) {
      order.push_back(i);
      std::push_heap(order.begin(), order.end(), before);
    } else if (before(i, order.front())) {
      std::pop_heap(order.begin(), order.end(), before);
      order.back() = i;
      std::push_heap(order.begin(), order.end(), before);
    }
  }
  std::sort_heap(order.begin(), order.end(), before);
  int32_t rank = 0;
  for (size_t n = 0; n < rows; ++n) {
    const PairList::Pair& p = List[order[n]];
    ReportRow row;
    row.Rank = ++rank;
    row.Name = std::string(List.ShownFrom(p)) + " -> " + std::string(List.ShownTo(p));
    if (Decoded) row.NameUtf8 = row.Name;
    row.Cells = {ReportCell{p.Count, 0}};
    row.Bar = p.Count;
    t.Rows.push_back(std::move(row));
  }
  if (!t.Rows.empty()) t.BarTop = t.Rows.front().Bar;
  return t;
}

// The message count of each entry of Stats.Sizes: the writer of the same key.
// The scan adds both at once, so that entry i of one is entry i of the other;
// tables filled otherwise are matched by their keys.
std::vector<int64_t> SizeMessages(const EchoStats& Stats) {
  std::vector<int64_t> out(Stats.Sizes.size(), 0);
  bool aligned = Stats.Sizes.size() == Stats.Writers.size();
  for (size_t i = 0; aligned && i < out.size(); ++i) {
    aligned = Stats.Sizes[i].Name == Stats.Writers[i].Name;
    out[i] = Stats.Writers[i].Count;
  }
  if (aligned) return out;
  std::unordered_map<std::string_view, int64_t> messages;
  for (const NameCount* w : Stats.Writers) messages.emplace(w->Name, w->Count);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto it = messages.find(Stats.Sizes[i].Name);
    out[i] = it == messages.end() ? 0 : it->second;
  }
  return out;
}

std::vector<size_t> QuoterOrder(const EchoStats& Stats, const std::vector<int64_t>& Messages,
                                size_t Limit, int32_t Least, size_t* Entries) {
  struct Candidate {
    size_t At;
    int64_t Quoted, Lines, Messages;
  };
  std::vector<Candidate> found;
  for (size_t i = 0; i < Stats.Sizes.size(); ++i) {
    const SizeStat& e = Stats.Sizes[i];
    if (e.Quoted > 0 && e.Lines > 0 && Messages[i] >= Least)
      found.push_back({i, e.Quoted, e.Lines, Messages[i]});
  }
  if (Entries != nullptr) *Entries = found.size();
  const size_t rows = std::min(Limit, found.size());
  std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(rows), found.end(),
                    [](const Candidate& a, const Candidate& b) {
                      // Shares compared exactly: a.Quoted / a.Lines against b.Quoted / b.Lines.
                      const int64_t x = a.Quoted * b.Lines, y = b.Quoted * a.Lines;
                      if (x != y) return x > y;
                      if (a.Messages != b.Messages) return a.Messages > b.Messages;
                      return a.At < b.At;
                    });
  std::vector<size_t> out;
  for (size_t k = 0; k < rows; ++k) out.push_back(found[k].At);
  return out;
}

TopList QuoterTop(const EchoStats& Stats, int32_t Limit, int32_t Least, const NameForm& Form) {
  TopList t = BarListHead("quoters", "Toplist of quoters", "Name",
                          {Column("messages", "Msgs", ColumnKind::Count), Column("quoted", "Q %", ColumnKind::Share)},
                          Limit, 0);  // the entries: the writers that qualify, counted below
  const std::vector<int64_t> messages = SizeMessages(Stats);
  int32_t rank = 0;
  for (size_t i : QuoterOrder(Stats, messages, LimitOf(Limit), Least, &t.Entries)) {
    const SizeStat& e = Stats.Sizes[i];
    ReportRow row;
    row.Rank = ++rank;
    Form.Fill(row, e.Name);
    row.Cells = {ReportCell{messages[i], 0}, ReportCell{e.Quoted, e.Lines}};
    // The share in hundredths of a per cent: enough for a bar of any width here.
    row.Bar = int64_t{e.Quoted} * 10000 / e.Lines;
    t.Rows.push_back(std::move(row));
  }
  if (!t.Rows.empty()) t.BarTop = t.Rows.front().Bar;
  return t;
}

TopList SubjectTop(const NameList& List, int32_t Limit, const NameForm& Form) {
  TopList t = NameTop("subjects", "Toplist of subjects", List, Limit, Form);
  t.Columns = {Column("messages", "Total", ColumnKind::Count)};
  t.HasBar = false;
  t.BarTitle.clear();
  t.BarTop = 0;
  for (ReportRow& row : t.Rows) row.Bar = 0;
  return t;
}

Chart DayChart(const DayList& Days) {
  Chart c;
  c.Id = "days";
  c.Title = "By days";
  c.LabelTitle = "Date";
  c.Axis = ChartAxis::Days;
  for (const auto& d : Days) {
    ChartPoint p;
    p.Date = ReportDay{d->Day, d->Month, d->Year};
    p.Count = d->Count;
    c.Top = std::max(c.Top, p.Count);
    c.Points.push_back(p);
  }
  return c;
}

// A chart of N points numbered from First, with counts Counts[0..N-1].
template <size_t N>
Chart IndexChart(std::string Id, std::string Title, std::string LabelTitle, ChartAxis Axis,
                 int32_t First, const int32_t (&Counts)[N]) {
  Chart c;
  c.Id = std::move(Id);
  c.Title = std::move(Title);
  c.LabelTitle = std::move(LabelTitle);
  c.Axis = Axis;
  for (size_t i = 0; i < N; ++i) {
    ChartPoint p;
    p.Index = First + static_cast<int32_t>(i);
    p.Count = Counts[i];
    c.Top = std::max(c.Top, p.Count);
    c.Points.push_back(p);
  }
  return c;
}

// Monday first, Index 1 to 7.
Chart WeekdayChart(const int32_t (&Weekdays)[7]) {
  return IndexChart("weekdays", "By weekdays", "Day", ChartAxis::Weekdays, 1, Weekdays);
}

Chart HourChart(const int32_t (&Hours)[24]) {
  return IndexChart("hours", "By time", "H", ChartAxis::Hours, 0, Hours);
}

ReportDay DayOf(const DayCount& D) { return ReportDay{D.Day, D.Month, D.Year}; }

}  // namespace

std::vector<size_t> TopEntries(const NameList& List, size_t Limit) {
  return TopBy(List, Limit, [](const NameCount& e) { return e.Count; });
}

std::vector<size_t> TopEntries(const SizeList& List, size_t Limit) {
  return TopBy(List, Limit, [](const SizeStat& e) { return e.Size; });
}

std::string NameAsUtf8(const ReportRow& Row, Charset Set) {
  if (Row.NameUtf8) return *Row.NameUtf8;
  std::string out;
  AppendDecoded(Set, Row.Name, out);
  return out;
}

std::vector<size_t> QuoterEntries(const EchoStats& Stats, size_t Limit, int32_t Least) {
  return QuoterOrder(Stats, SizeMessages(Stats), Limit, Least, nullptr);
}

const std::string& SectionId(const ReportSection& S) {
  return std::visit([](const auto& s) -> const std::string& { return s.Id; }, S);
}

ReportSignature ProgramSignature() {
  return ReportSignature{std::string(kProductName), PlatformWord(), std::string(kProductVersion)};
}

ReportModel BuildReport(const AreaDef& Area, const EchoStats& Stats) {
  ReportModel m;
  ReportSummary& s = m.Summary;
  s.Tag = UpperStr(Area.Tag);
  if (!Stats.Days.empty()) {
    s.FirstDay = DayOf(Stats.Days.front());
    s.LastDay = DayOf(Stats.Days.back());
  }
  s.Messages = Area.MsgCount;
  s.Users = static_cast<int64_t>(Stats.Writers.size());
  s.Days = Area.DaysToStat;
  s.PerDay = Area.PerDay;
  s.AvgDeliveryHours = Area.AvgDelivery;

  const NameForm writers{Stats.WriterSpellings, Area.Decode};
  const NameForm recipients{Stats.RecipientSpellings, Area.Decode};
  const NameForm subjects{Stats.SubjectSpellings, Area.Decode};
  if (Area.ByFrom > 0)
    m.Sections.emplace_back(NameTop("writers", "Toplist of writers", Stats.Writers, Area.ByFrom, writers));
  if (Area.ByTo > 0)
    m.Sections.emplace_back(
        NameTop("recipients", "Toplist of readers", Stats.Recipients, Area.ByTo, recipients));
  if (Area.BySize > 0) m.Sections.emplace_back(SizeTop(Stats.Sizes, Area.BySize, writers));
  if (Area.BySubjects > 0) m.Sections.emplace_back(SubjectTop(Stats.Subjects, Area.BySubjects, subjects));
  if (Area.ByQuoters > 0)
    m.Sections.emplace_back(QuoterTop(Stats, Area.ByQuoters, Area.ByQuotersMin, writers));
  const NameForm texts{NoSpellings(), false};
  if (Area.ByPrograms > 0)
    m.Sections.emplace_back(CountTop("programs", "Toplist of programs", "Program",
                                     Column("messages", "Msgs", ColumnKind::Count), Stats.Programs,
                                     Area.ByPrograms, texts));
  if (Area.BySystems > 0)
    m.Sections.emplace_back(CountTop("systems", "Toplist of systems", "System",
                                     Column("messages", "Msgs", ColumnKind::Count), Stats.Systems,
                                     Area.BySystems, texts));
  if (Area.ByPairs > 0)
    m.Sections.emplace_back(PairTop(Stats.Pairs, Area.ByPairs, Area.Decode));
  if (Area.ByTotal > 0)
    m.Sections.emplace_back(CountTop("total", "Toplist by total", "Name",
                                     Column("total", "Total", ColumnKind::Count), Stats.Totals,
                                     Area.ByTotal, NameForm{Stats.TotalSpellings, Area.Decode}));
  if (Area.ByDays) m.Sections.emplace_back(DayChart(Stats.Days));
  if (Area.ByWeekday) m.Sections.emplace_back(WeekdayChart(Stats.Weekdays));
  if (Area.ByTime) m.Sections.emplace_back(HourChart(Stats.Hours));

  m.Signature = ProgramSignature();
  m.TextCharset = Area.ReportCharset;
  m.NameCharset = FindCharset(Area.Charset).value_or(Charset::CP866);
  return m;
}
