/*
 * Carries texts from a run to the echoes they are posted into. PostSetupOf copies the
 * configuration's post settings, PostAreaReport joins a report's sections and goes through the
 * area's echoes, and PostStatistic makes each post. A failed post is noted for the exit status and
 * does not stop the posts after it.
 */
#include "app/post_step.h"

#include "support/console.h"
#include "support/run_status.h"

PostSetup PostSetupOf(const StatConfig& Config) {
  PostSetup S;
  S.HaveAddress = Config.HasAddress;
  S.Address = Config.Address;
  S.PostDir = Config.PostDir;
  S.Origin = Config.Origin;
  // Tested before the cast, because a negative postsize would turn into a huge size_t.
  S.PostSize = Config.PostSize > 0 ? static_cast<size_t>(Config.PostSize) : kDefaultPostSize;
  return S;
}

PostOutcome PostStatistic(const PostSetup& Setup, const std::string& Tag, const PostHeader& Names,
                          PostText Text, std::string_view Chrs) {
  ConWrite("Posting statistic into [" + Tag + "]... ");
  PostRequest R;
  R.Area = Tag;
  R.From = Names.From;
  R.To = Names.To;
  R.Subject = Names.Subject.empty() ? "Statistics of " + Tag : Names.Subject;
  R.Text = std::move(Text);
  R.Chrs = std::string(Chrs);
  const PostOutcome O = PostIntoEcho(Setup, R);
  ConWrite(std::string(PostOutcomeText(O)) + "\r\n");
  if (O != PostOutcome::Done) NoteRunFailure();
  return O;
}

void PostAreaReport(const PostSetup& Setup, const AreaDef& Area,
                    const std::vector<std::string_view>& ReportSections, ReportCharset Charset) {
  if (Area.PostTags.empty()) return;
  PostHeader Names = Area.Post;
  // Filled in here because PostStatistic would otherwise name the echo posted into instead of the
  // area.
  if (Names.Subject.empty()) Names.Subject = "Statistics of " + Area.Tag;
  const PostText Text = PostTextOfSections(ReportSections);
  // The report is posted in its own character set.
  const char* Chrs = Charset == ReportCharset::Utf8 ? "UTF-8 4" : "CP866 2";
  for (const std::string& Tag : Area.PostTags)
    PostStatistic(Setup, Tag.empty() ? Area.Tag : Tag, Names, Text, Chrs);
}
