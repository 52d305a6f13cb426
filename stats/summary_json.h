// The summary across areas as JSON (nlohmann::json), in the manner of an area's
// JSON file (stats/report_json.h): "format": 1, the figures under plain English
// names, dates as "YYYY-MM-DD". The README describes the schema.
#pragma once

#include <string>

#include "stats/summary_model.h"

std::string SummaryJson(const SummaryModel& Summary);
