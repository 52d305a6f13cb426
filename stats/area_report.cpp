#include "stats/area_report.h"

#include "stats/area_scan.h"
#include "stats/echo_stats.h"
#include "stats/report_html.h"
#include "stats/report_json.h"
#include "stats/report_text.h"
#include "support/console.h"
#include "support/run_status.h"
#include "support/whole_file.h"

namespace {

// The area's page and JSON file, each written whole when the area names it; one
// that cannot be written has a console line of its own and fails the run.
// Whether the page was written.
bool WriteWebFiles(const AreaDef& Area, const ReportModel& Model) {
  bool page = false;
  if (!Area.HtmlFile.empty()) {
    page = ReplaceFileWith(Area.HtmlFile, ReportHtml(Model));
    if (!page) {
      ConWrite("Unable to create html file.\r\n");
      NoteRunFailure();
    }
  }
  if (!Area.JsonFile.empty() && !ReplaceFileWith(Area.JsonFile, ReportJson(Model))) {
    ConWrite("Unable to create json file.\r\n");
    NoteRunFailure();
  }
  return page;
}

}  // namespace

std::optional<ReportModel> ReportArea(AreaDef& Area, DataList& Data, SummaryBuilder* Summary,
                                      bool* PageWritten) {
  ReportModel model;
  {
    EchoStats stats;
    ScanTotals totals;
    if (!ScanArea(Area, stats, Data, &totals)) {
      NoteRunFailure();
      if (Summary != nullptr)
        Summary->AddNotRead(Area.Tag, Area.BasePath.empty() ? NotReadReason::NoBase
                                                            : NotReadReason::CannotOpen);
      return std::nullopt;
    }
    if (Summary != nullptr) Summary->AddScanned(Area, stats, totals.DelaySum, totals.DelayCount);
    model = BuildReport(Area, stats);
  }  // the tables go before the outputs are made
  const bool webFiles = !Area.HtmlFile.empty() || !Area.JsonFile.empty();
  if (Area.OutFile.empty() && webFiles) {
    ConWrite("done.\r\n");  // the page or the JSON file stands for the report
  } else if (Area.OutFile.empty()) {
    ConWrite("No report file defined.\r\n");
    NoteRunFailure();
  } else if (!ReplaceFileWith(Area.OutFile, ReportText(model))) {
    ConWrite("Unable to create report file.\r\n");
    NoteRunFailure();
  } else {
    ConWrite("done.\r\n");
  }
  const bool page = WriteWebFiles(Area, model);
  if (PageWritten != nullptr) *PageWritten = page;
  return model;
}
