// What both operating-system layers promise alike for an open file: the
// positional read, alone and on a second thread beside the file's other
// operations.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/platform/platform.h"
#include "tests/support/e2e.h"

namespace {

using platform::Access;
using platform::Share;

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131u) ^ (i >> 8));
  return s;
}

TEST(PlatformFile, ReadAtLeavesThePositionAlone) {
  e2e::TempDir dir;
  dir.Write("f.dat", "0123456789");
  auto f = platform::OpenFile(dir.PathOf("f.dat"), Access::ReadWrite, Share::DenyWrite, nullptr);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->Seek(3));
  char buf[16] = {};
  EXPECT_EQ(f->ReadAt(buf, 4, 6), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(f->ReadAt(buf, 16, 8), 2);   // short at the end
  EXPECT_EQ(f->ReadAt(buf, 4, 10), 0);   // at the end
  EXPECT_EQ(f->ReadAt(buf, 4, 100), 0);  // past it
  EXPECT_EQ(f->ReadAt(buf, 4, -1), -1);
  EXPECT_EQ(f->Tell(), 3);
  EXPECT_EQ(f->Read(buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "34");
  // Writing and cutting the file still work from the position.
  EXPECT_EQ(f->Write("xy", 2), 2);
  EXPECT_EQ(f->Tell(), 7);
  EXPECT_TRUE(f->Truncate());
  EXPECT_EQ(f->Size(), 7);
  EXPECT_EQ(f->ReadAt(buf, 16, 0), 7);
  EXPECT_EQ(std::string(buf, 7), "01234xy");
}

// One thread reads by position while the other seeks, reads and writes the same
// file: neither sees the other's position, and every byte is where it belongs.
TEST(PlatformFile, ReadAtOnAnotherThreadBesideSeekReadWrite) {
  e2e::TempDir dir;
  const std::string bytes = Pattern(256 * 1024);
  dir.Write("f.dat", bytes);
  auto f = platform::OpenFile(dir.PathOf("f.dat"), Access::ReadWrite, Share::DenyWrite, nullptr);
  ASSERT_TRUE(f);
  const size_t half = bytes.size() / 2;  // the reader keeps to the first half, the writer to the second

  std::atomic<int> readerFaults{0};
  std::thread reader([&] {
    std::string buf(4096, '\0');
    for (size_t k = 0; k < 3000; ++k) {
      const size_t at = (k * 7919) % (half - buf.size());
      if (f->ReadAt(buf.data(), buf.size(), static_cast<int64_t>(at)) != 4096 ||
          buf.compare(0, buf.size(), bytes, at, buf.size()) != 0) {
        ++readerFaults;
      }
    }
  });
  int faults = 0;
  std::string buf(512, '\0');
  for (size_t k = 0; k < 3000; ++k) {
    const size_t at = (k * 104729) % (half - 2 * buf.size());
    if (!f->Seek(static_cast<int64_t>(at)) || f->Read(buf.data(), buf.size()) != 512 ||
        buf.compare(0, buf.size(), bytes, at, buf.size()) != 0 ||
        f->Tell() != static_cast<int64_t>(at + buf.size())) {
      ++faults;
    }
    const size_t to = half + at;
    if (!f->Seek(static_cast<int64_t>(to)) || f->Write(buf.data(), 8) != 8 ||
        f->Tell() != static_cast<int64_t>(to + 8)) {
      ++faults;
    }
  }
  reader.join();
  EXPECT_EQ(faults, 0);
  EXPECT_EQ(readerFaults.load(), 0);
}

}  // namespace
