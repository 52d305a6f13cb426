// The echomail messages of one post: a text (a report) cut into parts that each
// fit the largest body allowed, and each part's packed message with its AREA
// line, kludges, body, tearline, origin line, SEEN-BY and PATH. Pure functions.
//
// A message's text, every line ended by CR:
//   AREA:<TAG>
//   ^AMSGID: <address> <8 hex digits>
//   ^APID: <product>
//   ^ATZUTC: <offset>
//   ^ACHRS: CP866 2           (UTF-8 4 for a text in UTF-8)
//   <body lines>
//   ---
//    * Origin: <text> (<address>)
//   SEEN-BY: <net/node>        (both left out for a point address)
//   ^APATH: <net/node>
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "post/packet.h"
#include "support/addr.h"
#include "support/platform/platform.h"

// The limits of the largest body of one message (the body being the text's lines
// between the kludges and the tearline, each with its CR) and its default.
constexpr size_t kMinPostSize = 2048;
constexpr size_t kMaxPostSize = 65535;
constexpr size_t kDefaultPostSize = 12288;
// The longest tearline and origin line.
constexpr size_t kMaxOriginLine = 79;

// A text to post: its lines without line ends, and where its sections begin.
struct PostText {
  std::vector<std::string> Lines;
  std::vector<size_t> SectionStarts;  // indexes into Lines, ascending
};

// The lines of Text, each ended by LF with an optional CR before it (a last line
// without LF counts too). Sections begin at the first line and at every line that
// follows an empty one, as in a report whose sections are set apart by empty lines.
PostText PostTextOf(std::string_view Text);
// The lines of a text given as its sections, one after another, each of whole
// lines. A section's empty lines at its start (those that set it apart from the
// section before) stay with the section before, so that a part never begins with
// them when it can begin with the section's first line.
PostText PostTextOfSections(const std::vector<std::string_view>& Sections);

// Line as a body line: a CR, LF or zero byte inside it (which would end the line or
// the text early) becomes a space, and a line that a reader or a tosser would take
// for a tearline ("---"), an origin line (" * Origin:"), a kludge (01h) or a SEEN-BY
// line gets a leading space.
std::string BodyLine(std::string_view Line);

// The body lines of Text (each made a BodyLine) cut into parts of at most PostSize
// bytes, counting each line with its CR. A part ends at a section boundary when the
// next section does not fit in it; a section longer than PostSize begins a part of
// its own and is cut at line boundaries; a single line longer than PostSize is cut
// into pieces. An empty text gives one empty part. PostSize below 2 counts as 2.
std::vector<std::vector<std::string>> SplitPost(const PostText& Text, size_t PostSize);

// The subject of part N of M: Subject (cut to 71) when M is 1; otherwise Subject
// cut so that " [N/M]" ends it within 71 characters.
std::string PartSubject(std::string_view Subject, size_t N, size_t M);
// The TZUTC value: four digits hhmm, a minus sign before them west of UTC, no sign
// otherwise ("0300", "0000", "-0500", "0545").
std::string TzutcText(int OffsetMinutes);
// " * Origin: <text> (<address>)", the text cut so that the line is at most 79
// characters and the address stays whole.
std::string OriginLine(std::string_view Origin, const FidoAddr& Address);

// What all parts of one post share.
struct PostEnvelope {
  FidoAddr Address;           // origin and destination of every message
  std::string Area;           // the echo's tag
  std::string From, To, Subject, Origin;
  std::string Pid;            // "Norvel/W32 0.2.7"
  std::string Chrs = "CP866 2";  // the CHRS kludge's value: the text's character set
  platform::LocalTime Written;
  int UtcOffset = 0;          // minutes east of UTC
};

// The text of one message holding Body, with MSGID serial Serial.
std::string MessageText(const PostEnvelope& H, const std::vector<std::string>& Body, uint32_t Serial);
// The packed messages of the parts, in order; part i has the serial FirstSerial + i.
std::vector<PackedMessage> PostMessages(const PostEnvelope& H,
                                        const std::vector<std::vector<std::string>>& Parts,
                                        uint32_t FirstSerial);
