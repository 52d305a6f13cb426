// The line count of an area's texts on worker threads, beside the walk of the
// base: the walk copies each text's pieces into a batch, full batches are counted
// by the workers, and every message's counts reach its sender's size entry once
// both the counts and the entry are known.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "stats/echo_stats.h"
#include "stats/line_count.h"

class LinePool {
 public:
  static constexpr size_t kBatchBytes = 256 * 1024;

  // Workers threads count the batches (they start with the first full batch);
  // with 0 every piece is counted at once on the caller's thread.
  explicit LinePool(unsigned Workers, size_t BatchBytes = kBatchBytes);
  // Waits for the workers and joins them; counts not yet delivered by Finish are
  // dropped.
  ~LinePool();
  LinePool(const LinePool&) = delete;
  LinePool& operator=(const LinePool&) = delete;

  // The workers for a scan: one fewer than the processors, at most 3; none on a
  // machine of one processor. SetLineWorkers (for tests and measurements) puts a
  // fixed number in place of that; a negative number goes back to the default.
  static unsigned DefaultWorkers();
  static void SetLineWorkers(int Workers);

  // A new message, whose pieces and counts follow until the next Begin.
  void Begin();
  // A piece of the current message's text that begins at a line's start and ends
  // at a line's end, counted by CountLines (here when it is bigger than a batch).
  void Piece(std::string_view Text);
  // Counts of the current message worked out by the caller.
  void Add(const LineCounts& Counts);
  // The number the next Begin gives its message (messages are numbered from 0
  // on); Resolve takes it.
  uint64_t NextMessage() const { return next_; }
  // Where message Message's counts go: added to Target's Lines and Quoted, those
  // counted so far at once, the others as their batches are done. Each message
  // must be resolved before kSlots more messages have begun.
  void Resolve(uint64_t Message, SizeStat& Target);
  // Waits for every batch: all counts of resolved messages are in their entries.
  void Finish();

  // Messages whose place may still be unknown (begun, not yet resolved).
  static constexpr size_t kSlots = 4096;

 private:
  struct Item {
    uint32_t Offset, Length;
    uint64_t Message;
  };
  struct Batch {
    std::unique_ptr<char[]> Memory;
    char* Text = nullptr;  // in Memory, on a cache line's start
    size_t Used = 0;
    std::vector<Item> Items;
    std::vector<LineCounts> Counts;
    bool Done = false;  // guarded by mutex_
  };
  // A message's counts until its entry is known, then the entry.
  struct Slot {
    SizeStat* Target = nullptr;
    uint32_t Lines = 0, Quoted = 0;
  };

  void AddTo(uint64_t Message, const LineCounts& Counts);
  Batch* TakeBatch();
  void Submit();
  void Collect();  // waits for the oldest batch in work and delivers its counts
  void Work();
  static void Count(Batch& B);

  unsigned workers_;  // 0 from the start, or once no thread could be made
  const size_t batchBytes_;
  std::vector<Slot> slots_;
  uint64_t next_ = 0;
  // Batches: filling_ is being filled; queued_ in order of submission (the first
  // inFlight_ of them, starting at head_, wait for or are in the workers' hands).
  std::vector<std::unique_ptr<Batch>> batches_;
  Batch* filling_ = nullptr;
  std::vector<Batch*> free_;
  std::vector<Batch*> ring_;  // submitted, oldest at head_
  size_t head_ = 0, inFlight_ = 0;
  size_t taken_ = 0;  // submitted batches a worker has taken, counted from head_

  std::mutex mutex_;
  std::condition_variable work_;  // a batch to count, or the end
  std::condition_variable done_;  // a batch counted
  bool stop_ = false;
  bool waiting_ = false;  // the caller waits for a batch
  std::vector<std::thread> threads_;
};
