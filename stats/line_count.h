// The count of written and quoted lines over a text in one piece, for the scan
// of an area: every line of every message goes through it.
#pragma once

#include <cstdint>
#include <string_view>

struct LineCounts {
  uint32_t Written = 0;  // lines IsWrittenLine counts
  uint32_t Quoted = 0;   // lines IsQuotedLine counts
};

// The lines of Text (a whole text, or the rest of one from a line's start), each
// as GetString gives it, tested as IsWrittenLine and IsQuotedLine test them.
LineCounts CountLines(std::string_view Text);

// The two ways CountLines takes, for the tests: with the narrow masks, and with
// the wide ones where the processor has them (false when it has not).
LineCounts CountLinesNarrow(std::string_view Text);
bool CountLinesWide(std::string_view Text, LineCounts& Counts);
