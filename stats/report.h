// The report file of one scanned area: title, echo summary, the top lists of
// writers, recipients, sizes and subjects, the charts by day and by hour, and the
// signature. Code page 866 text, every line ended by CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/area_def.h"
#include "stats/echo_stats.h"

// Re-sorts the four lists of Stats, writes the area's report file as a whole
// (a temporary file renamed over the target) and completes the area's console
// line with CR LF: "done.", "No report file defined." when the area has no report
// file, or "Unable to create report file." when it cannot be written (an existing
// report then stays as it was).
void WriteReport(AreaDef& Area, EchoStats& Stats);

// The whole report's bytes. Re-sorts the four lists of Stats first.
std::string ReportText(const AreaDef& Area, EchoStats& Stats);

// S followed by as many C as make it N characters long; never cut.
std::string PadRight(std::string_view S, char C, int32_t N);
// The bar of V against the maximum M in at most W cells: trunc(V x W / M) lower
// half blocks, or a single corner when that is 0 (also when M is 0 or less).
std::string BarText(int32_t V, int32_t W, int32_t M);
// The quote share column of the size table, " 04.0%" style: the percentage with
// one decimal, rounded half away from zero, after " 0" when its whole part is
// below 10, otherwise after " ".
std::string QuoteShare(const SizeStat& S);
// Num / Den rounded to the nearest integer, halves away from zero; Den must not be 0.
int64_t RoundDiv(int64_t Num, int64_t Den);
