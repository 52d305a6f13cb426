// Posting from a run: the configuration's post settings, the console line of a
// post, and the posts of one area's report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/area_def.h"
#include "config/stat_config.h"
#include "post/post_writer.h"

// The post settings of the configuration (address, postdir, origin, postsize).
PostSetup PostSetupOf(const StatConfig& Config);

// Posts Text into echo Tag with the names of Names (an empty subject gives
// "Statistics of <Tag>"; Chrs is the CHRS kludge's value, the text's character
// set) and writes the console line "Posting statistic into [<Tag>]... " and the
// outcome, CR LF; a post not made counts as a failure of the run
// (support/run_status.h). Any caller with a text to post (an area's report, the summary)
// posts through this; PostTextOf or PostTextOfSections (post/post_message.h) make
// the PostText of a rendered text.
PostOutcome PostStatistic(const PostSetup& Setup, const std::string& Tag, const PostHeader& Names,
                          PostText Text, std::string_view Chrs = "CP866 2");

// Posts the report of Area, given as its sections in character set Charset, into
// every echo of its post lines, one console line each. The subject defaults to
// "Statistics of <area>"; the CHRS kludge is "CP866 2" or "UTF-8 4".
void PostAreaReport(const PostSetup& Setup, const AreaDef& Area,
                    const std::vector<std::string_view>& ReportSections, ReportCharset Charset);
