// The report file of one scanned area.
#pragma once

#include "config/area_def.h"
#include "stats/echo_stats.h"

// Writes the area's report and completes its console line ("done.", or the
// reason the report could not be written), with CR LF.
void WriteReport(AreaDef& Area, EchoStats& Stats);
