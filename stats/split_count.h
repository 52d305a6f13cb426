// The name tables of a walk counted in shares: each share owns the keys whose
// hash falls in its part of the hash range, in tables of its own, and counts its
// keys of every message in the walk's order, on a thread of its own (the walk
// on reader threads hands each share of each chunk to it, see KeyShares). What
// a key's entry holds does not depend on the other keys (counts and sums,
// wrapping included), and each share keeps the number of the message in which
// each of its entries first appeared; Finish merges the shares into the area's
// tables in the order of those numbers, so that the tables are exactly those
// that HeaderCounter makes of the same messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include "config/area_def.h"
#include "stats/echo_stats.h"
#include "stats/parallel_scan.h"

class SplitCounter final : public KeyShares {
 public:
  // Shares shares for the name tables of Stats that the area counts (Writers
  // and Sizes always; Recipients, Subjects, Programs, Systems, Pairs and Totals
  // when it lists them); with KeepSpellings, the spelling of each new entry's key
  // is kept too (not of programs and systems). No share when Stats already holds
  // names.
  SplitCounter(EchoStats& Stats, const AreaDef& Area, unsigned Shares, bool KeepSpellings);
  SplitCounter(const SplitCounter&) = delete;
  SplitCounter& operator=(const SplitCounter&) = delete;

  unsigned Shares() const override { return static_cast<unsigned>(parts_.size()); }
  bool Counts(size_t F) const override { return F < kSharedFields && fields_[F]; }
  void CountShare(unsigned S, const ChunkShare& Keys) override;

  // Every share merged into Stats' tables (once every share's counting is
  // done); throws what the counting of a share threw (nothing is then merged).
  void Finish();

 private:
  // One share's tables, and for each table the number of the message in which
  // each entry first appeared.
  struct Part {
    EchoStats Stats;
    std::vector<uint32_t> Firsts[kSharedFields];
    // With pairs: the writers' entries of the chunk being counted, in the
    // order of its writer keys.
    std::vector<const NameCount*> Writers;
  };
  template <bool Writers>
  void CountField(Part& P, size_t Field, const ChunkShare& Keys);
  void CountPairs(Part& P, const ChunkShare& Keys);

  EchoStats& stats_;
  bool fields_[kSharedFields];
  bool spellings_;
  std::vector<Part> parts_;
  std::mutex failureMutex_;
  std::exception_ptr failure_;  // the first thing a share's counting threw
};
