#include "app/summary_step.h"

#include "stats/summary_text.h"
#include "support/console.h"
#include "support/run_status.h"
#include "support/whole_file.h"

bool SummaryWanted(const StatConfig& Config) {
  return !Config.SummaryFile.empty() || !Config.PostSummary.empty() ||
         !Config.SummaryHtml.empty() || !Config.SummaryJson.empty();
}

void WriteSummary(const StatConfig& Config, const SummaryModel& Summary) {
  if (Config.SummaryFile.empty()) return;
  ConWrite("Writing summary... ");
  if (ReplaceFileWith(Config.SummaryFile, SummaryText(Summary))) {
    ConWrite("done.\r\n");
  } else {
    ConWrite("Unable to create summary file.\r\n");
    NoteRunFailure();
  }
}
