/*
 * Settles, when a scan begins, the window of days, the selecting date and the exclusion rules, so
 * that testing a message only reads them, and fetches a message's PID from its control lines.
 */
#include "stats/selection.h"

#include "stats/area_scan.h"

const DateTimeRec& SelectionDate(const DateTimeRec& Written, const DateTimeRec& Arrived,
                                 bool ByArrived) {
  return ByArrived && DateKnown(Arrived) ? Arrived : Written;
}

// The last two members are worked out from rules_ and ownOut_, so the class must keep declaring
// those first.
MessageSelection::MessageSelection(const AreaDef& Area, int32_t Today)
    : window_(Area.Period.Kind == PeriodKind::Days ? DaysWindow(Area.DaysToStat, Today)
                                                   : PeriodWindow(Area.Period, Today)),
      byArrived_(Area.ByArrived),
      rules_(Area.Excludes),
      ownOut_(Area.OwnPostsOut),
      excludes_(ownOut_ || !rules_.empty()),
      needsPid_(::NeedsPid(rules_, ownOut_)) {}

bool MessageSelection::Excluded(std::string_view From, std::string_view To, std::string_view Subj,
                                std::string_view Pid) const {
  return excludes_ && IsExcluded(rules_, ownOut_, ExcludeKeys{From, To, Subj, Pid});
}

std::string MessagePid(MsgBase& Base) {
  std::string line;
  Base.FindKludgeStr("\x01PID:", line);
  Base.SetTextPos(0);
  return std::string(PidValue(line));
}
