#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Text, CodePage866CaseMapping) {
  // Pairs of (lower, upper) at the ends of each range.
  const unsigned char pairs[][2] = {{'a', 'A'},   {'z', 'Z'},   {0xA0, 0x80}, {0xAF, 0x8F},
                                    {0xE0, 0x90}, {0xEF, 0x9F}, {0xF1, 0xF0}};
  for (const auto& p : pairs) {
    EXPECT_EQ(UpperChar866(p[0]), p[1]) << int(p[0]);
    EXPECT_EQ(LowerChar866(p[1]), p[0]) << int(p[1]);
    EXPECT_EQ(UpperChar866(p[1]), p[1]) << int(p[1]);
    EXPECT_EQ(LowerChar866(p[0]), p[0]) << int(p[0]);
  }
  // Every other byte stays: box drawing, the bytes next to the ranges, Ў/ў and the rest.
  int changedUp = 0, changedDown = 0;
  for (int c = 0; c < 256; ++c) {
    changedUp += UpperChar866(static_cast<unsigned char>(c)) != c;
    changedDown += LowerChar866(static_cast<unsigned char>(c)) != c;
  }
  EXPECT_EQ(changedUp, 26 + 16 + 16 + 1);
  EXPECT_EQ(changedDown, 26 + 16 + 16 + 1);
  for (unsigned char c : {0x40, 0x5B, 0x60, 0x7B, 0xB0, 0xC4, 0xDF, 0xF2, 0xF3, 0xFF}) {
    EXPECT_EQ(UpperChar866(c), c) << int(c);
    EXPECT_EQ(LowerChar866(c), c) << int(c);
  }

  EXPECT_EQ(UpperStr("ru.fido \xAF\xE0\xA8\xA2\xA5\xE2 \xF1"), "RU.FIDO \x8F\x90\x88\x82\x85\x92 \xF0");
  EXPECT_EQ(LowerStr("DaysToStat \x8F\x90\x88\xF0"), "daystostat \xAF\xE0\xA8\xF1");
  // LowerChar folds ASCII only.
  EXPECT_EQ(LowerChar('Q'), 'q');
  EXPECT_EQ(LowerChar(0x80), 0x80);
}

TEST(Text, CutAndFixedWidthFields) {
  EXPECT_EQ(CutText(std::string(300, 'x')), std::string(255, 'x'));
  EXPECT_EQ(CutText("short"), "short");

  const unsigned char field[8] = {'S', 'y', 's', 'o', 'p', 0, 'x', 'y'};
  const unsigned char full[4] = {'a', 'b', 'c', 'd'};  // no terminator within the width
  const std::string wide(300, 'n');
  const auto* wideBytes = reinterpret_cast<const unsigned char*>(wide.data());
  struct Case {
    const unsigned char* Field;
    size_t Width;
    std::string Text;
  };
  const Case cases[] = {
      {field, 8, "Sysop"},
      {full, 4, "abcd"},
      {full, 0, ""},
      {wideBytes, wide.size(), std::string(255, 'n')},
  };
  // AssignFixedText gives the same text into a string that held a longer one.
  std::string reused(400, 'q');
  for (const Case& c : cases) {
    EXPECT_EQ(FixedText(c.Field, c.Width), c.Text);
    AssignFixedText(reused, c.Field, c.Width);
    EXPECT_EQ(reused, c.Text);
  }
}

}  // namespace
