#include "msgbase/read_ahead.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"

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
  ReadAhead r(kReadAheadMin);  // would read ahead from the first doubling, were s a file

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
  EXPECT_EQ(r.Prefetched(), 0);  // a memory stream is read on the caller's thread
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

// ---- Reading ahead on a second thread, over files ----------------------------

constexpr size_t kNever = std::numeric_limits<size_t>::max();

std::unique_ptr<FileStream> OpenFile(const e2e::TempDir& dir, const std::string& bytes) {
  dir.Write("base.dat", bytes);
  auto f = FileStream::Create(dir.PathOf("base.dat"), stOpenReadWrite | stShareDenyWrite << 8);
  EXPECT_TRUE(f && f->Status == 0);
  return f;
}

// The same walk through a window that reads ahead (from 8 KB windows on) and one
// that never does, over one file stream: forward over records of every length
// (some longer than the room kept for a record across two windows), with gaps,
// with reads of the base's own through the same stream in between, then jumps and
// pieces outside the file. Both give the file's bytes, and nullptr at the same
// fetches.
TEST(ReadAhead, ReadingAheadGivesWhatReadingOnTheCallersThreadGives) {
  e2e::TempDir dir;
  const std::string bytes = Pattern(24 * 1024 * 1024 + 17);
  const int64_t size = static_cast<int64_t>(bytes.size());
  auto s = OpenFile(dir, bytes);
  ASSERT_TRUE(s);
  ReadAhead ahead(8192);
  ReadAhead plain(kNever);

  const auto both = [&](int64_t pos, size_t n, int64_t claimed) {
    const unsigned char* a = ahead.Fetch(*s, pos, n, claimed);
    const bool aOk = a != nullptr && std::memcmp(a, bytes.data() + pos, n) == 0;
    const unsigned char* p = plain.Fetch(*s, pos, n, claimed);
    const bool pOk = p != nullptr && std::memcmp(p, bytes.data() + pos, n) == 0;
    EXPECT_EQ(a == nullptr, p == nullptr) << pos << " " << n;
    EXPECT_TRUE(a == nullptr || aOk) << pos << " " << n;
    EXPECT_TRUE(p == nullptr || pOk) << pos << " " << n;
    EXPECT_EQ(s->Status, 0);
    return a != nullptr;
  };

  int64_t pos = 0;
  for (size_t k = 0; pos < size; ++k) {
    size_t n = 266 + (k * 977) % 3000;
    if (k % 53 == 7) n = 70000 + k % 5000;
    n = std::min<size_t>(n, static_cast<size_t>(size - pos));
    ASSERT_TRUE(both(pos, n, size)) << pos;
    pos += static_cast<int64_t>(n);
    if (k % 41 == 3) pos = std::min(size, pos + static_cast<int64_t>(5000 + k * 331 % 40000));
    if (k % 29 == 5) {
      // The base reads something of its own through the stream.
      const int32_t at = static_cast<int32_t>((k * 7919) % (bytes.size() - 100));
      unsigned char own[100];
      s->Seek(at);
      s->Read(own, sizeof own);
      ASSERT_EQ(s->Status, 0);
      ASSERT_EQ(std::memcmp(own, bytes.data() + at, sizeof own), 0);
    }
  }
  EXPECT_GT(ahead.Prefetched(), 20) << ahead.Refills();
  EXPECT_EQ(plain.Prefetched(), 0);

  for (int64_t at : {size - 100, int64_t{5}, size / 2, int64_t{70000}, size / 3, size / 3 + 90000}) {
    both(at, 100, size);
  }
  both(size - 10, 11, size);
  both(-1, 1, size);
  both(size, 0, size);
  both(1000, 10, std::numeric_limits<int64_t>::max());
}

// A file that holds fewer bytes than the caller says: the background read of the
// next window comes short and is thrown away, and the refill gives what one
// without it gives (here nullptr: its window reaches past the end of the file).
// With the true size the walk goes on.
TEST(ReadAhead, ABackgroundReadThatComesShortIsThrownAway) {
  e2e::TempDir dir;
  const std::string bytes = Pattern(20000);
  auto s = OpenFile(dir, bytes);
  ASSERT_TRUE(s);
  ReadAhead ahead(kReadAheadMin);
  ReadAhead plain(kNever);
  const int64_t claimed = 40000;
  struct Step {
    int64_t Pos;
    size_t Count;
    int64_t Size;
    bool Found;
  };
  const Step steps[] = {
      {0, 100, claimed, true},        // window [0, 4096)
      {4090, 100, claimed, true},     // window [4090, 12282); the next one is read ahead
      {12200, 100, claimed, false},   // would read [12200, 28584): past the end
      {12200, 100, 20000, true},      // the true size
      {19900, 100, 20000, true},
  };
  for (const Step& st : steps) {
    const unsigned char* a = ahead.Fetch(*s, st.Pos, st.Count, st.Size);
    const unsigned char* p = plain.Fetch(*s, st.Pos, st.Count, st.Size);
    EXPECT_EQ(a != nullptr, st.Found) << st.Pos;
    EXPECT_EQ(p != nullptr, st.Found) << st.Pos;
    if (a != nullptr) {
      EXPECT_EQ(std::memcmp(a, bytes.data() + st.Pos, st.Count), 0) << st.Pos;
    }
    EXPECT_EQ(s->Status, 0);
  }
  EXPECT_EQ(ahead.Prefetched(), 0);
}

// Drop waits for the read in flight and forgets its bytes: what the base writes
// next is what the next fetch finds. A window destroyed or sent elsewhere with a
// read in flight waits for it too (the sanitizer and valgrind runs watch).
TEST(ReadAhead, DropForgetsWhatWasReadAhead) {
  e2e::TempDir dir;
  std::string bytes = Pattern(2 * 1024 * 1024);
  auto s = OpenFile(dir, bytes);
  ASSERT_TRUE(s);
  const int64_t size = static_cast<int64_t>(bytes.size());
  ReadAhead r(8192);
  int64_t pos = 0;
  for (; pos < 600000; pos += 1000) ASSERT_NE(r.Fetch(*s, pos, 1000, size), nullptr);
  ASSERT_GT(r.Prefetched(), 0);
  r.Drop();
  // Every byte from here to far past the window changes.
  for (size_t i = static_cast<size_t>(pos); i < bytes.size(); ++i) bytes[i] = static_cast<char>(~bytes[i]);
  s->Seek(static_cast<int32_t>(pos));
  for (size_t i = static_cast<size_t>(pos); i < bytes.size(); i += 60000) {
    const size_t n = std::min<size_t>(60000, bytes.size() - i);
    s->Write(bytes.data() + i, static_cast<uint16_t>(n));
  }
  ASSERT_EQ(s->Status, 0);
  for (; pos < size; pos += 1000) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(1000, size - pos));
    const unsigned char* p = r.Fetch(*s, pos, n, size);
    ASSERT_NE(p, nullptr) << pos;
    ASSERT_EQ(std::memcmp(p, bytes.data() + pos, n), 0) << pos;
    if (pos == 1500000) {
      // A jump back while a read is in flight, then on again.
      ASSERT_NE(p = r.Fetch(*s, 10, 10, size), nullptr);
      EXPECT_EQ(std::memcmp(p, bytes.data() + 10, 10), 0);
    }
  }
  {
    ReadAhead gone(8192);
    for (int64_t at = 0; at < 300000; at += 1000) ASSERT_NE(gone.Fetch(*s, at, 1000, size), nullptr);
  }
}

}  // namespace
