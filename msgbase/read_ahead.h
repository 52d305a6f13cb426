// Reading a base file in large pieces. While a base is open its files are held
// with sharing that lets nobody else write them, so bytes read ahead stay valid
// until the base itself writes to the file; every writing operation drops the
// window first.
//
// The window adapts to the walk: it starts small and doubles (up to
// kReadAheadMax) while the bytes asked for lie at or just past its end, and falls
// back to the small size when a fetch jumps elsewhere, so a base whose records lie
// out of order costs no more than reading each record on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "msgbase/streams.h"

constexpr size_t kReadAheadMin = 4096;
constexpr size_t kReadAheadMax = 1 << 20;

class ReadAhead {
 public:
  // Count bytes at Pos of S, a file of Size bytes: a pointer into the window,
  // valid until the next Fetch or Drop. The window is refilled from Pos on when it
  // does not hold them (through Seek and Read of S, its error status cleared
  // before and after). nullptr when the bytes lie outside 0..Size or S reports an
  // error. Count must be what the caller may hold in memory: the window grows to it.
  const unsigned char* Fetch(BaseStream& S, int64_t Pos, size_t Count, int64_t Size);
  void Drop();

  // For tests: the number of refills so far.
  int64_t Refills() const { return refills_; }

 private:
  BaseStream* src_ = nullptr;
  std::vector<unsigned char> buf_;
  int64_t start_ = 0;
  size_t held_ = 0;
  size_t step_ = kReadAheadMin;
  int64_t refills_ = 0;
};
