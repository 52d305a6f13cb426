// The text report of one area, rendered from its model (stats/report_model.h):
// title, echo summary, the top lists, the charts and the signature, every line
// ended by CR LF, in the model's TextCharset: code page 866 (names decoded by the
// scan with "?" for what the code page lacks, others as their bytes), or UTF-8
// (box drawing and block characters as their Unicode characters, names as
// decoded, or from code page 866 where the scan did not decode them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/area_def.h"
#include "stats/echo_stats.h"
#include "stats/report_model.h"

// One section of the text: "summary" (the title line and the echo summary), the
// Id of each section of the model in its order, then "signature". Every section
// but the first begins with its blank line; each ends with its last line end.
struct TextSection {
  std::string Id;
  std::string Bytes;
};

// The report split at its section boundaries; the sections' bytes one after
// another are the whole report.
std::vector<TextSection> ReportTextSections(const ReportModel& Model);
// The whole report's bytes.
std::string ReportText(const ReportModel& Model);
// ReportText of BuildReport(Area, Stats).
std::string ReportText(const AreaDef& Area, const EchoStats& Stats);

// S followed by as many C as make it N characters long; never cut.
std::string PadRight(std::string_view S, char C, int32_t N);
// The bar of V against the maximum M in at most W cells: trunc(V x W / M) lower
// half blocks, or a single corner when that is 0 (also when M is 0 or less).
std::string BarText(int64_t V, int32_t W, int64_t M);
// A share column's text, "04.0%" style: Part x 100 / Whole with one decimal,
// rounded half away from zero, after a "0" when its whole part is below 10; a
// Whole of 0 gives "00.0%".
std::string ShareText(int64_t Part, int64_t Whole);
// A name shown in a UTF-8 output: a control character (C0, DEL, C1), a line or
// paragraph separator and a bidirectional embedding, override or isolate become
// U+FFFD, so that a name can neither break the lines of a text nor turn the
// text around it.
std::string ShowableUtf8(std::string_view Name);
// Num / Den rounded to the nearest integer, halves away from zero; Den must not be 0.
int64_t RoundDiv(int64_t Num, int64_t Den);
