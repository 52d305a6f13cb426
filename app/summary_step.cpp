/*
 * Decides whether a run needs a summary and writes it in the configured forms. An empty file name
 * means that the form is not wanted. The forms are independent: a failed write is noted for the
 * exit status and the next form is still tried. A summary may be wanted for posting alone, and
 * then nothing is written here.
 */
#include "app/summary_step.h"

#include "stats/summary_json.h"
#include "stats/summary_text.h"
#include "support/console.h"
#include "support/run_status.h"
#include "support/whole_file.h"

bool SummaryWanted(const StatConfig& Config) {
  return !Config.SummaryFile.empty() || !Config.PostSummary.empty() ||
         !Config.SummaryHtml.empty() || !Config.SummaryJson.empty();
}

namespace {

// Success and an empty name are both silent; only a failure prints a line.
void WriteWhole(const std::string& FileName, std::string_view Bytes, std::string_view Kind) {
  if (FileName.empty() || ReplaceFileWith(FileName, Bytes)) return;
  ConWrite("Unable to create " + std::string(Kind) + " file.\r\n");
  NoteRunFailure();
}

}  // namespace

void WriteSummary(const StatConfig& Config, const SummaryModel& Summary,
                  const std::vector<AreaPageLink>& Pages) {
  if (!Config.SummaryFile.empty()) {
    ConWrite("Writing summary... ");
    if (ReplaceFileWith(Config.SummaryFile, SummaryText(Summary))) {
      ConWrite("done.\r\n");
    } else {
      ConWrite("Unable to create summary file.\r\n");
      NoteRunFailure();
    }
  }
  if (!Config.SummaryHtml.empty()) WriteWhole(Config.SummaryHtml, SummaryHtml(Summary, Pages), "html");
  if (!Config.SummaryJson.empty()) WriteWhole(Config.SummaryJson, SummaryJson(Summary), "json");
}
