// The summary across areas in a run: collected while the areas are made, then
// written to its file after the last area (and posted, see the post step).
#pragma once

#include <vector>

#include "config/stat_config.h"
#include "stats/summary_html.h"
#include "stats/summary_model.h"

// Whether the configuration asks for the summary in any form.
bool SummaryWanted(const StatConfig& Config);

// Writes the summary's text file whole when the configuration names one, with the
// console line "Writing summary... " completed by "done." or, noted as a failure
// of the run, "Unable to create summary file.", CR LF. Then the summary's page
// (summaryhtml, linking to the areas' Pages) and JSON file (summaryjson), when
// named, are written whole; each that cannot be written has the line "Unable to
// create html file." or "Unable to create json file." and fails the run.
void WriteSummary(const StatConfig& Config, const SummaryModel& Summary,
                  const std::vector<AreaPageLink>& Pages = {});
