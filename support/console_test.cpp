/*
 * Checks that nested captures each keep their own output.
 */
#include "support/console.h"

#include <gtest/gtest.h>

namespace {

TEST(Console, CaptureTakesTheBytesAndNests) {
  ConsoleCapture outer;
  ConWrite("a\r\n");
  {
    ConsoleCapture inner;
    // The explicit length keeps the zero byte in the text.
    ConWrite(std::string_view("\xC4\0", 2));
    EXPECT_FALSE(ConIsTerminal());
    ConCursorBack();  // nothing while captured
    EXPECT_EQ(inner.Text(), std::string("\xC4\0", 2));
  }
  ConWrite("b");
  EXPECT_EQ(outer.Text(), "a\r\nb");
  EXPECT_FALSE(ConIsTerminal());
}

}  // namespace
