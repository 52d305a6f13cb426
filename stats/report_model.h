// The report of one scanned area as plain data: the summary figures, the top
// lists already sorted and cut to their limits, the chart series and the
// signature. No layout, no code page, no line ends: the text report
// (stats/report_text.h) and every other output are renderers of this model.
//
// Names and subjects are kept as the bytes the messages held (Name); figures
// are numbers, formatted by each renderer in its own way. The sections come in
// the order the report shows them; a section is either a top list or a chart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/area_def.h"
#include "stats/echo_stats.h"
#include "support/charset.h"

// A calendar day.
struct ReportDay {
  int32_t Day = 0, Month = 0, Year = 0;
  bool operator==(const ReportDay&) const = default;
};

// What a column's figures are: a plain count (messages, lines), a size in
// bytes, or a share (Value out of Whole, e.g. quoted lines out of written lines;
// the renderer works out the ratio, a Whole of 0 being a share of 0).
enum class ColumnKind { Count, Bytes, Share };

struct ReportColumn {
  std::string Key;    // a stable name for machine-readable outputs: "messages", "bytes", "quoted"
  std::string Title;  // the column title the text report prints: "From", "Size", "Q %"
  ColumnKind Kind = ColumnKind::Count;
  bool operator==(const ReportColumn&) const = default;
};

// One figure of a row, in the column of the same place.
struct ReportCell {
  int64_t Value = 0;
  int64_t Whole = 0;  // ColumnKind::Share only
  bool operator==(const ReportCell&) const = default;
};

struct ReportRow {
  int32_t Rank = 0;   // 1 for the first row
  // The name as counted, in the spelling seen first where letter case was
  // ignored (hostile text: escape it in every output).
  std::string Name;
  // The name as UTF-8, where the scan decoded it (then the same as Name); empty
  // where it did not: Name is then the message's bytes, code page 866.
  std::optional<std::string> NameUtf8;
  std::vector<ReportCell> Cells;  // one per column of the list
  int64_t Bar = 0;                // the value the row's bar stands for
  bool operator==(const ReportRow&) const = default;
};

// A top list: rows with a rank, a name, figures and (when HasBar) a bar scaled to
// the list's largest bar value.
struct TopList {
  // "writers", "recipients", "sizes", "subjects", "quoters", "programs",
  // "systems", "pairs", "total"
  std::string Id;
  std::string Title;      // "Toplist of writers"
  std::string NameTitle;  // "Name"
  std::vector<ReportColumn> Columns;
  bool HasBar = false;
  std::string BarTitle;  // "->"
  int64_t BarTop = 0;    // the largest Bar among the rows (the first row's); 0 when there are none
  int32_t Limit = 0;     // rows asked for
  size_t Entries = 0;    // entries the list held before it was cut to Limit
  std::vector<ReportRow> Rows;
  bool operator==(const TopList&) const = default;
};

// What a chart's points stand for.
enum class ChartAxis {
  Days,      // one point per day with messages, in date order (Date)
  Hours,     // 24 points, hour 0 to 23 (Index)
  Weekdays,  // 7 points, Index 1 (Monday) to 7 (Sunday)
};

struct ChartPoint {
  ReportDay Date;     // ChartAxis::Days
  int32_t Index = 0;  // ChartAxis::Hours: the hour; ChartAxis::Weekdays: 1 (Monday) to 7
  int64_t Count = 0;
  bool operator==(const ChartPoint&) const = default;
};

struct Chart {
  std::string Id;          // "days", "weekdays", "hours"
  std::string Title;       // "By days"
  std::string LabelTitle;  // the title of the label column: "Date", "H"
  ChartAxis Axis = ChartAxis::Days;
  std::vector<ChartPoint> Points;
  int64_t Top = 0;  // the largest Count; 0 when there are none
  bool operator==(const Chart&) const = default;
};

using ReportSection = std::variant<TopList, Chart>;

// The section's Id, whichever kind it is.
const std::string& SectionId(const ReportSection& S);

struct ReportSummary {
  std::string Tag;  // upper case, as the area list holds it
  // The first and last day with a counted message; none when nothing was counted.
  std::optional<ReportDay> FirstDay, LastDay;
  int64_t Messages = 0;
  int64_t Users = 0;  // distinct writers
  int64_t Days = 0;   // days from the first to the last day
  int64_t PerDay = 0;
  int64_t AvgDeliveryHours = 0;  // 0 when no message had both dates known
  bool operator==(const ReportSummary&) const = default;
};

struct ReportSignature {
  std::string Product;   // "Norvel"
  std::string Platform;  // "W32", "OS2"
  std::string Version;   // "0.2.7"
  bool operator==(const ReportSignature&) const = default;
};

// This program's signature: its name, platform word and version.
ReportSignature ProgramSignature();

struct ReportModel {
  ReportSummary Summary;
  std::vector<ReportSection> Sections;  // in the order the report shows them
  ReportSignature Signature;
  // The character set of the area's text report (reportcharset): a posted
  // report is in it too, and its CHRS kludge names it.
  ::ReportCharset TextCharset = ReportCharset::Cp866;
  // The area's character set (charset): what the UTF-8 outputs (the page, the
  // JSON file) read a name in that the scan did not decode.
  Charset NameCharset = Charset::CP866;
  bool operator==(const ReportModel&) const = default;
};

// A row's name as UTF-8: as the scan decoded it, else its bytes read as Set.
std::string NameAsUtf8(const ReportRow& Row, Charset Set);

// The model of the area's report from its scan: the summary from the scan's
// results in Area and the writers counted; a top list for each of ByFrom, ByTo,
// BySize, BySubjects, ByQuoters, ByPrograms, BySystems, ByPairs and ByTotal above
// 0, in that order (largest value first, entries with equal values in reverse
// order of first appearance, cut to the limit; the quoters are ordered as
// QuoterEntries gives them); the chart by days when ByDays, by weekdays when
// ByWeekday, by hours when ByTime. Stats is not changed: building twice from one
// scan gives the same model.
ReportModel BuildReport(const AreaDef& Area, const EchoStats& Stats);

// The positions of List's entries in report order (as above), at most Limit of them.
std::vector<size_t> TopEntries(const NameList& List, size_t Limit);
std::vector<size_t> TopEntries(const SizeList& List, size_t Limit);
// The positions in Stats.Sizes of the writers listed as quoters, at most Limit:
// the writers of at least Least messages with quoted lines, by the highest share
// of quoted lines among their written lines, then by more messages, then by
// first appearance.
std::vector<size_t> QuoterEntries(const EchoStats& Stats, size_t Limit, int32_t Least);
