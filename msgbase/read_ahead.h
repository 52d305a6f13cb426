// Reading a base file in large pieces. While a base is open its files are held
// with sharing that lets nobody else write them, so bytes read ahead stay valid
// until the base itself writes to the file; every writing operation drops the
// window first.
//
// The window adapts to the walk: it starts small and doubles (up to
// kReadAheadMax) while the bytes asked for lie at or just past its end, and falls
// back to the small size when a fetch jumps elsewhere, so a base whose records lie
// out of order costs no more than reading each record on its own.
//
// Over a FileStream, once a forward walk has grown the window to the prefetch
// size, the bytes just past the window are read by a background thread into a
// second buffer while the caller works on the window, so that the next refill
// finds them ready instead of waiting for the system to copy them. The thread
// only reads (by position, leaving the stream's position and status alone) and
// is waited for before anything else happens to the window: a fetch outside both
// buffers, Drop and the destructor. A background read that came short or failed
// is thrown away and the refill reads as without it, so the results are the same
// either way. Other streams (memory streams, the recording streams of tests) are
// always read on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/streams.h"

constexpr size_t kReadAheadMin = 4096;
constexpr size_t kReadAheadMax = 1 << 20;
// The window size from which a forward walk reads ahead on a second thread: a
// walk that short of it never starts the thread.
constexpr size_t kPrefetchFrom = 256 * 1024;

// The largest window of a reader working on a thread of its own (see Cap).
constexpr size_t kReaderWindow = 256 * 1024;

// A hint to the processor to bring the Count bytes from P on (bytes a window
// holds, wanted soon) into the cache; no effect on any result.
template <size_t Count>
inline void PrefetchBytes(const unsigned char* P) {
#if defined(__GNUC__)
#pragma GCC unroll 32
  for (size_t i = 0; i < Count; i += 64) __builtin_prefetch(P + i);
#else
  (void)P;
#endif
}

class ReadAhead {
 public:
  // PrefetchFrom: see kPrefetchFrom (tests pass small sizes to walk many
  // windows over small files).
  explicit ReadAhead(size_t PrefetchFrom = kPrefetchFrom);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Count bytes at Pos of S, a file of Size bytes: a pointer into the window,
  // valid until the next Fetch or Drop. The window is refilled from Pos on when it
  // does not hold them (through Seek and Read of S, its error status cleared
  // before and after, or from the bytes read ahead in the background). nullptr
  // when the bytes lie outside 0..Size or S reports an error. Count must be what
  // the caller may hold in memory: the window grows to it.
  const unsigned char* Fetch(BaseStream& S, int64_t Pos, size_t Count, int64_t Size);
  // The Count bytes at Pos of S when the window holds them already, else nullptr;
  // never reads, so it serves hints (asking bytes into the cache ahead of need).
  // Valid until the next Fetch or Drop.
  const unsigned char* Held(const BaseStream& S, int64_t Pos, size_t Count) const {
    if (&S != src_ || Pos < start_ || static_cast<uint64_t>(Pos - start_) + Count > held_) return nullptr;
    return data_ + (Pos - start_);
  }
  // Forgets the window; a background read in flight is waited for and its thread
  // ended first.
  void Drop();
  // Windows of at most MaxWindow bytes from now on (at least kReadAheadMin),
  // their buffer taken at that size at the first refill instead of grown: for a
  // reader on a thread of its own, which needs no large window, so that its
  // memory stays small and is never copied as it grows.
  void Cap(size_t MaxWindow) {
    max_ = MaxWindow < kReadAheadMin ? kReadAheadMin : MaxWindow;
    reserve_ = true;
  }

  // For tests: the number of refills so far, and how many of them were served by
  // a background read.
  int64_t Refills() const { return refills_; }
  int64_t Prefetched() const { return prefetched_; }

 private:
  class Worker;
  // Waits for the background read in flight, if any; true when its bytes are
  // there in full.
  bool FinishPrefetch();
  // Makes the window from the bytes read in the background when they (with the
  // old window's last bytes) hold the Len bytes a refill at Pos would read.
  const unsigned char* TakePrefetch(BaseStream& S, int64_t Pos, size_t Len);
  // Starts the background read of the bytes just past the window.
  void StartPrefetch(BaseStream& S, int64_t Size);

  BaseStream* src_ = nullptr;
  std::vector<unsigned char> front_;  // holds the window
  const unsigned char* data_ = nullptr;  // the window's first byte, inside front_
  int64_t start_ = 0;
  size_t held_ = 0;
  size_t step_ = kReadAheadMin;
  size_t max_ = kReadAheadMax;  // the largest window of a walk
  bool reserve_ = false;        // take the buffer at max_ at once
  int64_t refills_ = 0;
  int64_t prefetched_ = 0;

  // The background read: bytes [ahead_, ahead_ + aheadLen_) of aheadSrc_ into
  // back_ from kHeadRoom on (the room before them takes the old window's last
  // bytes, so that a record across the two needs no large copy).
  size_t prefetchFrom_;
  std::unique_ptr<Worker> worker_;
  std::vector<unsigned char> back_;
  FileStream* aheadSrc_ = nullptr;
  int64_t ahead_ = 0;
  size_t aheadLen_ = 0;
  bool pending_ = false;
};
