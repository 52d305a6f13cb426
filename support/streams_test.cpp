#include "support/streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/e2e.h"

namespace {

// ---- MemoryStream ----------------------------------------------------------

struct CapacityCase {
  const char* what;
  std::vector<int> writes;  // sizes of consecutive writes from position 0
  int32_t size, capacity, blocks;
};

TEST(MemoryStream, CapacityFollowsWrites) {
  std::vector<int> ones(8192, 1);
  const CapacityCase cases[] = {
      {"new stream", {}, 0, 0, 1},
      {"one byte", {1}, 1, 8192, 1},
      {"8191 bytes", {8191}, 8191, 8192, 1},
      {"one write of 8192", {8192}, 8192, 16384, 2},
      {"8192 writes of one byte", ones, 8192, 8192, 1},
      {"8192 then one more", {8192, 1}, 8193, 16384, 2},
      {"three writes of 10000", {10000, 10000, 10000}, 30000, 32768, 4},
  };
  std::vector<unsigned char> data(10000, 0xAB);
  for (const auto& c : cases) {
    MemoryStream m;
    for (int n : c.writes) m.Write(data.data(), static_cast<uint16_t>(n));
    EXPECT_EQ(m.GetSize(), c.size) << c.what;
    EXPECT_EQ(m.GetCapacity(), c.capacity) << c.what;
    EXPECT_EQ(m.BlockCount(), c.blocks) << c.what;
    EXPECT_EQ(m.Status, 0) << c.what;
  }
}

TEST(MemoryStream, TruncateShrinksCapacityAndKeepsData) {
  MemoryStream m;
  std::vector<unsigned char> data(20000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
  m.Write(data.data(), 20000);
  EXPECT_EQ(m.GetCapacity(), 24576);

  m.Seek(9000);
  m.Truncate();
  EXPECT_EQ(m.GetSize(), 9000);
  EXPECT_EQ(m.GetCapacity(), 16384);
  std::vector<unsigned char> back(9000);
  m.Seek(0);
  m.Read(back.data(), 9000);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));

  m.Seek(0);
  m.Truncate();
  EXPECT_EQ(m.GetSize(), 0);
  EXPECT_EQ(m.GetCapacity(), 8192);

  // The stream grows again after shrinking and keeps what is written across blocks.
  m.Write(data.data(), 20000);
  m.Seek(0);
  back.assign(20000, 0);
  m.Read(back.data(), 20000);
  EXPECT_EQ(back, data);
}

TEST(MemoryStream, ReadsAcrossBlocksAndStopsAtTheLastBlock) {
  MemoryStream m;
  std::string text(9000, 'x');
  text[8191] = 'A';
  text[8192] = 'B';
  m.Write(text.data(), static_cast<uint16_t>(text.size()));
  m.Seek(8190);
  char buf[4];
  m.Read(buf, 4);
  EXPECT_EQ(std::string(buf, 4), "xABx");
  EXPECT_EQ(m.GetPos(), 8194);

  // Beyond Size but within the capacity: the blocks' bytes, and the position moves.
  m.Seek(9000);
  m.Read(buf, 4);
  EXPECT_EQ(m.GetPos(), 9004);

  // Past the capacity (16384): the read stops early; the rest of the buffer is zero.
  m.Seek(16382);
  std::memset(buf, 'z', 4);
  m.Read(buf, 4);
  EXPECT_EQ(m.GetPos(), 16384);
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(buf[3], 0);
}

// Growing never shows old heap contents: whatever a write does not cover (a gap
// before it, the rest of the capacity) reads as zero.
TEST(MemoryStream, BytesAWriteDoesNotCoverAreZero) {
  MemoryStream m;
  m.Seek(100);
  m.Write("abc", 3);
  m.Seek(12000);  // past the capacity: a gap in a new block, then the write
  m.Write("de", 2);
  std::string all(static_cast<size_t>(m.GetCapacity()), 'z');
  m.Seek(0);
  m.Read(all.data(), static_cast<uint16_t>(all.size()));
  std::string want(all.size(), '\0');
  want.replace(100, 3, "abc");
  want.replace(12000, 2, "de");
  EXPECT_EQ(all, want);

  // Cut past its written bytes, a stream holds zeros up to its size.
  MemoryStream t;
  t.Write("x", 1);
  t.Seek(5000);
  t.Truncate();
  int32_t n = 0;
  const unsigned char* p = t.Span(4000, n);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(n, 1000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 1000), std::string(1000, '\0'));

  // Bytes cut off and then passed over by a later write read as zeros, not as
  // what they held before; the same after Clear.
  for (const bool clear : {false, true}) {
    MemoryStream c;
    c.Write("abcdefgh", 8);
    if (clear) {
      c.Clear();
    } else {
      c.Seek(2);
      c.Truncate();
    }
    const int32_t from = clear ? 0 : 2;
    c.Seek(6);
    c.Write("Z", 1);
    std::string got(static_cast<size_t>(7 - from), 'z');
    c.Seek(from);
    c.Read(got.data(), static_cast<uint16_t>(got.size()));
    EXPECT_EQ(got, std::string(static_cast<size_t>(6 - from), '\0') + "Z") << clear;
  }
}

