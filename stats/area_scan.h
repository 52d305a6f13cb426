// The scan of one area.
#pragma once

#include "config/area_def.h"
#include "stats/data_file.h"
#include "stats/echo_stats.h"

// Walks the area's base within its window of days and fills Stats and the area's
// result fields. Returns false after completing the console line with the reason
// ("not defined. Skipped. " or "Unable to open message base.").
bool ScanArea(AreaDef& Area, EchoStats& Stats, DataList& Data);
