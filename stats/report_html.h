// The report of one area as a web page, rendered from its model
// (stats/report_model.h): the echo summary, then every section of the model in
// its order, each top list as a table with bars and each chart as an inline SVG,
// and the signature. Names are shown as UTF-8 (as the scan decoded them, else
// read in the area's character set) and escaped. See stats/html_page.h for what
// every page is.
#pragma once

#include <string>

#include "stats/report_model.h"

std::string ReportHtml(const ReportModel& Model);