// Room hands out the first block's bytes at the end of what was written; only
// the part passed to Wrote becomes the stream's, and the rest of the room reads
// as zero like any byte never written.
TEST(MemoryStream, RoomInTheFirstBlock) {
  MemoryStream m;
  EXPECT_EQ(m.Room(1), nullptr);  // no block yet
  m.Write("abcdefgh", 8);
  m.Clear();  // kept blocks, nothing written
  unsigned char* r = m.Room(100);
  ASSERT_NE(r, nullptr);
  std::memset(r, 'x', 100);
  std::memcpy(r, "hello", 5);
  m.Wrote(5);
  EXPECT_EQ(m.GetSize(), 5);
  EXPECT_EQ(m.GetPos(), 5);
  r = m.Room(8187);  // up to the end of the first block
  ASSERT_NE(r, nullptr);
  std::memcpy(r, "!", 1);
  m.Wrote(1);
  EXPECT_EQ(m.Room(8187), nullptr);  // one byte past the first block
  std::string all(20, 'z');
  m.Seek(0);
  m.Read(all.data(), 20);
  EXPECT_EQ(all, std::string("hello!") + std::string(14, '\0'));
  m.Seek(2);  // bytes from the position on: no room
  EXPECT_EQ(m.Room(1), nullptr);
  m.Seek(20);  // the read above made bytes up to 20 the stream's (as zeros)
  ASSERT_NE(m.Room(1), nullptr);
  EXPECT_EQ(m.GetSize(), 6);
}

TEST(MemoryStream, CopyFromAnotherStream) {
  MemoryStream src, dst;
  std::string text(3000, 0);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  src.Write(text.data(), static_cast<uint16_t>(text.size()));
  src.Seek(100);
  dst.CopyFrom(src, 2500);
  EXPECT_EQ(dst.GetSize(), 2500);
  EXPECT_EQ(src.GetPos(), 2600);
  std::string back(2500, 0);
  dst.Seek(0);
  dst.Read(back.data(), 2500);
  EXPECT_EQ(back, text.substr(100, 2500));
}

TEST(MemoryStream, WriteBeforeTheStartDoesNothing) {
  MemoryStream m;
  m.Seek(-5);
  m.Write("abc", 3);
  EXPECT_EQ(m.GetSize(), 0);
  EXPECT_EQ(m.GetCapacity(), 0);
}

TEST(MemoryStreamDeathTest, ResetIsNotProvided) {
  EXPECT_EXIT(
      {
        MemoryStream m;
        m.Reset();
      },
      testing::ExitedWithCode(217), "");
}

// ---- FileStream ------------------------------------------------------------

TEST(FileStream, ShortReadZeroFillsAndStaysInertUntilReset) {
  e2e::TempDir dir;
  dir.Write("data.bin", "0123456789ABCDEFGHIJ");  // 20 bytes
  std::string name = dir.PathOf("data.bin");
  auto f = FileStream::Create(name, stOpenRead | stShareDenyWrite << 8);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->Status, 0);
  EXPECT_EQ(f->GetSize(), 20);

  f->Seek(14);  // 6 bytes before the end
  unsigned char buf[12];
  std::memset(buf, 'z', sizeof buf);
  f->Read(buf, 12);
  EXPECT_NE(f->Status, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 12), std::string(12, '\0'));

  // Inert: nothing moves, reads give zeros, position and size are -1.
  f->Seek(0);
  std::memset(buf, 'z', sizeof buf);
  f->Read(buf, 4);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(f->GetPos(), -1);
  EXPECT_EQ(f->GetSize(), -1);

  f->Reset();
  EXPECT_EQ(f->Status, 0);
  EXPECT_EQ(f->GetPos(), 20);  // the failed read consumed what it got
  f->Seek(-3);                 // a negative position goes to 0
  EXPECT_EQ(f->GetPos(), 0);
  f->Read(buf, 4);
  EXPECT_EQ(f->Status, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "0123");
}

