/*
 * Runs the program from banner to exit status around one StatApp object. Its constructor parses
 * the configuration, has a tosser reader fill the area list and loads the data file;
 * MakeStatistics then reports the areas, posts them and feeds the summary; the destructor saves
 * the data file. A null Config marks a run that could not be configured, and both the destructor
 * and RunStatistics test it. Failures on the way are noted while the run goes on, and the status
 * is worked out at the end.
 */
#include "app/stat_app.h"

#include <optional>
#include <string>

#include "app/post_step.h"
#include "app/summary_step.h"
#include "config/tosser_readers.h"
#include "stats/area_report.h"
#include "stats/html_page.h"
#include "stats/report_text.h"
#include "stats/summary_text.h"
#include "support/console.h"
#include "support/flavour.h"
#include "support/product.h"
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
    // Dropping Config also keeps the destructor from saving a data list that was never loaded.
    Config.reset();
    return;
  }
  LoadAreas();
  LoadDataFile(Config->DataFileName, DataList);
}

StatApp::~StatApp() {
  if (Config && !SaveDataFile(Config->DataFileName, DataList)) {
    ConWrite("Unable to create datafile!\r\n");
    NoteRunFailure();
  }
  DataList.clear();
  Config.reset();
}

void StatApp::LoadAreas() {
  // The native program takes a configuration without a tosser's area file as
  // one that names every base itself.
  if (NativeProgram() && !Config->AreaFileGiven) return;
  const std::string type = LowerStr(Config->AreaFileType);
  // The match is exact after lower-casing: "Squish" and "PARTOSS" both start ReadSquishCfg.
  for (const auto& reader : kAreaFileReaders) {
    if (type == reader.Type) {
      reader.Read(Config->AreaList, Config->AreaFilePath);
      return;
    }
  }
  ConWrite("Unknown areafile type: " + Config->AreaFileType + "\r\n");
}

void StatApp::MakeStatistics() {
  const PostSetup posting = PostSetupOf(*Config);
  const AreaList& areas = Config->AreaList;
  std::optional<SummaryBuilder> summary;
  // Without a builder, ReportArea gets a null pointer and no summary is collected.
  if (SummaryWanted(*Config)) summary.emplace();
  std::vector<AreaPageLink> pages;  // the areas' pages written, for the summary page
  for (int i = 0; i < areas.Count(); ++i) {
    AreaDef& area = *areas.At(i);
    ConWrite("Generating statistic for [" + area.Tag + "]... ");
    // The area step completes the line; each post then has a line of its own.
    bool page = false;
    const std::optional<ReportModel> model =
        ReportArea(area, DataList, summary ? &*summary : nullptr, &page);
    if (page && !Config->SummaryHtml.empty())
      pages.push_back({UpperStr(area.Tag), RelativeHref(Config->SummaryHtml, area.HtmlFile)});
    if (!model || area.PostTags.empty()) continue;
    // These strings own the bytes that the views given to PostAreaReport point into, so they must
    // live until it returns.
    std::vector<std::string> sections;
    for (TextSection& s : ReportTextSections(*model)) sections.push_back(std::move(s.Bytes));
    PostAreaReport(posting, area, std::vector<std::string_view>(sections.begin(), sections.end()),
                   model->TextCharset);
  }
  if (summary) {
    const SummaryModel model = summary->Build();
    WriteSummary(*Config, model, pages);
    if (!Config->PostSummary.empty())
      PostStatistic(posting, Config->PostSummary, Config->SummaryPost, PostTextOf(SummaryText(model)));
  }
}

int RunStatistics(std::string_view ConfigName) {
  // Failure notes are kept outside the object; without the reset, those of an earlier run would
  // carry over into this status.
  ResetRunStatus();
  ConWrite(std::string(kProductName) + "/" + PlatformWord() + " v" + std::string(kProductVersion) +
           ".\r\n");
  auto app = std::make_unique<StatApp>(ConfigName);
  // Read before app.reset(), since the answer is still needed once the object is gone.
  const bool configured = app->Config != nullptr;
  if (configured) app->MakeStatistics();
  app.reset();  // saves the data file
  if (!configured) return 1;
  // Asked only after app.reset(), because the destructor may still note a failure when the data
  // file cannot be written.
  return RunFailed() ? 2 : 0;
}
