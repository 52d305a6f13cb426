#include "stats/report_text.h"

#include <algorithm>

#include "support/charset.h"
#include "support/text.h"

namespace {

// ---- Code page 866 ----

// The block and box-drawing characters, as bytes of code page 866.
constexpr char kLowerHalf = '\xDC';   // lower half block: bar cell
constexpr char kCorner = '\xDA';      // light down and right: an empty bar
constexpr char kRightHalf = '\xDE';   // right half block: left part of an hour cell
constexpr char kFull = '\xDB';        // full block: right part of an hour cell
constexpr char kVertical = '\xB3';    // light vertical: a column border, a chart's axis
constexpr char kNumeroSign = '\xFC';  // the rank column's title

// Fixed lines are written below in ASCII and mapped to code page 866 by these
// pattern characters; every other character stands for itself. Table headers are
// made from the same patterns.
struct Glyph {
  char pattern;
  char cp866;
};
constexpr Glyph kGlyphs[] = {
    {'{', '\xD5'},  // double horizontal, down and right
    {'}', '\xB8'},  // double horizontal, down and left
    {'[', '\xD4'},  // double horizontal, up and right
    {']', '\xBE'},  // double horizontal, up and left
    {'^', '\xD1'},  // double horizontal, single down
    {'_', '\xCF'},  // double horizontal, single up
    {'+', '\xD8'},  // double horizontal, single vertical
    {'=', '\xCD'},  // double horizontal
    {'|', kVertical},
    {'`', '\xC0'},  // light up and right
    {'~', '\xC4'},  // light horizontal
};

std::string Glyphs(std::string_view pattern) {
  std::string out(pattern);
  for (char& c : out)
    for (const Glyph& g : kGlyphs)
      if (c == g.pattern) {
        c = g.cp866;
        break;
      }
  return out;
}

// ---- Widths ----

// Every box line is this many characters wide, borders included.
constexpr int32_t kLineWidth = 78;
// The rank column: its title cell is kRankWidth wide; a row's rank is right-aligned
// in one more (the left border's place) and followed by the border's blank.
constexpr int32_t kRankWidth = 2;
constexpr size_t kRankCell = kRankWidth + 1;
// The name columns of the top lists.
constexpr int32_t kNameWidth = 23;
constexpr int32_t kSubjectWidth = 65;
constexpr int32_t kProgramWidth = 35;
constexpr int32_t kPairWidth = 47;  // "writer -> recipient"
// Figure columns.
constexpr int32_t kCountWidth = 6;
constexpr int32_t kSizeWidth = 8;
constexpr int32_t kShareWidth = 5;
constexpr int32_t kWideShareWidth = 6;  // room for "100.0%"
constexpr int32_t kTotalWidth = 7;
// The chart by days: the date label, the count after it, then the axis and bars.
constexpr int32_t kDateWidth = 8;
constexpr int32_t kDayCountWidth = 5;
// The chart by hours: a column of kHourCell characters per hour, kHourLevels high.
constexpr int kHourLevels = 20;

// ---- Table descriptions ----

enum class Align { Left, Right };

struct CellLayout {
  int32_t Width;
  Align How;  // Left: written as is in the last column, padded otherwise
};

// How a top list is laid out: the name column, then one cell per column of the
// model's list; the bar, when the list has one, takes the rest of the line.
struct TopListLayout {
  std::string_view Id;
  int32_t NameWidth;
  bool CutName;  // a longer name is cut to the column; otherwise it pushes the rest on
  std::vector<CellLayout> Cells;
};

// The descriptions as constants (nothing is allocated before it is needed).
constexpr size_t kMostCells = 4;
struct TopListDescription {
  std::string_view Id;
  int32_t NameWidth;
  bool CutName;
  size_t CellCount;
  CellLayout Cells[kMostCells];
};

constexpr TopListDescription kTopLists[] = {
    {"writers", kNameWidth, true, 1, {{kCountWidth, Align::Right}}},
    {"recipients", kNameWidth, true, 1, {{kCountWidth, Align::Right}}},
    {"sizes", kNameWidth, true, 2, {{kSizeWidth, Align::Right}, {kShareWidth, Align::Right}}},
    {"subjects", kSubjectWidth, false, 1, {{kTotalWidth, Align::Left}}},
    {"quoters", kNameWidth, true, 2, {{kCountWidth, Align::Right}, {kWideShareWidth, Align::Right}}},
    {"programs", kProgramWidth, true, 1, {{kCountWidth, Align::Right}}},
    {"systems", kNameWidth, true, 1, {{kCountWidth, Align::Right}}},
    {"pairs", kPairWidth, true, 1, {{kCountWidth, Align::Right}}},
    {"total", kNameWidth, true, 1, {{kCountWidth, Align::Right}}},
};

// A list without a description of its own: a cut name and counts.
TopListLayout LayoutOf(const TopList& List) {
  for (const TopListDescription& d : kTopLists)
    if (d.Id == List.Id) return {d.Id, d.NameWidth, d.CutName, {d.Cells, d.Cells + d.CellCount}};
  TopListLayout l{List.Id, kNameWidth, true, {}};
  l.Cells.assign(List.Columns.size(), CellLayout{kCountWidth, Align::Right});
  return l;
}

// How a chart of one bar per point is laid out: label, count, axis, bars.
struct BarChartLayout {
  std::string_view Id;
  int32_t LabelWidth;
  int32_t CountWidth;
};

constexpr BarChartLayout kBarCharts[] = {
    {"days", kDateWidth, kDayCountWidth},
    {"weekdays", kDateWidth, kDayCountWidth},
};

// ---- Pieces ----

std::string Num(int64_t n) { return std::to_string(n); }

// Right-aligned in at least Width characters.
std::string RightAlign(std::string s, size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

// Text centred in Width characters (an odd blank to the right).
std::string Centred(std::string_view s, int32_t width) {
  const size_t w = static_cast<size_t>(width);
  if (s.size() >= w) return std::string(s);
  const size_t left = (w - s.size()) / 2;
  return std::string(left, ' ') + std::string(s) + std::string(w - s.size() - left, ' ');
}

// The report's lines in its character set. Everything but the names is put
// together in code page 866 (box drawing and block characters among it) and
// written in UTF-8, when the report is, as the Unicode characters of those bytes.
class Lines {
 public:
  explicit Lines(bool Utf8) : utf8_(Utf8) {}
  bool Utf8() const { return utf8_; }
  void Line(std::string_view s) {
    Put(s);
    text_.append("\r\n");
  }
  // A line whose Cell (a name in its column) is in the report's character set already.
  void Line(std::string_view Head, std::string_view Cell, std::string_view Tail) {
    Put(Head);
    text_.append(Cell);
    Put(Tail);
    text_.append("\r\n");
  }
  void Box(std::string_view pattern) { Line(Glyphs(pattern)); }
  std::string Take() { return std::move(text_); }

 private:
  void Put(std::string_view s) {
    if (utf8_) {
      AppendDecoded(Charset::CP866, s, text_);
    } else {
      text_.append(s);
    }
  }
  bool utf8_;
  std::string text_;
};

}  // namespace

std::string ShowableUtf8(std::string_view Name) {
  std::string out;
  for (size_t i = 0; i < Name.size();) {
    const size_t from = i;
    const char32_t c = NextUtf8(Name, i);
    const bool hidden = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
                        (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    if (hidden) {
      AppendUtf8(out, kReplacement);
    } else {
      out.append(Name.substr(from, i - from));
    }
  }
  return out;
}

namespace {

// A row's name in its column, in the report's character set: padded with blanks
// to Width characters and, with Cut, cut to them. In code page 866 a decoded name
// shows "?" for each character the code page lacks; a name not decoded is its bytes.
std::string NameCell(const ReportRow& Row, int32_t Width, bool Cut, bool Utf8) {
  const size_t width = static_cast<size_t>(Width);
  std::string name;
  if (!Utf8) {
    if (Row.NameUtf8) {
      AppendCp866(*Row.NameUtf8, name);
    } else {
      name = Row.Name;
    }
    name = PadRight(name, ' ', Width);
    if (Cut) name.resize(width);
    return name;
  }
  if (Row.NameUtf8) {
    name = ShowableUtf8(*Row.NameUtf8);
  } else {
    std::string decoded;
    AppendDecoded(Charset::CP866, Row.Name, decoded);
    name = ShowableUtf8(decoded);
  }
  const size_t length = Utf8Length(name);
  if (length < width) name.append(width - length, ' ');
  if (Cut) name.resize(Utf8Prefix(name, width).size());
  return name;
}

// The three lines of a table head: a rule of Fill with Join between the cells
// and Left and Right at the ends, the titles between borders, the rule again.
struct HeadCell {
  int32_t Width;
  std::string Title;  // already placed in its Width
};

std::string Rule(const std::vector<HeadCell>& cells, char left, char join, char right) {
  std::string s(1, left);
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) s += join;
    s.append(static_cast<size_t>(cells[i].Width), '=');
  }
  s += right;
  return Glyphs(s);
}

void TableHead(Lines& out, const std::vector<HeadCell>& cells) {
  out.Line(Rule(cells, '{', '^', '}'));
  std::string titles(1, kVertical);
  for (const HeadCell& c : cells) titles += c.Title + kVertical;
  out.Line(titles);
  out.Line(Rule(cells, '[', '_', ']'));
}

std::string CellText(const ReportColumn& Column, const ReportCell& Cell) {
  return Column.Kind == ColumnKind::Share ? ShareText(Cell.Value, Cell.Whole) : Num(Cell.Value);
}

// ---- Sections ----

void TopListText(Lines& out, const TopList& list) {
  const TopListLayout layout = LayoutOf(list);
  std::vector<HeadCell> head;
  head.push_back({kRankWidth, std::string(1, ' ') + kNumeroSign});
  head.push_back({layout.NameWidth, PadRight(" " + list.NameTitle, ' ', layout.NameWidth)});
  int32_t used = 1 + kRankWidth + 1 + layout.NameWidth + 1;  // borders included
  for (size_t i = 0; i < layout.Cells.size(); ++i) {
    const int32_t w = layout.Cells[i].Width;
    const std::string title = i < list.Columns.size() ? list.Columns[i].Title : std::string();
    head.push_back({w, Centred(title, w)});
    used += w + 1;
  }
  const int32_t barWidth = kLineWidth - used - 1;
  if (list.HasBar) head.push_back({barWidth, PadRight(list.BarTitle, ' ', barWidth)});

  out.Line("");
  out.Line(" " + list.Title);
  TableHead(out, head);
  for (const ReportRow& row : list.Rows) {
    const std::string rank = RightAlign(Num(row.Rank), kRankCell) + " ";
    const std::string name = NameCell(row, layout.NameWidth, layout.CutName, out.Utf8());
    std::string line;
    for (size_t i = 0; i < layout.Cells.size() && i < row.Cells.size() && i < list.Columns.size(); ++i) {
      const CellLayout& c = layout.Cells[i];
      std::string text = CellText(list.Columns[i], row.Cells[i]);
      const bool last = !list.HasBar && i + 1 == layout.Cells.size();
      if (c.How == Align::Right)
        text = RightAlign(std::move(text), static_cast<size_t>(c.Width));
      else if (!last)
        text = PadRight(text, ' ', c.Width);
      line += " " + text;
    }
    if (list.HasBar) line += " " + BarText(row.Bar, barWidth, list.BarTop);
    out.Line(rank, name, line);
  }
}

// The label of a point of a bar chart; a weekday's name filled to Width.
std::string PointLabel(const Chart& chart, const ChartPoint& p, int32_t Width) {
  switch (chart.Axis) {
    case ChartAxis::Days: {
      // Two digits of the year: the third and fourth characters of its decimal text.
      const std::string year = Num(p.Date.Year);
      const std::string yy = year.size() > 2 ? year.substr(2, 2) : std::string();
      return TwoDigits(p.Date.Day) + "." + TwoDigits(p.Date.Month) + "." + yy;
    }
    case ChartAxis::Weekdays: {
      static constexpr std::string_view kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
      if (p.Index < 1 || p.Index > 7) break;
      return PadRight(kDays[p.Index - 1], ' ', Width);
    }
    case ChartAxis::Hours:
      break;
  }
  return Num(p.Index);
}

void BarChartText(Lines& out, const Chart& chart, const BarChartLayout& layout) {
  // The axis stands after the label, the count and a blank.
  const int32_t axis = layout.LabelWidth + layout.CountWidth + 1;
  const int32_t barWidth = kLineWidth - 2 - axis;
  out.Line("");
  out.Line(" " + chart.Title);
  out.Line(Glyphs("{" + std::string(static_cast<size_t>(layout.LabelWidth), '=') + "^" +
                  std::string(static_cast<size_t>(kLineWidth - 3 - layout.LabelWidth), '=') + "}"));
  out.Line(kVertical + PadRight(" " + chart.LabelTitle, ' ', layout.LabelWidth) + kVertical +
           std::string(static_cast<size_t>(kLineWidth - 3 - layout.LabelWidth), ' ') + kVertical);
  out.Line(Glyphs("[" + std::string(static_cast<size_t>(layout.LabelWidth), '=') + "_" +
                  std::string(static_cast<size_t>(axis - layout.LabelWidth - 2), '=') + "^" +
                  std::string(static_cast<size_t>(barWidth), '=') + "]"));
  for (const ChartPoint& p : chart.Points)
    out.Line(PointLabel(chart, p, layout.LabelWidth) +
             RightAlign(Num(p.Count), static_cast<size_t>(layout.CountWidth)) + " " + kVertical +
             BarText(p.Count, barWidth, chart.Top));
  out.Line(std::string(static_cast<size_t>(axis), ' ') +
           Glyphs("`" + std::string(static_cast<size_t>(kLineWidth - axis - 2), '~') + ">"));
}

// The chart by hours: a column per hour, its height out of kHourLevels rounded,
// drawn from the top level down; with no message at all every column is empty.
void HourChartText(Lines& out, const Chart& chart) {
  out.Line("");
  out.Line(" " + chart.Title);
  out.Box("{===^========================================================================}");
  out.Box("| " + chart.LabelTitle +
          " | 0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 |");
  out.Box("[===+=+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+=]");
  std::vector<int64_t> height;
  for (const ChartPoint& p : chart.Points)
    height.push_back(chart.Top > 0 ? RoundDiv(p.Count * kHourLevels, chart.Top) : 0);
  const std::string filled = {kRightHalf, kFull, ' '};
  const std::string empty = "   ";
  for (int level = kHourLevels; level >= 1; --level) {
    std::string row = Glyphs("    |");
    for (const int64_t h : height) row += h >= level ? filled : empty;
    out.Line(row);
  }
  out.Box("    [=+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+=>");
  out.Line("      0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19 20 21 22 23  ");
}

void ChartText(Lines& out, const Chart& chart) {
  if (chart.Axis == ChartAxis::Hours) {
    HourChartText(out, chart);
    return;
  }
  for (const BarChartLayout& l : kBarCharts)
    if (l.Id == chart.Id) {
      BarChartText(out, chart, l);
      return;
    }
  BarChartText(out, chart, BarChartLayout{chart.Id, kDateWidth, kDayCountWidth});
}

std::string DateText(const std::optional<ReportDay>& d) {
  if (!d) return std::string();
  return TwoDigits(d->Day) + "." + TwoDigits(d->Month) + "." + TwoDigits(d->Year);
}

std::string SummaryText(const ReportSummary& s, bool Utf8) {
  Lines out(Utf8);
  out.Line(" Statistics for echo: [" + s.Tag + "]");
  out.Line("");
  out.Box("{============================================================================}");
  out.Box("| Echo summary                                                               |");
  out.Box("[============================================================================]");
  out.Line("  Period: " + DateText(s.FirstDay) + "-" + DateText(s.LastDay));
  out.Line("  Messgaes: " + Num(s.Messages));
  out.Line("  Users: " + Num(s.Users));
  out.Line("  Days: " + Num(s.Days));
  out.Line("  Messsages per day: " + Num(s.PerDay));
  out.Line("  Average delivering time (hours): " + Num(s.AvgDeliveryHours));
  return out.Take();
}

std::string SignatureText(const ReportSignature& s, bool Utf8) {
  Lines out(Utf8);
  out.Line("");
  out.Line("// " + s.Product + "/" + s.Platform + " ver." + s.Version + ".");
  return out.Take();
}

}  // namespace

