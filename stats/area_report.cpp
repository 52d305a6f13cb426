#include "stats/area_report.h"

#include "stats/area_scan.h"
#include "stats/echo_stats.h"
#include "stats/report_text.h"
#include "support/console.h"
#include "support/run_status.h"
#include "support/whole_file.h"

std::optional<ReportModel> ReportArea(AreaDef& Area, DataList& Data, SummaryBuilder* Summary) {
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
  if (Area.OutFile.empty()) {
    ConWrite("No report file defined.\r\n");
    NoteRunFailure();
  } else if (!ReplaceFileWith(Area.OutFile, ReportText(model))) {
    ConWrite("Unable to create report file.\r\n");
    NoteRunFailure();
  } else {
    ConWrite("done.\r\n");
  }
  return model;
}
