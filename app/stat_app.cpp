#include "app/stat_app.h"

#include <string>

#include "config/tosser_readers.h"
#include "stats/area_scan.h"
#include "stats/echo_stats.h"
#include "stats/report.h"
#include "support/console.h"
#include "support/flavour.h"
#include "support/run_status.h"
#include "support/streams.h"
#include "support/text.h"

namespace {

// Area-file types (compared in lower case) and the reader each starts.
struct AreaFileReader {
  std::string_view Type;
  void (*Read)(AreaList& List, const std::string& FileName);
};

constexpr AreaFileReader kAreaFileReaders[] = {
    {"areasbbs", ReadAreasBbs},   {"squish", ReadSquishCfg}, {"partoss", ReadSquishCfg},
    {"fastecho", ReadFastEchoCfg}, {"jt", ReadJtCfg},
    {"fidoconfig", ReadFidoConfig}, {"crashmail", ReadCrashmailPrefs},
};

}  // namespace

StatApp::StatApp(std::string_view ConfigName) {
  RegisterStreamFactories();
  Config = std::make_unique<StatConfig>(ConfigName, ConfigDefaults{DefaultWaitLock()});
  if (!Config->Parse()) {
    Config.reset();
    return;
  }
  LoadAreas();
  LoadDataFile(Config->DataFileName, DataList);
}

StatApp::~StatApp() {
  if (Config) SaveDataFile(Config->DataFileName, DataList);
  DataList.clear();
  Config.reset();
}

void StatApp::LoadAreas() {
  // The native program takes a configuration without a tosser's area file as
  // one that names every base itself.
  if (NativeProgram() && !Config->AreaFileGiven) return;
  const std::string type = LowerStr(Config->AreaFileType);
  for (const auto& reader : kAreaFileReaders) {
    if (type == reader.Type) {
      reader.Read(Config->AreaList, Config->AreaFilePath);
      return;
    }
  }
  ConWrite("Unknown areafile type: " + Config->AreaFileType + "\r\n");
}

void StatApp::MakeStatistics() {
  const AreaList& areas = Config->AreaList;
  for (int i = 0; i < areas.Count(); ++i) {
    AreaDef& area = *areas.At(i);
    EchoStats stats;
    ConWrite("Generating statistic for [" + area.Tag + "]... ");
    // The scan and the report each complete the progress line themselves.
    if (ScanArea(area, stats, DataList))
      WriteReport(area, stats);
    else
      NoteRunFailure();
  }
}

int RunStatistics(std::string_view ConfigName) {
  ResetRunStatus();
  ConWrite(std::string("Norvel/") + PlatformWord() + " v0.2.7.\r\n");
  auto app = std::make_unique<StatApp>(ConfigName);
  const bool configured = app->Config != nullptr;
  if (configured) app->MakeStatistics();
  app.reset();  // saves the data file
  if (!configured) return 1;
  return RunFailed() ? 2 : 0;
}
