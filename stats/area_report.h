// One area of a run: the scan into fresh tables, the report model, and the
// area's outputs, with the area's console line completed here (the outputs'
// writers say nothing on the console).
#pragma once

#include <optional>

#include "config/area_def.h"
#include "stats/data_file.h"
#include "stats/report_model.h"
#include "stats/summary_model.h"

// Scans Area (ScanArea) and writes its report file whole, completing the console
// line the caller began with CR LF: the scan's reason when the base cannot be
// read, else "done.", "No report file defined." when the area has no report
// file, or "Unable to create report file." when it cannot be written (an
// existing report then stays as it was); each but "done." is noted as a failure
// of the run (support/run_status.h). The area's model when its base was read,
// nothing otherwise. With Summary, the area is added to it: as scanned, or as
// not read.
//
// Then the area's page (HtmlFile) and JSON file (JsonFile), when it names them,
// are written whole; each that cannot be written adds the line "Unable to create
// html file." or "Unable to create json file." (CR LF), noted as a failure. An
// area with a page or a JSON file but no report file ends its line with "done.".
// PageWritten, when given, tells whether the page was written.
std::optional<ReportModel> ReportArea(AreaDef& Area, DataList& Data,
                                      SummaryBuilder* Summary = nullptr, bool* PageWritten = nullptr);
