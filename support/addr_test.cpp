#include "support/addr.h"

#include <gtest/gtest.h>

namespace {

FidoAddr Addr(int16_t zone, int16_t net, int16_t node, int16_t point) {
  FidoAddr a;
  a.Zone = zone;
  a.Net = net;
  a.Node = node;
  a.Point = point;
  return a;
}

// Every text is read into the address 7:8/9.10, so fields the text leaves alone
// show up in the result.
TEST(StrToAddr, FormsAgainstAKnownAddress) {
  struct Case {
    const char* text;
    bool ok;
    const char* want;  // the address afterwards, point always written
  };
  const Case cases[] = {
      {"1:23/45.6@othernet", true, "1:23/45.6"},
      {"1:23/45", true, "1:23/45.0"},  // no point: the point becomes 0
      {"1:23/45@", true, "1:23/45.0"},
      {"23/45", true, "7:23/45.0"},  // zone kept
      {"23/45.6", true, "7:23/45.6"},
      {"45", true, "7:8/45.0"},  // zone and net kept
      {"45.6", true, "7:8/45.6"},
      {".6", true, "7:8/9.6"},  // only the point
      {"/45", true, "7:8/45.0"},
      {"1:23", true, "7:8/9.10"},  // a zone and net alone change nothing
      {"1:23/-1", true, "1:23/-1.0"},
      {"1:65535/1", true, "1:-1/1.0"},       // stored modulo 65536
      {"1:99999999999/1", true, "1:0/1.0"},  // beyond 32 bits: not a number
      {"1:0070000/1", true, "1:4464/1.0"},
      {"1:999999999/1", true, "1:-13825/1.0"},   // nine digits
      {"1:1000000000/1", true, "1:-13824/1.0"},  // ten digits, still 32 bits
      {"1:2147483648/1", true, "1:0/1.0"},
      {"1:-/5", true, "1:0/5.0"},
      {"1:23/45.6.7", true, "1:23/45.6"},
      {"1::23//45", true, "1:23/45.0"},  // runs of separators count as one
      {"1:23/4 5", false, "7:8/9.10"},
      {"+1:23/45", false, "7:8/9.10"},
      {"1:23/45x", false, "7:8/9.10"},
      {"", false, "7:8/9.10"},
      {"@othernet", false, "7:8/9.10"},
      {"/", false, "7:8/9.10"},
  };
  for (const Case& c : cases) {
    FidoAddr a = Addr(7, 8, 9, 10);
    EXPECT_EQ(StrToAddr(c.text, a), c.ok) << c.text;
    EXPECT_EQ(AddrToStr4D(a), c.want) << c.text;
  }
}

TEST(StrToAddr, ClearAddrGivesTheEmptyAddress) {
  FidoAddr a = Addr(1, 2, 3, 4);
  ClearAddr(a);
  EXPECT_EQ(AddrToStr4D(a), "0:0/0.0");
  ASSERT_TRUE(StrToAddr("23/45", a));
  EXPECT_EQ(AddrToStr(a), "0:23/45");
}

TEST(AddrToStr, Forms) {
  EXPECT_EQ(AddrToStr(Addr(1, 23, 45, 0)), "1:23/45");
  EXPECT_EQ(AddrToStr(Addr(1, 23, 45, 6)), "1:23/45.6");
  EXPECT_EQ(AddrToStr3D(Addr(1, 23, 45, 6)), "1:23/45");
  EXPECT_EQ(AddrToStr4D(Addr(1, 23, 45, 0)), "1:23/45.0");
  EXPECT_EQ(AddrToStr(Addr(-1, -32768, 32767, -2)), "-1:-32768/32767.-2");
}

TEST(CompareAddr, OrdersFieldBySignedField) {
  struct Case {
    FidoAddr a, b;
    int want;
  };
  const Case cases[] = {
      {Addr(1, 23, 45, 0), Addr(1, 23, 45, 0), 0},
      {Addr(1, 9999, 9999, 0), Addr(2, 1, 1, 0), -1},
      {Addr(2, 1, 1, 0), Addr(1, 9999, 9999, 0), 1},
      {Addr(1, 23, 45, 1), Addr(1, 23, 45, 0), 1},
      {Addr(1, 23, 46, 0), Addr(1, 23, 45, 9), 1},
      {Addr(1, -1, 1, 0), Addr(1, 1, 1, 0), -1},  // 65535 read as -1 sorts first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareAddr(c.a, c.b), c.want) << AddrToStr4D(c.a) << " vs " << AddrToStr4D(c.b);
  }
  FidoAddr a, b;
  ASSERT_TRUE(StrToAddr("1:23/45", a));
  ASSERT_TRUE(StrToAddr("1:23/45.0", b));
  EXPECT_EQ(CompareAddr(a, b), 0);
}

}  // namespace
