/*
 * Feeds files of exact bytes to TextFileReader and compares the lines it gives back. The tests
 * write their input into a temporary directory, and ReadLines opens it and collects lines until
 * ReadLine returns false. Between them they fix what ends a line, what ends the file, which bytes
 * are dropped and how a failed open behaves.
 */
#include "support/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/e2e.h"

namespace {

using Lines = std::vector<std::string>;

Lines ReadLines(const std::string& path) {
  TextFileReader r;
  Lines lines;
  // This marker equals no expected list, so a failed open cannot pass for an empty file.
  if (!r.Open(path)) return {"<not opened>"};
  std::string line;
  while (r.ReadLine(line)) lines.push_back(line);
  EXPECT_FALSE(r.ReadLine(line));  // stays at the end
  return lines;
}

TEST(TextFileReader, Lines) {
  const std::string x255(255, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    // The limit of 255 counts CR bytes before they are dropped: 254 x and one CR fill it, so 254 x
    // remain.
    Lines lines;
  } cases[] = {
      {"empty file", "", {}},
      {"CR LF ends", "define ru.fido\r\nend\r\n", {"define ru.fido", "end"}},
      {"LF alone ends", "a\nb\n", {"a", "b"}},
      {"last line without LF", "a\nb", {"a", "b"}},
      {"empty lines count", "a\n\n\r\nb\n", {"a", "", "", "b"}},
      {"CR inside a line", "a\rb\r\r\n", {"ab"}},
      {"CR alone does not end a line", "a\rb", {"ab"}},
      {"Ctrl-Z ends the file", "a\nb\x1A" "c\nd\n", {"a", "b"}},
      {"Ctrl-Z on a line of its own", "a\r\n\x1A", {"a"}},
      {"Ctrl-Z first", "\x1A" "a\n", {}},
      {"long line cut at 255", std::string(300, 'x') + "\nnext\n", {x255, "next"}},
      {"exactly 255", x255 + "\r\n", {x255}},
      {"CR bytes count towards 255", std::string(254, 'x') + "\r\r" + "dropped\n",
       {std::string(254, 'x')}},
      {"Ctrl-Z in the dropped part", std::string(260, 'x') + "\x1A" "after\n", {x255}},
      {"zero bytes are kept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  e2e::TempDir dir;
  for (const auto& c : cases) {
    dir.Write("t.cfg", c.bytes);
    EXPECT_EQ(ReadLines(dir.PathOf("t.cfg")), c.lines) << c.what;
  }
}

TEST(TextFileReader, LinesAcrossBufferRefills) {
  // More than two buffers of lines; lines end on and cross the refill boundaries.
  std::string bytes;
  Lines expected;
  for (int i = 0; bytes.size() < 3 * TextFileReader::kBufferSize; ++i) {
    std::string line = "line " + std::to_string(i) + std::string(i % 300, '-');
    // With i = 250 the line would have 8 + 250 = 258 bytes, so its last 3 are not expected back.
    expected.push_back(line.substr(0, 255));
    bytes += line + "\r\n";
  }
  e2e::TempDir dir;
  dir.Write("big.cfg", bytes);
  // Written as big.cfg, so the lookup must also ignore letter case.
  EXPECT_EQ(ReadLines(dir.PathOf("BIG.CFG")), expected);
}

TEST(TextFileReader, MissingFile) {
  e2e::TempDir dir;
  TextFileReader r;
  EXPECT_FALSE(r.Open(dir.PathOf("missing.cfg")));
  EXPECT_FALSE(r.IsOpen());
  // The old text shows that a failed ReadLine empties the string.
  std::string line = "old";
  EXPECT_FALSE(r.ReadLine(line));
  EXPECT_EQ(line, "");
}

}  // namespace
