// Placeholder until the report lands.
#include "stats/report.h"

#include "support/console.h"

void WriteReport(AreaDef&, EchoStats&) { ConWrite("done.\r\n"); }
