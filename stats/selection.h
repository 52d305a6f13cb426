// Which messages of an area are counted: the window of days of its period (or
// of daystostat), the date that selects a message, and the rules that leave
// messages out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/area_def.h"
#include "config/exclude_rule.h"
#include "msgbase/msg_base.h"
#include "support/dates.h"
#include "support/period.h"

// The date a message is selected by: its date arrived when the area selects by
// arrival and that date is known (DateKnown: a zero stamp is not), else its date
// written.
const DateTimeRec& SelectionDate(const DateTimeRec& Written, const DateTimeRec& Arrived,
                                 bool ByArrived);

// The value of the loaded message's PID kludge (empty when it has none); the
// text position is put back at the start of the text.
std::string MessagePid(MsgBase& Base);

// What one scan of an area counts, worked out once when the scan begins.
class MessageSelection {
 public:
  // The area's rules on the local day Today (a Julian day number). Period Days
  // stands for the window of the area's DaysToStat, read here before the scan
  // replaces it. The area must outlive the selection (its exclusions are used
  // where they are).
  MessageSelection(const AreaDef& Area, int32_t Today);

  // The message's selection date lies in the window.
  bool InWindow(const DateTimeRec& Written, const DateTimeRec& Arrived) const {
    return window_.Contains(DateToJulian(SelectionDate(Written, Arrived, byArrived_)));
  }
  // Whether messages in the window still have to be tested by Excluded, and
  // whether that test needs their PID.
  bool Excludes() const { return excludes_; }
  bool NeedsPid() const { return needsPid_; }
  // The message is left out (sender, recipient, subject or PID rule, or one of
  // Norvel's own posts when they are left out).
  bool Excluded(std::string_view From, std::string_view To, std::string_view Subj,
                std::string_view Pid) const;

  // The same for the message loaded in Base, whose names are given; its PID is
  // looked for only when a rule needs it (the text position is then put back at
  // the start of the text).
  bool Excluded(MsgBase& Base, std::string_view From, std::string_view To,
                std::string_view Subj) const {
    if (!excludes_) return false;
    return Excluded(From, To, Subj, needsPid_ ? MessagePid(Base) : std::string());
  }

  const DayWindow& Window() const { return window_; }

 private:
  DayWindow window_;
  bool byArrived_;
  const std::vector<ExcludeRule>& rules_;
  bool ownOut_;
  bool excludes_;
  bool needsPid_;
};
