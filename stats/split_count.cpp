#include "stats/split_count.h"

#include <string_view>
#include <utility>

namespace {

// Counter fields wrap like the 32-bit fields they are, never overflow.
void AddWrapping(int32_t& Field, int32_t Add) {
  Field = static_cast<int32_t>(static_cast<uint32_t>(Field) + static_cast<uint32_t>(Add));
}

// A shared key's text; a length of 0 is the key of an empty name, a space.
std::string_view Text(const char* Names, uint32_t At, uint32_t Length) {
  return Length == 0 ? std::string_view(" ") : std::string_view(Names + At, Length);
}

}  // namespace

SplitCounter::SplitCounter(EchoStats& Stats, const AreaDef& Area, unsigned Shares, bool KeepSpellings)
    : stats_(Stats), fields_{true, Area.ByTo > 0, Area.BySubjects > 0}, spellings_(KeepSpellings) {
  if (Stats.Writers.empty() && Stats.Sizes.empty() && Stats.Recipients.empty() && Stats.Subjects.empty())
    parts_.resize(Shares);
}

void SplitCounter::CountShare(unsigned S, const ChunkShare& Keys) {
  Part& part = parts_[S];
  try {
    CountField<0>(part, Keys);
    if (fields_[1]) CountField<1>(part, Keys);
    if (fields_[2]) CountField<2>(part, Keys);
  } catch (...) {
    std::lock_guard<std::mutex> l(failureMutex_);
    if (!failure_) failure_ = std::current_exception();
  }
}

// One table's keys of a share of a chunk, in walk order. A key's slot is asked
// for kAhead keys before it is counted and its entry kAhead / 2 keys before, so
// that the waits for memory overlap.
template <size_t Field>
void SplitCounter::CountField(Part& P, const ChunkShare& Keys) {
  EchoStats& s = P.Stats;
  NameList& list = Field == 0 ? s.Writers : Field == 1 ? s.Recipients : s.Subjects;
  Spellings& spelled = Field == 0 ? s.WriterSpellings : Field == 1 ? s.RecipientSpellings : s.SubjectSpellings;
  std::vector<uint32_t>& firsts = P.Firsts[Field];
  const std::vector<SharedKey>& keys = *Keys.Keys[Field];
  const char* const names = Keys.Names;
  const auto ref = [names](const SharedKey& K) { return KeyRef(Text(names, K.At, K.Length), K.Hash); };
  constexpr size_t kAhead = 16;
  const size_t n = keys.size();
  for (size_t j = 0; j < n; ++j) {
    if (j + kAhead < n) list.Prefetch(ref(keys[j + kAhead]));
    if (j + kAhead / 2 < n) list.PrefetchEntry(ref(keys[j + kAhead / 2]));
    const SharedKey& k = keys[j];
    const KeyRef key = ref(k);
    const size_t before = list.size();
    NameCount* entry;
    if constexpr (Field == 0) {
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
      firsts.push_back(Keys.First + k.Message);
      if (spellings_) spelled.Keep(key.Text, Text(names, k.ShownAt, k.ShownLength));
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
    return ranks;
  };
  // Sizes holds the twins of Writers, in the same order: it is merged by the
  // same numbers, and its entries stay in the memory Writers takes over.
  std::vector<SizeList> sizes;
  for (Part& p : parts_) sizes.push_back(std::move(p.Stats.Sizes));
  const std::vector<std::vector<uint32_t>> writerRanks = merge(&EchoStats::Writers, 0);
  stats_.Sizes.MergeParts(sizes, writerRanks);
  merge(&EchoStats::Recipients, 1);
  merge(&EchoStats::Subjects, 2);
  for (Part& p : parts_) {
    stats_.WriterSpellings.Merge(std::move(p.Stats.WriterSpellings));
    stats_.RecipientSpellings.Merge(std::move(p.Stats.RecipientSpellings));
    stats_.SubjectSpellings.Merge(std::move(p.Stats.SubjectSpellings));
  }
  parts_.clear();
}
