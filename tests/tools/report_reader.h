// Reading a report file back into its figures, and working out the figures that a
// list of messages must give, so that a test compares the two field by field.
//
//   rpt::Report Got = rpt::ParseReport(Dir.Read("area.txt"));
//   rpt::Report Want = rpt::Expect(Messages);
//   rpt::ExpectSame(Got, Want);
//
// Names and subjects are compared as the report shows them: names cut to 23
// characters, trailing spaces dropped; an empty name or subject counts as " ".
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/tools/pkt_writer.h"

namespace rpt {

struct Row {
  std::string Name;
  long Count = 0;
  bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& S, const Row& R);

struct Report {
  std::string Title;
  std::string Period;
  long Messages = -1, Users = -1, Days = -1, PerDay = -1, AvgDelivery = -1;
  std::vector<Row> Writers, Readers, Subjects;
  std::vector<Row> ByDays;         // "DD.MM.YY" and the count
  std::vector<int> HourHeights;    // 24 column heights, 0 to 20; empty without the chart
  std::vector<std::string> Faults; // lines the reader could not make sense of
};

// The figures of a report file (code page 866, CR LF lines). Sections that are
// absent leave their fields at -1 or empty.
Report ParseReport(const std::string& Bytes);

struct Message {
  std::string From, To, Subject;
  pkt::DateTime Written;
  std::optional<pkt::DateTime> Arrived;  // absent: no date of arrival is stored
};

// The report of an area holding `Msgs` in base order, every message in the window,
// every list shown whole. The title is left empty.
Report Expect(const std::vector<Message>& Msgs);

// Every field of the two reports compared (the title only when `Want` has one).
void ExpectSame(const Report& Got, const Report& Want);

// Lines of a text ended by CR LF.
std::vector<std::string> Lines(const std::string& Text);

}  // namespace rpt
