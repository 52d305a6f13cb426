#include "msgbase/read_ahead.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// A memory stream that counts its reads and, past FailFrom, fails as a file
// that shrank under the reader would: error status and zero bytes.
class CountingStream : public MemoryStream {
 public:
  int64_t Reads = 0;
  int64_t FailFrom = -1;
  void Read(void* Buf, uint16_t Count) override {
    ++Reads;
    if (Status != 0 || (FailFrom >= 0 && GetPos() + Count > FailFrom)) {
      std::memset(Buf, 0, Count);
      Status = 100;
      return;
    }
    MemoryStream::Read(Buf, Count);
  }
  void Reset() override { Status = 0; }
};

// A stream of N bytes, byte i being a mix of i's bits, so that any misplaced
// byte shows.
std::string Pattern(size_t N) {
  std::string s(N, '\0');
  for (size_t i = 0; i < N; ++i) s[i] = static_cast<char>((i * 131u) ^ (i >> 8));
  return s;
}

void Fill(CountingStream& S, const std::string& Bytes) {
  for (size_t i = 0; i < Bytes.size(); i += 60000) {
    const size_t n = std::min<size_t>(60000, Bytes.size() - i);
    S.Write(Bytes.data() + i, static_cast<uint16_t>(n));
  }
}

TEST(ReadAhead, DeliversTheFileBytesWhereverTheWalkGoes) {
  const std::string bytes = Pattern(3 * 1024 * 1024 + 17);
  const int64_t size = static_cast<int64_t>(bytes.size());
  CountingStream s;
  Fill(s, bytes);
  ReadAhead r;

  // A forward walk over records of varying length: the window grows, so the whole
  // file takes few refills.
  int64_t pos = 0;
  for (size_t k = 0; pos < size; ++k) {
    const size_t n = std::min<size_t>(266 + (k * 977) % 3000, static_cast<size_t>(size - pos));
    const unsigned char* p = r.Fetch(s, pos, n, size);
    ASSERT_NE(p, nullptr) << pos;
    ASSERT_EQ(std::memcmp(p, bytes.data() + pos, n), 0) << pos;
    pos += static_cast<int64_t>(n);
  }
  EXPECT_LT(r.Refills(), 20);
  EXPECT_EQ(s.Status, 0);

  // Jumps back and forth: each costs at most one small read, never a large one.
  const int64_t before = s.Reads;
  for (int64_t at : {size - 100, int64_t{5}, size / 2, int64_t{70000}, size / 3}) {
    const unsigned char* p = r.Fetch(s, at, 100, size);
    ASSERT_NE(p, nullptr) << at;
    EXPECT_EQ(std::memcmp(p, bytes.data() + at, 100), 0) << at;
  }
  EXPECT_LE(s.Reads - before, 5);

  // Nothing outside the file; an empty piece at its very end is there.
  EXPECT_EQ(r.Fetch(s, size - 10, 11, size), nullptr);
  EXPECT_EQ(r.Fetch(s, size + 1, 0, size), nullptr);
  EXPECT_EQ(r.Fetch(s, -1, 1, size), nullptr);
  EXPECT_NE(r.Fetch(s, size, 0, size), nullptr);
}

TEST(ReadAhead, AFailedReadGivesNothingAndLeavesTheStreamUsable) {
  const std::string bytes = Pattern(10000);
  CountingStream s;
  Fill(s, bytes);
  ReadAhead r;
  // The file is said to hold 10000 bytes but delivers only 6000.
  s.FailFrom = 6000;
  EXPECT_EQ(r.Fetch(s, 5000, 2000, 10000), nullptr);
  EXPECT_EQ(s.Status, 0);
  // What it still holds comes through, from a fresh read.
  const unsigned char* p = r.Fetch(s, 5000, 1000, 6000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, bytes.data() + 5000, 1000), 0);
  // Dropped, the window reads again.
  const int64_t reads = s.Reads;
  r.Drop();
  ASSERT_NE(r.Fetch(s, 5000, 10, 6000), nullptr);
  EXPECT_GT(s.Reads, reads);
}

}  // namespace