int64_t RoundDiv(int64_t Num, int64_t Den) {
  if (Den < 0) {
    Num = -Num;
    Den = -Den;
  }
  const int64_t q = Num / Den;
  const int64_t rem = Num % Den;  // same sign as Num
  if (rem * 2 >= Den) return q + 1;
  if (rem * 2 <= -Den) return q - 1;
  return q;
}

std::string PadRight(std::string_view S, char C, int32_t N) {
  std::string out(S);
  if (N > 0 && out.size() < static_cast<size_t>(N))
    out.append(static_cast<size_t>(N) - out.size(), C);
  return out;
}

std::string BarText(int64_t V, int32_t W, int64_t M) {
  const int64_t k = M > 0 ? V * W / M : 0;
  if (k <= 0) return std::string(1, kCorner);
  return std::string(static_cast<size_t>(k), kLowerHalf);
}

std::string ShareText(int64_t Part, int64_t Whole) {
  // Worked in integers, so that a value exactly halfway between two tenths
  // always rounds away from zero.
  int64_t whole = 0, tenths = 0;
  if (Whole != 0) {
    whole = Part * 100 / Whole;
    tenths = RoundDiv(Part * 1000, Whole);
  }
  const int64_t mag = tenths < 0 ? -tenths : tenths;
  std::string value = (tenths < 0 ? "-" : "") + Num(mag / 10) + "." + Num(mag % 10);
  return (whole < 10 ? "0" : "") + RightAlign(value, 3) + "%";
}

std::vector<TextSection> ReportTextSections(const ReportModel& Model) {
  const bool utf8 = Model.TextCharset == ReportCharset::Utf8;
  std::vector<TextSection> out;
  out.push_back({"summary", SummaryText(Model.Summary, utf8)});
  for (const ReportSection& section : Model.Sections) {
    Lines text(utf8);
    if (const auto* list = std::get_if<TopList>(&section)) TopListText(text, *list);
    if (const auto* chart = std::get_if<Chart>(&section)) ChartText(text, *chart);
    out.push_back({SectionId(section), text.Take()});
  }
  out.push_back({"signature", SignatureText(Model.Signature, utf8)});
  return out;
}

std::string ReportText(const ReportModel& Model) {
  std::string text;
  for (TextSection& s : ReportTextSections(Model)) text += s.Bytes;
  return text;
}

std::string ReportText(const AreaDef& Area, const EchoStats& Stats) {
  return ReportText(BuildReport(Area, Stats));
}
