// The summary across areas as a code page 866 text in the style of the area
// reports: a title, the summary box and its lines, the table of areas with a
// totals row, the areas without messages, the areas not read and the signature.
// Every line ends with CR LF.
#pragma once

#include <string>

#include "stats/summary_model.h"

std::string SummaryText(const SummaryModel& Summary);
