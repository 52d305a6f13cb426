// The summary across areas as a web page (see stats/html_page.h): the summary's
// figures, the table of areas with its totals, the areas without messages and
// those not read. An area whose own page was written links to it.
#pragma once

#include <string>
#include <vector>

#include "stats/summary_model.h"

// An area's page as the summary page reaches it.
struct AreaPageLink {
  std::string Tag;   // as in the summary's rows
  std::string Href;  // already percent-encoded (RelativeHref)
};

std::string SummaryHtml(const SummaryModel& Summary, const std::vector<AreaPageLink>& Pages = {});
