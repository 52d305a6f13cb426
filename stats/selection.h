// Which messages of an area are counted: the date that selects a message and
// the rules that leave messages out, beside the window of days (support/period.h).
#pragma once

#include "support/dates.h"

// The date a message is selected by: its date arrived when the area selects by
// arrival and that date is known (DateKnown: a zero stamp is not), else its date
// written.
const DateTimeRec& SelectionDate(const DateTimeRec& Written, const DateTimeRec& Arrived,
                                 bool ByArrived);
