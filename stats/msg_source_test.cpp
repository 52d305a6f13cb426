/*
 * Checks how the program and system are drawn from a message's text, and how dates map to
 * weekdays. A table of texts with expected results is run through a SourceReader by the helper
 * Read, which does Begin, delivery and Take in that order and joins both results into one string
 * to compare. Each text is delivered in several ways, since the reader keeps state between calls
 * and must end with the same answer. Further tests cover unwanted fields, forwarding to an inner
 * sink, and WeekdayIndex.
 */
#include "stats/msg_source.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "stats/area_scan.h"

namespace {

using namespace std::string_literals;

struct SourceCase {
  const char* Name;
  // Held as std::string so that a text may contain a zero byte, which ends a line just as CR does.
  std::string Text;
  std::string Program;
  std::string System;  // empty: the text names none
};

// Built once, on first use. A text with a zero byte inside needs the s suffix on its literal:
// converted from a plain literal, it would stop at that byte and lose the rest.
const std::vector<SourceCase>& SourceCases() {
  static const std::vector<SourceCase> cases = {
      {"PID before the tearline, a point with its node, parentheses in the origin's text",
       "\x01MSGID: 2:5020/1.5 1a2b\r\x01PID: GoldED+ 1.1\rHi\r--- Other 2\r * Origin: Home (of me) "
       "(2:5020/1.5)\r",
       "GoldED+ 1.1", "2:5020/1"},
      {"tearline only", "Hi\r--- hpt/lnx 1.9\r", "hpt/lnx 1.9", ""},
      {"neither", "Hi\r", "unknown", ""},
      {"empty text", "", "unknown", ""},
      {"a tearline without a program", "Hi\r---\r", "unknown", ""},
      {"no tearlines", "-----\r---x\r-- x\r", "unknown", ""},
      {"the last tearline", "--- First\rtext\r--- Second \r", "Second", ""},
      {"blanks around the program", "---   Spaced out  \r", "Spaced out", ""},
      {"an empty PID", "\x01PID:  \r--- T\r", "T", ""},
      {"a PID after the kludge lines", "Hi\rthere\r\x01PID: Late\r--- T\r", "T", ""},
      {"the first PID", "\x01PID: One\r\x01PID: Two\r", "One", ""},
      {"the origin's last parentheses", " * Origin: A (b) c (2:5020/7)\r", "unknown", "2:5020/7"},
      {"an origin cut before its closing parenthesis", " * Origin: cut (2:5020/8", "unknown",
       "2:5020/8"},
      {"an origin without an address: the MSGID",
       "\x01MSGID: 2:5020/9.1 abc\rx\r * Origin: nothing (here)\r", "unknown", "2:5020/9"},
      {"an origin's parts from the MSGID", "\x01MSGID: 2:5020/9 abc\r * Origin: x (77)\r",
       "unknown", "2:5020/77"},
      {"the last origin line", " * Origin: quoted (1:1/1)\rmore\r * Origin: real (2:2/2)\r",
       "unknown", "2:2/2"},
      {"a MSGID with a domain", "\x01MSGID: 2:5020/10@fidonet 1\r", "unknown", "2:5020/10"},
      {"a MSGID of no address", "\x01MSGID: <abc@host> 1\r", "unknown", ""},
      {"0/0 names no system", " * Origin: zero (2:0/0)\r", "unknown", ""},
      {"CR LF and zero bytes end lines", "\x01PID: P\r\n--- T\0 * Origin: o (3:3/3)\r\n"s, "P",
       "3:3/3"},
      {"control characters of a program", "--- A\tB\nC\r", "A?B?C", ""},
      {"a last line without its end", "x\r--- End", "End", ""},
  };
  return cases;
}

// The lines of Text as GetString gives them, with where each begins.
std::vector<size_t> LineStarts(const std::string& Text) {
  // An LF after a terminator is skipped, so no start falls between the two: "a\r\nb\r" gives 0 and
  // 3. An empty text gives no starts.
  std::vector<size_t> starts;
  for (size_t at = 0; at < Text.size();) {
    starts.push_back(at);
    size_t e = at;
    while (e < Text.size() && Text[e] != '\r' && Text[e] != '\0') ++e;
    at = e + 1;
    if (at < Text.size() && Text[at] == '\n') ++at;
  }
  return starts;
}

std::string Read(const std::function<void(SourceReader&)>& Deliver,
                 const SourceWants& Wants = {true, true}) {
  SourceReader r(Wants);
  r.Begin(nullptr);
  Deliver(r);
  MsgSource s;
  const bool named = r.Take(s);
  // Take returns false only when the system is wanted and the text gave none, so its result must
  // agree with whether System was filled.
  EXPECT_EQ(named, !s.System.empty() || !Wants.System);
  return s.Program + " | " + s.System;
}

// However the lines come (one stretch, one line at a time, two stretches split
// at any line), the same program and system.
TEST(MsgSource, ProgramAndSystemFromTheText) {
  for (const SourceCase& c : SourceCases()) {
    const std::string want = c.Program + " | " + c.System;
    EXPECT_EQ(Read([&](SourceReader& r) { r.Lines(c.Text); }), want) << c.Name;
    // The qualified call bypasses SourceReader's override and runs the base class's own Lines.
    EXPECT_EQ(Read([&](SourceReader& r) { r.MsgBase::LineSink::Lines(c.Text); }), want)
        << c.Name << ", line by line";
    for (const size_t at : LineStarts(c.Text)) {
      // Cutting only at line starts keeps every line whole. In "--- First\rtext\r--- Second \r"
      // the cuts are 0, 10 and 15; at the last two, the tearline of the second stretch must
      // replace the one kept from the first.
      const std::string head = c.Text.substr(0, at), tail = c.Text.substr(at);
      EXPECT_EQ(Read([&](SourceReader& r) {
                  if (!head.empty()) r.Lines(head);
                  r.Lines(tail);
                }),
                want)
          << c.Name << ", split at " << at;
    }
  }
}

TEST(MsgSource, OnlyWhatIsWanted) {
  const std::string text = "\x01PID: P\r * Origin: o (3:3/3)\r";
  // The unwanted field stays empty rather than "unknown", because Take leaves it untouched.
  EXPECT_EQ(Read([&](SourceReader& r) { r.Lines(text); }, {true, false}), "P | ");
  EXPECT_EQ(Read([&](SourceReader& r) { r.Lines(text); }, {false, true}), " | 3:3/3");
}

TEST(MsgSource, LinesPassOnUnchanged) {
  // Brackets mark a Line call and braces a Lines call, so the record shows which was used as well
  // as the bytes passed. A stretch broken into single lines on its way would fail the comparison.
  struct Recorder final : MsgBase::LineSink {
    std::string Got;
    void Line(std::string_view T) override { Got += "[" + std::string(T) + "]"; }
    void Lines(std::string_view T) override { Got += "{" + std::string(T) + "}"; }
  } inner;
  SourceReader r({true, true});
  r.Begin(&inner);
  r.Lines("a\rb\r");
  r.Line("c");
  EXPECT_EQ(inner.Got, "{a\rb\r}[c]");
}

TEST(Weekdays, DayOfTheWeekMondayFirst) {
  struct Case {
    uint16_t Day, Month, Year;
    int Want;
  };
  // Monday is 0 and Sunday 6; -1 answers a date that does not exist. 29 February is valid in 2000
  // but not in 1900, a century year not divisible by 400.
  const Case cases[] = {
      {1, 1, 2024, 0},   {29, 2, 2024, 3}, {1, 3, 2024, 4},  {3, 1, 2027, 6},   {31, 12, 1999, 4},
      {29, 2, 2000, 1},  {1, 3, 1900, 3},  {1, 1, 1980, 1},  {29, 2, 2023, -1}, {29, 2, 1900, -1},
      {31, 4, 2024, -1}, {0, 1, 2024, -1}, {1, 0, 2024, -1}, {1, 13, 2024, -1}, {1, 1, 0, -1},
  };
  for (const Case& c : cases) {
    DateTimeRec d;
    d.Day = c.Day;
    d.Month = c.Month;
    d.Year = c.Year;
    EXPECT_EQ(WeekdayIndex(d), c.Want) << c.Day << "." << c.Month << "." << c.Year;
  }
}

}  // namespace
