#include "stats/selection.h"

#include "stats/area_scan.h"

const DateTimeRec& SelectionDate(const DateTimeRec& Written, const DateTimeRec& Arrived,
                                 bool ByArrived) {
  return ByArrived && DateKnown(Arrived) ? Arrived : Written;
}