TEST(FileStream, ReadAtLeavesPositionAndStatusAlone) {
  e2e::TempDir dir;
  dir.Write("data.bin", "0123456789ABCDEFGHIJ");
  auto f = FileStream::Create(dir.PathOf("data.bin"), stOpenRead | stShareDenyWrite << 8);
  ASSERT_TRUE(f);
  f->Seek(5);
  unsigned char buf[8];
  EXPECT_EQ(f->ReadAt(12, buf, 8), 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), "CDEFGHIJ");
  EXPECT_EQ(f->ReadAt(18, buf, 8), 2);
  EXPECT_EQ(f->ReadAt(20, buf, 8), 0);
  EXPECT_EQ(f->GetPos(), 5);
  // A stream stopped by an error still reads by position, and stays stopped.
  f->Seek(30);
  f->Read(buf, 1);
  ASSERT_NE(f->Status, 0);
  const int32_t status = f->Status;
  EXPECT_EQ(f->ReadAt(0, buf, 4), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "0123");
  EXPECT_EQ(f->Status, status);

  auto missing = FileStream::Create(dir.PathOf("missing.bin"), stOpenRead);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->ReadAt(0, buf, 4), -1);
}

// A view reads the file as the file itself would, with a position and status of
// its own, and leaves the file's position and status as they were.
TEST(FileView, ReadsByItsOwnPositionAndRefusesWrites) {
  e2e::TempDir dir;
  dir.Write("data.bin", "0123456789ABCDEFGHIJ");
  auto f = FileStream::Create(dir.PathOf("data.bin"), stOpenReadWrite | stShareDenyWrite << 8);
  ASSERT_TRUE(f);
  f->Seek(5);
  FileView v(*f);
  EXPECT_EQ(v.GetSize(), 20);
  EXPECT_EQ(v.GetPos(), 0);
  unsigned char buf[12];
  v.Seek(12);
  v.Read(buf, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "CDEF");
  EXPECT_EQ(v.GetPos(), 16);
  v.Seek(-2);
  EXPECT_EQ(v.GetPos(), 0);

  // A short read: zeros and status 100, inert until Reset, position past what it got.
  v.Seek(14);
  std::memset(buf, 'z', sizeof buf);
  v.Read(buf, 12);
  EXPECT_EQ(v.Status, 100);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 12), std::string(12, '\0'));
  EXPECT_EQ(v.GetPos(), -1);
  EXPECT_EQ(v.GetSize(), -1);
  v.Reset();
  EXPECT_EQ(v.GetPos(), 20);

  // Writing and truncating fail and change nothing.
  v.Seek(0);
  v.Write("xx", 2);
  EXPECT_EQ(v.Status, 101);
  v.Reset();
  v.Truncate();
  EXPECT_EQ(v.Status, 101);
  v.Reset();
  v.Flush();
  EXPECT_EQ(v.Status, 0);

  EXPECT_EQ(f->Status, 0);
  EXPECT_EQ(f->GetPos(), 5);
  f->Read(buf, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "567");
  EXPECT_EQ(dir.Read("data.bin"), "0123456789ABCDEFGHIJ");
}

TEST(FileStream, OpenCodes) {
  e2e::TempDir dir;
  std::string missing = dir.PathOf("missing.dat");

  auto rw = FileStream::Create(missing, stOpenReadWrite);
  ASSERT_TRUE(rw);
  EXPECT_EQ(rw->Status, 2);  // not found; the object exists all the same

  auto none = FileStream::Create(dir.PathOf("x/missing.dat"), stOpenRead);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Status, 3);  // path not found

  EXPECT_FALSE(FileStream::Create(missing, 3));  // no such access code
  EXPECT_FALSE(FileStream::Create(missing, 0));

  dir.Write("old.dat", "old contents");
  auto created = FileStream::Create(dir.PathOf("old.dat"), stOpenCreate);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->Status, 0);
  EXPECT_EQ(created->GetSize(), 0);  // emptied
  created->Write("new", 3);
  EXPECT_EQ(created->GetSize(), 3);
}

#ifdef _WIN32
constexpr bool kPosix = false;
#else
constexpr bool kPosix = true;
#endif

