#include "stats/split_count.h"

#include <string_view>
#include <utility>

namespace {

// Counter fields wrap like the 32-bit fields they are, never overflow.
void AddWrapping(int32_t& Field, int32_t Add) {
  Field = static_cast<int32_t>(static_cast<uint32_t>(Field) + static_cast<uint32_t>(Add));
}

// A shared key's text.
std::string_view Text(const char* Names, uint32_t At, uint32_t Length) {
  return At == SharedKey::kSpace ? std::string_view(" ") : std::string_view(Names + At, Length);
}

// The table of each shared field, and where its spellings are kept (none for
// programs and systems).
struct Table {
  NameList EchoStats::*List;
  Spellings EchoStats::*Spelled;
};
constexpr Table kTables[kSharedFields] = {
    {&EchoStats::Writers, &EchoStats::WriterSpellings},   {&EchoStats::Recipients, &EchoStats::RecipientSpellings},
    {&EchoStats::Subjects, &EchoStats::SubjectSpellings}, {&EchoStats::Programs, nullptr},
    {&EchoStats::Systems, nullptr},                       {&EchoStats::Pairs, &EchoStats::PairSpellings},
    {&EchoStats::Totals, &EchoStats::TotalSpellings},
};

}  // namespace

SplitCounter::SplitCounter(EchoStats& Stats, const AreaDef& Area, unsigned Shares, bool KeepSpellings)
    : stats_(Stats),
      fields_{true,
              Area.ByTo > 0,
              Area.BySubjects > 0,
              Area.ByPrograms > 0,
              Area.BySystems > 0,
              Area.ByPairs > 0,
              Area.ByTotal > 0},
      spellings_(KeepSpellings) {
  bool empty = Stats.Sizes.empty();
  for (const Table& t : kTables) empty = empty && (Stats.*t.List).empty();
  if (empty) parts_.resize(Shares);
}

void SplitCounter::CountShare(unsigned S, const ChunkShare& Keys) {
  Part& part = parts_[S];
  try {
    CountField<true>(part, kShareFrom, Keys);
    for (size_t f = kShareFrom + 1; f < kSharedFields; ++f)
      if (fields_[f]) CountField<false>(part, f, Keys);
  } catch (...) {
    std::lock_guard<std::mutex> l(failureMutex_);
    if (!failure_) failure_ = std::current_exception();
  }
}

// One table's keys of a share of a chunk, in walk order. A key's slot is asked
// for kAhead keys before it is counted and its entry kAhead / 2 keys before, so
// that the waits for memory overlap.
template <bool Writers>
void SplitCounter::CountField(Part& P, size_t Field, const ChunkShare& Keys) {
  EchoStats& s = P.Stats;
  NameList& list = s.*kTables[Field].List;
  Spellings* const spelled = spellings_ && kTables[Field].Spelled != nullptr ? &(s.*kTables[Field].Spelled) : nullptr;
  std::vector<uint32_t>& firsts = P.Firsts[Field];
  const std::vector<SharedKey>& keys = *Keys.Keys[Field];
  const char* const names = Keys.Names;
  const auto ref = [names](const SharedKey& K) { return KeyRef(Text(names, K.At, K.Length), K.Hash); };
  constexpr size_t kAhead = 16;
  const size_t n = keys.size();
  for (size_t j = 0; j < n; ++j) {
    if (j + kAhead < n) {
      const SharedKey& ahead = keys[j + kAhead];
      list.Prefetch(ref(ahead));
      // The key's bytes were written by the reader that loaded the chunk, most
      // often on another processor: they are asked for with the slot.
#if defined(__GNUC__)
      if (ahead.At != SharedKey::kSpace) __builtin_prefetch(names + ahead.At);
#endif
    }
    if (j + kAhead / 2 < n) list.PrefetchEntry(ref(keys[j + kAhead / 2]));
    const SharedKey& k = keys[j];
    const KeyRef key = ref(k);
    const size_t before = list.size();
    NameCount* entry;
    if constexpr (Writers) {
      auto [writer, size] = list.FindOrAddTwins(key, s.Sizes);
      AddWrapping(size.Size, k.TextSize);
      AddWrapping(size.Lines, k.Lines);
      AddWrapping(size.Quoted, k.Quoted);
      entry = &writer;
    } else {
      entry = &list.FindOrAdd(key);
    }
    ++entry->Count;
    if (list.size() != before) {
      firsts.push_back(2 * Keys.First + k.Place);
      if (spelled != nullptr) spelled->Keep(key, Text(names, k.ShownAt, k.ShownLength));
    }
  }
}

void SplitCounter::Finish() {
  if (parts_.empty()) return;
  if (failure_) {
    parts_.clear();
    std::rethrow_exception(failure_);
  }
  const auto merge = [this](NameList EchoStats::*Table, size_t Field) {
    std::vector<NameList> lists;
    std::vector<std::vector<uint32_t>> ranks;
    for (Part& p : parts_) {
      lists.push_back(std::move(p.Stats.*Table));
      ranks.push_back(std::move(p.Firsts[Field]));
    }
    (stats_.*Table).MergeParts(lists, ranks);
    lists.clear();
    return ranks;
  };
  // Sizes holds the twins of Writers, in the same order: it is merged by the
  // same numbers, and its entries stay in the memory Writers takes over.
  std::vector<SizeList> sizes;
  for (Part& p : parts_) sizes.push_back(std::move(p.Stats.Sizes));
  const std::vector<std::vector<uint32_t>> writerRanks = merge(kTables[kShareFrom].List, kShareFrom);
  stats_.Sizes.MergeParts(sizes, writerRanks);
  for (size_t f = kShareFrom + 1; f < kSharedFields; ++f) merge(kTables[f].List, f);
  for (Part& p : parts_)
    for (const Table& t : kTables)
      if (t.Spelled != nullptr) (stats_.*t.Spelled).Merge(std::move(p.Stats.*t.Spelled));
  parts_.clear();
}
