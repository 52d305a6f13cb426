// The line walk over a text in one piece, and ForEachLine handing whole pieces to
// a sink that walks them itself, both against the plain GetString loop.
#include "msgbase/line_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/msg_base.h"

namespace {

// The lines of a text as a GetString loop from Pos gives them, read through a
// stream that is no plain memory stream (so piece by piece through its Read).
class OtherStream : public MemoryStream {};

void Fill(BaseStream& S, const std::string& Text) {
  for (size_t i = 0; i < Text.size(); i += 30000)
    S.Write(Text.data() + i, static_cast<uint16_t>(std::min<size_t>(30000, Text.size() - i)));
}

std::vector<std::string> GetStringLines(const std::string& Text, int32_t Pos = 0) {
  OtherStream s;
  Fill(s, Text);
  s.Seek(Pos);
  StreamMsg m(&s);
  std::vector<std::string> out;
  while (!m.EndOfText()) out.push_back(m.GetString());
  return out;
}

template <class Masks = linewalk::NarrowMasks>
std::vector<std::string> Walked(const std::string& Text) {
  // In memory of its own size, so that a read past the text is a read past the
  // allocation (which the sanitizer build reports).
  const std::unique_ptr<unsigned char[]> exact(new unsigned char[Text.size()]);
  std::memcpy(exact.get(), Text.data(), Text.size());
  std::vector<std::string> out;
  linewalk::WalkLines<Masks>(exact.get(), Text.size(), [&](const unsigned char* L, size_t N, auto Room) {
    // A line said to have room has 16 bytes of the text from its start on.
    if (decltype(Room)::value) {
      EXPECT_GE(Text.size() - static_cast<size_t>(L - exact.get()), 16u);
    }
    out.emplace_back(reinterpret_cast<const char*>(L), std::min<size_t>(N, 255));
  });
  return out;
}

// Texts made of the bytes that matter (CR, LF, zero, bytes next to them in value
// or with the high bit), now and then a long line; the same seed gives the same text.
std::string RandomText(size_t Size, uint32_t Seed) {
  std::string text;
  uint32_t x = Seed;
  while (text.size() < Size) {
    x = x * 1103515245u + 12345u;
    const uint32_t r = (x >> 16) % 100;
    static const char kSpecial[] = {'\r', '\r', '\r', '\n', '\n', '\0', '\x8D', '\x0C', '\x0E', '\x80'};
    text += r < 10 ? kSpecial[r] : static_cast<char>('a' + r % 26);
    if (r == 99) text += std::string((x >> 8) % 300, 'L');
  }
  text.resize(Size);
  return text;
}

TEST(LineWalk, MasksMarkExactlyTheCrAndZeroBytes) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    const std::string text = RandomText(64, seed);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    uint64_t want = 0;
    for (int i = 0; i < 64; ++i)
      if (p[i] == 0x0D || p[i] == 0) want |= uint64_t{1} << i;
    ASSERT_EQ(linewalk::EndMask64Portable(p), want) << seed;
    ASSERT_EQ(linewalk::EndMask64(p), want) << seed;
#if defined(NORVEL_WIDE_MASKS)
    if (linewalk::WideMasksUsable()) {
      ASSERT_EQ(linewalk::WideMasks::Mask(p), want) << seed;
    }
#endif
  }
}

TEST(LineWalk, LinesAsGetStringGivesThem) {
  const std::string longLine(300, 'x');
  const std::vector<std::string> texts = {
      "",
      "A",
      "A\r",
      "A\r\n",
      "\r",
      "\r\n",
      "\n",
      std::string("\0", 1),
      std::string("\0\n\0", 3),
      "A\r\nB\rC",
      "A\r\rB\r\r",
      "A\n\rB",
      "A\r\n\nB",
      "A\nB\r",
      std::string("A\0\nB\r", 5),
      longLine + "\r\nNEXT\r",
      longLine,
      std::string(63, 'a') + "\r\n",  // the LF past the first 64 bytes
      std::string(64, 'a') + "\r",
      std::string(127, 'b') + "\r" + std::string(10, 'c'),
  };
  for (const std::string& t : texts) EXPECT_EQ(Walked(t), GetStringLines(t)) << t.size();
  // Every length up to a few masks' worth: pieces shorter than one mask, ending
  // inside one, and on its edges.
  for (size_t size = 0; size <= 300; ++size) {
    const std::string t = RandomText(size, static_cast<uint32_t>(size) + 7);
    const std::vector<std::string> want = GetStringLines(t);
    ASSERT_EQ(Walked(t), want) << size;
#if defined(NORVEL_WIDE_MASKS)
    if (linewalk::WideMasksUsable()) {
      ASSERT_EQ(Walked<linewalk::WideMasks>(t), want) << size;
    }
#endif
  }
}

// A sink that takes the pieces itself, as the scan's counter does, and walks them.
struct PieceSink final : MsgBase::LineSink {
  std::vector<std::string> Got;
  int Pieces = 0;
  void Line(std::string_view Text) override { Got.emplace_back(Text); }
  void Lines(std::string_view Text) override {
    ++Pieces;
    // A piece begins at a line's start and ends at a line's end.
    for (std::string& l : Walked(std::string(Text))) Got.push_back(std::move(l));
  }
};

TEST(LineWalk, ForEachLineHandsWholePiecesOfTheBlocks) {
  // Lines, terminators and LFs on and next to the 8192-byte block boundaries, a
  // line longer than 255 running across one, a zero byte as the last byte of one.
  std::string text = RandomText(30000, 3);
  for (size_t at : {8190u, 8191u}) text[at] = '\r';
  text[8192] = '\n';
  text.replace(16000, 400, std::string(400, 'W'));
  text[24575] = '\0';
  text[24576] = 'x';
  for (const int32_t from : {0, 5, 8191, 8192, 8193, 16100, 29999}) {
    MemoryStream plain;
    Fill(plain, text);
    plain.Seek(from);
    StreamMsg m(&plain);
    PieceSink sink;
    m.ForEachLine(sink);
    EXPECT_EQ(sink.Got, GetStringLines(text, from)) << from;
    EXPECT_TRUE(m.EndOfText());
    EXPECT_EQ(m.GetTextPos(), static_cast<int32_t>(text.size()));
  }
  // A text in one block goes over in one piece.
  MemoryStream small;
  Fill(small, "A\rB\r\nC");
  small.Seek(0);
  StreamMsg m(&small);
  PieceSink sink;
  m.ForEachLine(sink);
  EXPECT_EQ(sink.Pieces, 1);
  EXPECT_EQ(sink.Got, (std::vector<std::string>{"A", "B", "C"}));
}

}  // namespace
