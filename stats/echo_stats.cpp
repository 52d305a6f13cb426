#include "stats/echo_stats.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>

#include "support/platform/platform.h"

RawBlock::RawBlock(size_t Bytes) {
  if (Bytes >= kLargeBlock) {
    const size_t page = platform::kLargePageBytes;
    size_ = (Bytes + page - 1) / page * page;
    align_ = page;
    at_ = ::operator new(size_, std::align_val_t(align_));
    platform::AdviseLargePages(at_, size_);
  } else {
    size_ = Bytes;
    align_ = alignof(std::max_align_t);
    at_ = ::operator new(size_, std::align_val_t(align_));
  }
}

void RawBlock::Release() noexcept {
  if (at_ != nullptr) ::operator delete(at_, std::align_val_t(align_));
  at_ = nullptr;
}

void* EntryMemory::TakeNewBlock(size_t Size) {
  // Blocks double from 4 KiB up to a large block, so that small lists stay
  // small (and on small pages), and are then large blocks, so that large lists
  // take few blocks and few pages; a piece larger than that gets a block of its
  // own.
  constexpr size_t kFirst = 4096;
  const size_t block0 = blocks_.size() < 16 ? kFirst << blocks_.size() : RawBlock::kLargeBlock;
  size_t block = std::min(block0, RawBlock::kLargeBlock);
  if (block < Size) block = Size;
  blocks_.emplace_back(block);
  char* at = blocks_.back().data();
  next_ = at + Size;
  left_ = blocks_.back().size() - Size;
  return at;
}

DayCount& DayList::FindOrAdd(int32_t Day, int32_t Month, int32_t Year) {
  if (Day < 0 || Day >= 32 || Month < 0 || Month >= 16 || Year < 0) return *Search(Day, Month, Year);
  const int64_t number = int64_t{Year} * 512 + Month * 32 + Day;
  const int64_t size = static_cast<int64_t>(table_.size());
  if (number >= first_ && number < first_ + size) {
    DayCount*& place = table_[static_cast<size_t>(number - first_)];
    if (place == nullptr) place = Search(Day, Month, Year);
    return *place;
  }
  // A number outside the table: the table grows to take it in, unless it would
  // span too much.
  const int64_t low = size == 0 ? number : std::min(first_, number);
  const int64_t high = size == 0 ? number + 1 : std::max(first_ + size, number + 1);
  DayCount* entry = Search(Day, Month, Year);
  if (high - low > kSpan) return *entry;
  // Some room on either side, so that a table built from dates in random order
  // does not grow by one number at a time.
  constexpr int64_t kMargin = 512;
  const int64_t from = std::max({int64_t{0}, low - kMargin, high - kSpan});
  const int64_t to = std::min(from + kSpan, high + kMargin);
  std::vector<DayCount*> grown(static_cast<size_t>(to - from), nullptr);
  for (int64_t i = 0; i < size; ++i) grown[static_cast<size_t>(first_ + i - from)] = table_[static_cast<size_t>(i)];
  table_ = std::move(grown);
  first_ = from;
  table_[static_cast<size_t>(number - first_)] = entry;
  return *entry;
}

DayCount* DayList::Search(int32_t Day, int32_t Month, int32_t Year) {
  const uint32_t mix = static_cast<uint32_t>(Day) + 31u * static_cast<uint32_t>(Month) +
                       372u * static_cast<uint32_t>(Year);
  Recent& recent = recent_[mix % kRecent];
  if (recent.Entry != nullptr && recent.Day == Day && recent.Month == Month && recent.Year == Year)
    return recent.Entry;
  const auto key = std::make_tuple(Year, Month, Day);
  auto keyOf = [](const DayCount& e) { return std::make_tuple(e.Year, e.Month, e.Day); };
  auto it = std::lower_bound(items_.begin(), items_.end(), key,
                             [&](const std::unique_ptr<DayCount>& e, const auto& k) {
                               return keyOf(*e) < k;
                             });
  if (it == items_.end() || keyOf(**it) != key) {
    auto entry = std::make_unique<DayCount>();
    entry->Day = Day;
    entry->Month = Month;
    entry->Year = Year;
    it = items_.insert(it, std::move(entry));
  }
  recent = Recent{Day, Month, Year, it->get()};
  return it->get();
}

