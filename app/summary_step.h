// The summary across areas in a run: collected while the areas are made, then
// written to its file after the last area (and posted, see the post step).
#pragma once

#include "config/stat_config.h"
#include "stats/summary_model.h"

// Whether the configuration asks for the summary in any form.
bool SummaryWanted(const StatConfig& Config);

// Writes the summary's text file whole when the configuration names one, with the
// console line "Writing summary... " completed by "done." or, noted as a failure
// of the run, "Unable to create summary file.", CR LF.
void WriteSummary(const StatConfig& Config, const SummaryModel& Summary);
