#include "stats/report.h"

#include <algorithm>

#include "stats/data_file.h"
#include "support/console.h"
#include "support/flavour.h"
#include "support/run_status.h"
#include "support/text.h"

namespace {

// The block and box-drawing characters, as bytes of code page 866.
constexpr char kLowerHalf = '\xDC';  // lower half block: bar cell
constexpr char kCorner = '\xDA';     // light down and right: an empty bar
constexpr char kRightHalf = '\xDE';  // right half block: left part of an hour cell
constexpr char kFull = '\xDB';       // full block: right part of an hour cell

// Table and chart lines are written below in ASCII and mapped to code page 866 by
// these pattern characters; every other character stands for itself.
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
    {'|', '\xB3'},  // light vertical
    {'#', '\xFC'},  // numero sign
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

std::string Num(int64_t n) { return std::to_string(n); }

// Right-aligned in at least Width characters.
std::string RightAlign(std::string s, size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

// The first N characters of PadRight(S, ' ', Pad).
std::string NameColumn(std::string_view s, int32_t pad, size_t n) {
  return PadRight(s, ' ', pad).substr(0, n);
}

class Report {
 public:
  void Line(std::string_view s) {
    text_.append(s);
    text_.append("\r\n");
  }
  void Box(std::string_view pattern) { Line(Glyphs(pattern)); }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

std::string Rank(size_t i) { return RightAlign(Num(static_cast<int64_t>(i)), 3) + " "; }

void NameTable(Report& r, std::string_view title, const NameList& list, int32_t limit) {
  r.Line("");
  r.Line(title);
  r.Box("{==^=======================^======^==========================================}");
  r.Box("| #| Name                  | From |->                                        |");
  r.Box("[==_=======================_======_==========================================]");
  const size_t rows = std::min(list.size(), static_cast<size_t>(limit));
  const int32_t top = rows ? list[0].Count : 0;
  for (size_t i = 0; i < rows; ++i) {
    const NameCount& e = list[i];
    r.Line(Rank(i + 1) + NameColumn(e.Name, 30, 23) + " " + RightAlign(Num(e.Count), 6) + " " +
           BarText(e.Count, 42, top));
  }
}

void SizeTable(Report& r, const SizeList& list, int32_t limit) {
  r.Line("");
  r.Line(" Toplist by size");
  r.Box("{==^=======================^========^=====^==================================}");
  r.Box("| #| Name                  |  Size  | Q % |->                                |");
  r.Box("[==_=======================_========_=====_==================================]");
  const size_t rows = std::min(list.size(), static_cast<size_t>(limit));
  const int32_t top = rows ? list[0].Size : 0;
  for (size_t i = 0; i < rows; ++i) {
    const SizeStat& e = list[i];
    r.Line(Rank(i + 1) + NameColumn(e.Name, 25, 23) + " " + RightAlign(Num(e.Size), 8) +
           QuoteShare(e) + " " + BarText(e.Size, 34, top));
  }
}

void SubjectTable(Report& r, const NameList& list, int32_t limit) {
  r.Line("");
  r.Line(" Toplist of subjects");
  r.Box("{==^=================================================================^=======}");
  r.Box("| #| Name                                                            | Total |");
  r.Box("[==_=================================================================_=======]");
  const size_t rows = std::min(list.size(), static_cast<size_t>(limit));
  for (size_t i = 0; i < rows; ++i) {
    const NameCount& e = list[i];
    r.Line(Rank(i + 1) + PadRight(e.Name, ' ', 65) + " " + Num(e.Count));
  }
}

void DayChart(Report& r, const DayList& days) {
  r.Line("");
  r.Line(" By days");
  r.Box("{========^===================================================================}");
  r.Box("| Date   |                                                                   |");
  r.Box("[========_====^==============================================================]");
  int32_t top = 0;
  for (const auto& d : days) top = std::max<int32_t>(top, d->Count);
  for (const auto& d : days) {
    // Two digits of the year: the third and fourth characters of its decimal text.
    const std::string year = Num(d->Year);
    const std::string yy = year.size() > 2 ? year.substr(2, 2) : std::string();
    r.Line(TwoDigits(d->Day) + "." + TwoDigits(d->Month) + "." + yy + RightAlign(Num(d->Count), 5) +
           " " + Glyphs("|") + BarText(d->Count, 62, top));
  }
  r.Box("              `~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~>");
}

void TimeChart(Report& r, const int32_t (&hours)[24]) {
  r.Line("");
  r.Line(" By time");
  r.Box("{===^========================================================================}");
  r.Box("| H | 0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 |");
  r.Box("[===+=+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+=]");
  int32_t top = 0;
  for (int32_t h : hours) top = std::max(top, h);
  // Column heights out of 20, rounded; with no message at all every column is empty.
  int64_t height[24] = {};
  for (int h = 0; h < 24; ++h)
    height[h] = top > 0 ? RoundDiv(static_cast<int64_t>(hours[h]) * 20, top) : 0;
  const std::string filled = {kRightHalf, kFull, ' '};
  for (int level = 20; level >= 1; --level) {
    std::string row = Glyphs("    |");
    for (int h = 0; h < 24; ++h) row += height[h] >= level ? filled : std::string("   ");
    r.Line(row);
  }
  r.Box("    [=+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+==+=>");
  r.Line("      0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19 20 21 22 23  ");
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

std::string BarText(int32_t V, int32_t W, int32_t M) {
  const int64_t k = M > 0 ? static_cast<int64_t>(V) * W / M : 0;
  if (k <= 0) return std::string(1, kCorner);
  return std::string(static_cast<size_t>(k), kLowerHalf);
}

std::string QuoteShare(const SizeStat& S) {
  // Worked in integers from Quoted and Lines, so that a value exactly halfway
  // between two tenths always rounds away from zero.
  int64_t whole = 0, tenths = 0;
  if (S.Lines != 0) {
    whole = static_cast<int64_t>(S.Quoted) * 100 / S.Lines;
    tenths = RoundDiv(static_cast<int64_t>(S.Quoted) * 1000, S.Lines);
  }
  const int64_t mag = tenths < 0 ? -tenths : tenths;
  std::string value = (tenths < 0 ? "-" : "") + Num(mag / 10) + "." + Num(mag % 10);
  return (whole < 10 ? " 0" : " ") + RightAlign(value, 3) + "%";
}

std::string ReportText(const AreaDef& Area, EchoStats& Stats) {
  Resort(Stats.Writers);
  Resort(Stats.Recipients);
  Resort(Stats.Subjects);
  Resort(Stats.Sizes);

  Report r;
  r.Line(" Statistics for echo: [" + UpperStr(Area.Tag) + "]");
  r.Line("");
  r.Box("{============================================================================}");
  r.Box("| Echo summary                                                               |");
  r.Box("[============================================================================]");
  r.Line("  Period: " + Area.FirstDate + "-" + Area.LastDate);
  r.Line("  Messgaes: " + Num(Area.MsgCount));
  r.Line("  Users: " + Num(static_cast<int64_t>(Stats.Writers.size())));
  r.Line("  Days: " + Num(Area.DaysToStat));
  r.Line("  Messsages per day: " + Num(Area.PerDay));
  r.Line("  Average delivering time (hours): " + Num(Area.AvgDelivery));
  if (Area.ByFrom > 0) NameTable(r, " Toplist of writers", Stats.Writers, Area.ByFrom);
  if (Area.ByTo > 0) NameTable(r, " Toplist of readers", Stats.Recipients, Area.ByTo);
  if (Area.BySize > 0) SizeTable(r, Stats.Sizes, Area.BySize);
  if (Area.BySubjects > 0) SubjectTable(r, Stats.Subjects, Area.BySubjects);
  if (Area.ByDays) DayChart(r, Stats.Days);
  if (Area.ByTime) TimeChart(r, Stats.Hours);
  r.Line("");
  r.Line(std::string("// Norvel/") + PlatformWord() + " ver.0.2.7.");
  return r.Take();
}

void WriteReport(AreaDef& Area, EchoStats& Stats) {
  const std::string text = ReportText(Area, Stats);
  if (Area.OutFile.empty()) {
    ConWrite("No report file defined.\r\n");
    NoteRunFailure();
    return;
  }
  if (!ReplaceFileWith(Area.OutFile, text)) {
    ConWrite("Unable to create report file.\r\n");
    NoteRunFailure();
    return;
  }
  ConWrite("done.\r\n");
}
