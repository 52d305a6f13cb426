#include "stats/area_report.h"

#include "stats/area_scan.h"
#include "stats/echo_stats.h"
#include "stats/report_text.h"
#include "support/console.h"
#include "support/run_status.h"
#include "support/whole_file.h"

std::optional<ReportModel> ReportArea(AreaDef& Area, DataList& Data) {
  ReportModel model;
  {
    EchoStats stats;
    if (!ScanArea(Area, stats, Data)) {
      NoteRunFailure();
      return std::nullopt;
    }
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
