// The report of one area as JSON for scripts, rendered from its model
// (stats/report_model.h) with nlohmann::json: every figure of the model under
// plain English names, names as UTF-8 strings (as the scan decoded them, else
// read in the area's character set), and "format": 1. The README describes
// the schema; a later format that changes a field's meaning gets a new number.
#pragma once

#include <string>

#include "stats/report_model.h"

// The JSON text, indented by two blanks, ending with a line feed.
std::string ReportJson(const ReportModel& Model);
// "YYYY-MM-DD".
std::string JsonDate(const ReportDay& Day);
