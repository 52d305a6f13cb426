// Readers that take message base locations from a tosser's configuration. Each
// prints its console line, never adds or removes areas, leaves passthrough areas
// alone and sets BasePath of the areas it finds by tag.
#pragma once

#include <string>

#include "config/area_def.h"

void ReadAreasBbs(AreaList& List, const std::string& FileName);
void ReadSquishCfg(AreaList& List, const std::string& FileName);  // "squish" and "partoss"
void ReadFastEchoCfg(AreaList& List, const std::string& FileName);
void ReadJtCfg(AreaList& List, const std::string& FileName);
void ReadFidoConfig(AreaList& List, const std::string& FileName);      // husky (hpt)
void ReadCrashmailPrefs(AreaList& List, const std::string& FileName);  // CrashMail II