TEST(FileStream, SharingByteConflicts) {
  e2e::TempDir dir;
  dir.Write("area.jlr", "lastread");
  const std::string name = dir.PathOf("AREA.JLR");
  struct Case {
    int32_t first, second;
    bool secondOpens;
  } cases[] = {
      {stOpenRead | stShareDenyWrite << 8, stOpenRead | stShareDenyWrite << 8, true},
      {stOpenRead | stShareDenyWrite << 8, stOpenReadWrite | stShareDenyAll << 8, false},
      {stOpenRead | stShareDenyWrite << 8, stOpenWrite | stShareDenyNone << 8, false},
      // 00h in the W32 program: others may not open the file at all.
      {stOpenReadWrite | stShareCompat << 8, stOpenRead | stShareDenyNone << 8, false},
      {stOpenReadWrite | stShareCompat << 8, stOpenRead | stShareDenyWrite << 8, false},
      {stOpenRead | stShareDenyWrite << 8, stOpenReadWrite | stShareCompat << 8, false},
      {stOpenReadWrite | stShareDenyNone << 8, stOpenReadWrite | stShareDenyNone << 8, true},
      // Reading beside writers holds nothing and gives way to a writer's lock
      // only, not to another reader's (POSIX); on Windows it shares as 20h.
      {stOpenReadWrite | stShareYieldToWriters << 8, stOpenReadWrite | stShareDenyAll << 8, kPosix},
      {stOpenReadWrite | stShareDenyAll << 8, stOpenReadWrite | stShareYieldToWriters << 8, false},
      {stOpenRead | stShareDenyWrite << 8, stOpenReadWrite | stShareYieldToWriters << 8, kPosix},
  };
  for (const auto& c : cases) {
    auto first = FileStream::Create(name, c.first);
    ASSERT_EQ(first->Status, 0) << std::hex << c.first;
    auto second = FileStream::Create(name, c.second);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Status, c.secondOpens ? 0 : 32) << std::hex << c.first << " " << c.second;
  }
  auto odd = FileStream::Create(name, stOpenRead | 0x50 << 8);  // no such sharing byte
  ASSERT_TRUE(odd);
  EXPECT_NE(odd->Status, 0);
}

TEST(FileStream, WriteTruncateAndCopy) {
  e2e::TempDir dir;
  auto f = FileStream::Create(dir.PathOf("out.dat"), stOpenCreate);
  ASSERT_TRUE(f);
  std::string text(5000, 0);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i % 251);
  MemoryStream m;
  m.Write(text.data(), static_cast<uint16_t>(text.size()));
  m.Seek(0);
  f->CopyFrom(m, 5000);  // in pieces of 1024
  EXPECT_EQ(f->GetSize(), 5000);
  f->Seek(1234);
  f->Truncate();
  EXPECT_EQ(f->GetSize(), 1234);
  f.reset();
  EXPECT_EQ(dir.Read("out.dat"), text.substr(0, 1234));
}

TEST(FileStream, UnopenedStreamStaysInertAfterReset) {
  e2e::TempDir dir;
  auto f = FileStream::Create(dir.PathOf("missing"), stOpenRead);
  ASSERT_TRUE(f);
  f->Reset();
  char buf[2] = {'a', 'b'};
  f->Read(buf, 2);
  EXPECT_NE(f->Status, 0);
  EXPECT_EQ(buf[0], 0);
}

// ---- DirSearch -------------------------------------------------------------

TEST(DirSearch, CopiesEachMatch) {
  e2e::TempDir dir;
  dir.Write("Area/1.MSG", std::string(190, 'h'));
  dir.Write("Area/2.msg", std::string(300, 'h'));
  dir.Write("Area/lastread", "");
  DirSearch s;
  ASSERT_TRUE(s.FindFirst(dir.Path() + "\\area\\*.msg", 0));
  EXPECT_EQ(s.Name, "1.MSG");
  EXPECT_EQ(s.Size, 190);
  EXPECT_EQ(s.Attr, 0x20u);
  EXPECT_NE(s.Time, 0u);
  ASSERT_TRUE(s.FindNext());
  EXPECT_EQ(s.Name, "2.msg");
  EXPECT_EQ(s.Size, 300);
  EXPECT_FALSE(s.FindNext());
  s.FindClose();
  EXPECT_FALSE(s.FindFirst(dir.Path() + "/none/*.*", 0x10));
}

// ---- Factories -------------------------------------------------------------

TEST(StreamFactoriesDeathTest, UseBeforeRegistrationStops) {
  const auto stopped = [](auto call) {
    SetStreamFactories(nullptr, nullptr, nullptr);
    call();
  };
  EXPECT_EXIT(stopped([] { NewFileStream("x", stOpenRead); }), testing::ExitedWithCode(217), "");
  EXPECT_EXIT(stopped([] { NewMemoryStream(65536); }), testing::ExitedWithCode(217), "");
  EXPECT_EXIT(stopped([] { NewDirSearch(); }), testing::ExitedWithCode(217), "");
}

TEST(StreamFactories, RegisteredFactoriesMakeStreams) {
  RegisterStreamFactories();
  auto m = NewMemoryStream(65536);
  ASSERT_TRUE(m);
  m->Write("ab", 2);
  EXPECT_EQ(m->GetSize(), 2);
  e2e::TempDir dir;
  auto f = NewFileStream(dir.PathOf("a.dat"), stOpenCreate);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Status, 0);
  EXPECT_FALSE(NewFileStream(dir.PathOf("a.dat"), 0x0203));
  EXPECT_TRUE(NewDirSearch());
}

}  // namespace
