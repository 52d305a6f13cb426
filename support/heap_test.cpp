/*
 * Checks that AllocatedBytes follows the sizes asked of operator new and returns to its starting
 * value once everything is freed. Each figure is a difference from a reading taken first, because
 * the count covers the whole process. One test calls the forms of new directly, the other goes
 * through standard containers.
 */
#include "support/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Keeps the compiler from leaving out an allocation whose block is never used.
void* volatile g_sink;
template <typename T>
T* Keep(T* p) {
  g_sink = p;
  return p;
}

// Alignment 64 is above the usual default, so new picks the overloads taking std::align_val_t. The
// 100 bytes round up to a sizeof of 128.
struct alignas(64) Wide {
  char bytes[100];
};

TEST(Heap, CountsLiveBytesOfEveryFormOfNew) {
  // The deltas are taken first and compared afterwards, so that the test
  // framework's own allocations do not fall in between.
  const int32_t start = AllocatedBytes();
  auto* one = Keep(new int64_t(5));
  const int32_t afterOne = AllocatedBytes() - start;
  auto* many = Keep(new char[1000]);
  const int32_t afterArray = AllocatedBytes() - start;
  auto* quiet = Keep(new (std::nothrow) char[24]);
  const int32_t afterNothrow = AllocatedBytes() - start;
  auto* wide = Keep(new Wide);
  const int32_t afterAligned = AllocatedBytes() - start;
  auto* wides = Keep(new Wide[3]);
  const int32_t afterAlignedArray = AllocatedBytes() - start;
  const bool aligned = reinterpret_cast<uintptr_t>(wide) % 64 == 0 &&
                       reinterpret_cast<uintptr_t>(wides) % 64 == 0;
  delete one;
  delete[] many;
  delete[] quiet;
  delete wide;
  delete[] wides;
  const int32_t afterAll = AllocatedBytes() - start;

  EXPECT_EQ(afterOne, 8);
  EXPECT_EQ(afterArray, 1008);
  EXPECT_EQ(afterNothrow, 1032);
  EXPECT_EQ(afterAligned, 1032 + static_cast<int32_t>(sizeof(Wide)));
  // Only a lower bound, because an array new may ask for extra room to hold the element count.
  EXPECT_GE(afterAlignedArray, 1032 + 4 * static_cast<int32_t>(sizeof(Wide)));
  EXPECT_TRUE(aligned);
  EXPECT_EQ(afterAll, 0);
}

TEST(Heap, ContainersThatFreeEverythingLeaveZero) {
  const int32_t start = AllocatedBytes();
  int32_t held = 0;
  {
    std::vector<std::string> v(100, std::string(300, 'x'));
    auto p = std::make_unique<std::vector<int>>(50);
    Keep(p.get());
    held = AllocatedBytes() - start;
  }
  const int32_t leak = AllocatedBytes() - start;
  // The string objects and the int vector come on top of the 30000 characters.
  EXPECT_GE(held, 100 * 300);
  EXPECT_EQ(leak, 0);
}

}  // namespace
