// Placeholder until the area scan lands: every area ends as one without a base.
#include "stats/area_scan.h"

#include "support/console.h"

bool ScanArea(AreaDef&, EchoStats&, DataList&) {
  ConWrite("not defined. Skipped. \r\n");
  return false;
}
