// The scan's count of written and quoted lines over a loaded text, read in place
// from a memory stream and through any other stream, against IsWrittenLine and
// IsQuotedLine over the lines of a GetString loop.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/msg_base.h"
#include "stats/area_scan.h"
#include "stats/line_count.h"

namespace {

class OtherStream : public MemoryStream {};

void Fill(BaseStream& S, const std::string& Text) {
  for (size_t i = 0; i < Text.size(); i += 30000)
    S.Write(Text.data() + i, static_cast<uint16_t>(std::min<size_t>(30000, Text.size() - i)));
}

struct Counts {
  int32_t Lines = 0, Quoted = 0;
  bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << c.Lines << " written, " << c.Quoted << " quoted";
}

Counts Expected(const std::string& Text, int32_t Pos) {
  OtherStream s;
  Fill(s, Text);
  s.Seek(Pos);
  StreamMsg m(&s);
  Counts c;
  while (!m.EndOfText()) {
    const std::string line = m.GetString();
    c.Lines += IsWrittenLine(line);
    c.Quoted += IsQuotedLine(line);
  }
  return c;
}

// Counted into an entry that already holds counts, which are added to.
Counts Counted(BaseStream& S, const std::string& Text, int32_t Pos) {
  Fill(S, Text);
  S.Seek(Pos);
  StreamMsg m(&S);
  SizeStat size;
  size.Lines = 1000;
  size.Quoted = 2000;
  CountTextLines(m, size);
  EXPECT_EQ(m.GetTextPos(), std::max<int32_t>(Pos, static_cast<int32_t>(Text.size())));
  return {size.Lines - 1000, size.Quoted - 2000};
}

void ExpectSameCounts(const std::string& Text, int32_t Pos = 0) {
  const Counts want = Expected(Text, Pos);
  // The counts over the text in one piece of its own size (a read past it is a
  // read past the allocation), with either kind of masks.
  if (Pos == 0) {
    const std::unique_ptr<char[]> exact(new char[Text.size()]);
    std::memcpy(exact.get(), Text.data(), Text.size());
    const std::string_view piece(exact.get(), Text.size());
    const LineCounts narrow = CountLinesNarrow(piece);
    EXPECT_EQ((Counts{static_cast<int32_t>(narrow.Written), static_cast<int32_t>(narrow.Quoted)}), want)
        << "narrow, " << Text.size() << " bytes";
    LineCounts wide;
    if (CountLinesWide(piece, wide)) {
      EXPECT_EQ((Counts{static_cast<int32_t>(wide.Written), static_cast<int32_t>(wide.Quoted)}), want)
          << "wide, " << Text.size() << " bytes";
    }
  }
  MemoryStream plain;
  OtherStream other;
  EXPECT_EQ(Counted(plain, Text, Pos), want) << "in place, " << Text.size() << " bytes from " << Pos;
  EXPECT_EQ(Counted(other, Text, Pos), want) << "through reads, " << Text.size() << " bytes from " << Pos;
}

TEST(LineCount, SameAsTheLineTestsOverGetString) {
  const std::vector<std::string> lines = {
      "",
      "Hello",
      "@PID: x",
      "@",
      "-",
      "--",
      "---",
      "--- GoldED",
      "-- -",
      " * Origin",
      " * Origin: Home (2:5020/1)",
      " * Origi",
      " * origin: x",
      "* Origin: x",
      "  * Origin: x",
      "> quoted",
      " AB> initials",
      "0123456789>",   // ">" as the 11th character
      "0123456789 >",  // and as the 12th
      "012345678>",
      "---> x",
      "@>",
      ">",
      "\x01MSGID: 2:5020/1 abc",
      "SEEN-BY: 5020/1",
      std::string(300, 'y') + ">",
      std::string(10, ' ') + ">" + std::string(300, 'z'),
  };
  // Each line alone, as the first, the middle and the last line of a text, with
  // every line end, and with the text ending right after it or after a few bytes
  // (so that the line's first 16 bytes run past the end of the text or not).
  for (const std::string& l : lines) {
    for (const char* end : {"\r", "\r\n", "\n", "\0"}) {
      const std::string e = *end == 0 ? std::string(1, '\0') : std::string(end);
      ExpectSameCounts(l);
      ExpectSameCounts(l + e);
      ExpectSameCounts("first\r" + l + e + ">x");
      ExpectSameCounts("first\r" + l + e + "last line\r\n");
      ExpectSameCounts(std::string(70, 'p') + e + l + e + "@");
    }
  }
  // A line ended by a short next one: the bytes after the line are no part of it.
  ExpectSameCounts("ab\r>x\r");
  ExpectSameCounts("--\r-\r");
  ExpectSameCounts(" * \rOrigin\r");
}

TEST(LineCount, TextsAcrossBlocksAndFromAPosition) {
  // Lines of every kind over several 8192-byte blocks, lines across the block
  // boundaries, a line longer than 255 across one.
  std::string text;
  const char* kinds[] = {"plain text line", " XY> quoted", "@kludge", "--- tear", " * Origin: x",
                         "", "0123456789>", "01234567890>", ">"};
  for (int i = 0; text.size() < 30000; ++i) {
    text += kinds[i % 9];
    text += i % 7 == 0 ? "\r\n" : "\r";
  }
  text.replace(8100, 300, std::string(299, 'L') + "\r");
  text[16383] = '\r';
  text[16384] = '\n';
  for (const int32_t from : {0, 1, 8191, 8192, 16384, 29990, 40000}) ExpectSameCounts(text, from);
  // A text that fills its block to the last byte, ending in a short line: the
  // line's first bytes are all that may be read (the sanitizer build reports a
  // read past the block).
  for (size_t last = 0; last <= 20; ++last) {
    const std::string tail = std::string(" * Origin: > x").substr(0, std::min<size_t>(last, 14)) +
                             std::string(last > 14 ? last - 14 : 0, '>');
    std::string full = std::string(8192 - tail.size() - 1, 'q') + "\r" + tail;
    full[100] = '\r';
    ExpectSameCounts(full);
    ExpectSameCounts(full, 101);
  }
}

}  // namespace