namespace {

// Little-endian words of a key's bytes on every platform (one load each where
// the compiler sees the pattern).
uint64_t Word32(const unsigned char* p) {
  return static_cast<uint64_t>(p[0]) | (static_cast<uint64_t>(p[1]) << 8) |
         (static_cast<uint64_t>(p[2]) << 16) | (static_cast<uint64_t>(p[3]) << 24);
}
uint64_t Word64(const unsigned char* p) { return Word32(p) | (Word32(p + 4) << 32); }

constexpr uint64_t kFold = 0xff51afd7ed558ccdull;

uint64_t Fold(uint64_t H, uint64_t W) {
  H = (H ^ W) * kFold;
  return H ^ (H >> 32);
}

}  // namespace

uint64_t KeyHash(std::string_view Key) {
  // Eight bytes at a time, each word folded in by a multiply; the last 1 to 8
  // bytes as one more word, read without a loop (the words of a key of 8 bytes or
  // more may overlap: its last word is its last 8 bytes). The length goes in
  // first, so keys that differ only in length hash apart. A final mix makes the
  // low bits, which pick the slot, depend on every byte.
  const auto* p = reinterpret_cast<const unsigned char*>(Key.data());
  const size_t n = Key.size();
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  if (n >= 8) {
    const unsigned char* last = p + n - 8;
    for (; p < last; p += 8) h = Fold(h, Word64(p));
    h = Fold(h, Word64(last));
  } else if (n >= 4) {
    h = Fold(h, Word32(p) | (Word32(p + n - 4) << 32));
  } else if (n > 0) {
    h = Fold(h, static_cast<uint64_t>(p[0]) | (static_cast<uint64_t>(p[n / 2]) << 8) |
                    (static_cast<uint64_t>(p[n - 1]) << 16));
  }
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

NameCount& FindOrAddName(NameList& List, std::string_view Key) { return List.FindOrAdd(Key); }

NameCount& FindOrAddName(NameList& List, const KeyRef& Key) { return List.FindOrAdd(Key); }

SizeStat& FindOrAddSize(SizeList& List, std::string_view Key) { return List.FindOrAdd(Key); }

SizeStat& FindOrAddSize(SizeList& List, const KeyRef& Key) { return List.FindOrAdd(Key); }

DayCount& FindOrAddDay(DayList& List, const DateTimeRec& D) {
  return List.FindOrAdd(D.Day, D.Month, D.Year);
}

namespace {

// Reversing first and then sorting stably by value, largest first, gives equal
// values in reverse order of first appearance: exactly the order obtained by
// inserting each entry, in list order, in front of every entry whose value is
// equal or smaller.
template <class Entry, class Value>
void ResortBy(KeyedList<Entry>& List, Value value) {
  auto& items = List.Order();
  std::reverse(items.begin(), items.end());
  std::stable_sort(items.begin(), items.end(),
                   [&](const Entry* a, const Entry* b) {
                     return value(*a) > value(*b);
                   });
}

}  // namespace

void Resort(NameList& List) {
  ResortBy(List, [](const NameCount& e) { return e.Count; });
}

void Resort(SizeList& List) {
  ResortBy(List, [](const SizeStat& e) { return e.Size; });
}

double QuotePercent(const SizeStat& S) {
  if (S.Lines == 0) return 0.0;
  return static_cast<double>(S.Quoted) * 100.0 / static_cast<double>(S.Lines);
}

std::string TwoDigits(int32_t N) {
  std::string s = std::to_string(N);
  if (s.size() == 1) s.insert(s.begin(), '0');
  return s;
}

std::string DateText(const DayCount& D) {
  return TwoDigits(D.Day) + "." + TwoDigits(D.Month) + "." + TwoDigits(D.Year);
}

PairList& PairList::operator=(PairList&& Other) noexcept {
  if (this != &Other) {
    blocks_ = std::move(Other.blocks_);
    size_ = std::exchange(Other.size_, 0);
    slotMemory_ = std::move(Other.slotMemory_);
    slotCount_ = std::exchange(Other.slotCount_, 0);
    recipients_ = std::move(Other.recipients_);
    merged_ = std::move(Other.merged_);
    spelled_ = std::move(Other.spelled_);
    text_ = std::move(Other.text_);
    Other.blocks_.clear();
    Other.merged_.clear();
    Other.spelled_.clear();
  }
  return *this;
}

PairList::Pair& PairList::FindOrAdd(const NameCount* From, const NameCount* To, uint64_t Hash) {
  const auto check = static_cast<uint32_t>(Hash >> 32);
  if (slotCount_ != 0) {
    const size_t mask = slotCount_ - 1;
    const Slot* slots = Slots();
    for (size_t i = check & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots[i];
      if (slot.Place == 0) break;
      if (slot.Check == check) {
        Pair& p = At(slot.Place - 1);
        if (p.From == From && p.To == To) return p;
      }
    }
  }
  Pair& p = Append();
  p.From = From;
  p.To = To;
  if (slotCount_ == 0) Resize(16);
  if (size_ * 4 > slotCount_ * 3) Resize(slotCount_ * 2);
  Place(Slot{check, static_cast<uint32_t>(size_)});
  return p;
}

PairList::Pair& PairList::Append() {
  if (size_ % kPerBlock == 0 && size_ / kPerBlock == blocks_.size())
    blocks_.push_back(std::make_unique<Pair[]>(kPerBlock));
  return At(size_++);
}

void PairList::Place(const Slot& S) {
  const size_t mask = slotCount_ - 1;
  Slot* slots = Slots();
  size_t i = S.Check & mask;
  while (slots[i].Place != 0) i = (i + 1) & mask;
  slots[i] = S;
}

void PairList::Resize(size_t Count) {
  // A slot's place in the table comes from its check alone: the slots are
  // placed again without the pairs.
  RawBlock old(Count * sizeof(Slot));
  std::swap(old, slotMemory_);
  const size_t oldCount = slotCount_;
  const Slot* oldSlots = reinterpret_cast<const Slot*>(old.data());
  slotCount_ = Count;
  std::uninitialized_value_construct_n(Slots(), Count);
  for (size_t i = 0; i < oldCount; ++i)
    if (oldSlots[i].Place != 0) Place(oldSlots[i]);
}

void PairList::KeepSpelling(Pair& P, std::string_view From, std::string_view To) {
  if (From.empty()) From = " ";
  if (To.empty()) To = " ";
  if (From == P.From->Name && To == P.To->Name) return;
  char* at = text_.TakeBytes(From.size() + To.size());
  std::memcpy(at, From.data(), From.size());
  std::memcpy(at + From.size(), To.data(), To.size());
  P.Spelled = static_cast<uint32_t>(spelled_.size());
  spelled_.push_back(Shown{at, static_cast<uint32_t>(From.size()), static_cast<uint32_t>(To.size())});
}

void PairList::MergeParts(std::vector<PairList>& Parts, const std::vector<std::vector<uint32_t>>& Ranks) {
  size_t total = 0;
  for (PairList& part : Parts) {
    total += part.size_;
    part.slotMemory_ = RawBlock();  // the parts' indexes are no longer needed
    part.slotCount_ = 0;
  }
  size_t spelled = 0;
  for (const PairList& part : Parts) spelled += part.spelled_.size();
  spelled_.reserve(spelled);
  std::vector<size_t> next(Parts.size(), 0);
  for (size_t n = 0; n < total; ++n) {
    size_t best = Parts.size();
    for (size_t p = 0; p < Parts.size(); ++p)
      if (next[p] < Parts[p].size_ && (best == Parts.size() || Ranks[p][next[p]] < Ranks[best][next[best]]))
        best = p;
    PairList& from = Parts[best];
    const Pair& pair = from.At(next[best]++);
    Pair& here = Append();
    here = pair;
    if (pair.Spelled != kNotSpelled) {
      here.Spelled = static_cast<uint32_t>(spelled_.size());
      spelled_.push_back(from.spelled_[pair.Spelled]);
    }
    // A block of a part is given back once every pair of it is merged.
    if (next[best] % kPerBlock == 0) from.blocks_[next[best] / kPerBlock - 1].reset();
  }
  for (PairList& part : Parts) {
    merged_.push_back(std::move(part.recipients_));
    for (NameList& m : part.merged_) merged_.push_back(std::move(m));
    text_.Adopt(std::move(part.text_));
    part = PairList();
  }
}
