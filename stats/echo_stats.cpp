#include "stats/echo_stats.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>

void* EntryMemory::TakeNewBlock(size_t Size) {
  // Blocks grow from 4 KiB to 256 KiB, so that small lists stay small and large
  // ones take few blocks; a piece larger than that gets a block of its own.
  constexpr size_t kFirst = 4096, kLargest = 256 * 1024;
  size_t block = blocks_.size() >= 6 ? kLargest : kFirst << blocks_.size();
  if (block < Size) block = Size;
  const size_t units = (block + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
  blocks_.push_back(std::make_unique<std::max_align_t[]>(units));
  char* at = reinterpret_cast<char*>(blocks_.back().get());
  next_ = at + Size;
  left_ = units * sizeof(std::max_align_t) - Size;
  return at;
}

DayCount& DayList::FindOrAdd(int32_t Day, int32_t Month, int32_t Year) {
  const uint32_t mix = static_cast<uint32_t>(Day) + 31u * static_cast<uint32_t>(Month) +
                       372u * static_cast<uint32_t>(Year);
  Recent& recent = recent_[mix % kRecent];
  if (recent.Entry != nullptr && recent.Day == Day && recent.Month == Month && recent.Year == Year)
    return *recent.Entry;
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
  return **it;
}

uint64_t KeyHash(std::string_view Key) {
  // Eight bytes at a time (little-endian words on every platform), each word
  // folded in by a multiply, then a final mix so that the low bits, which pick
  // the slot, depend on every byte.
  const auto* p = reinterpret_cast<const unsigned char*>(Key.data());
  size_t n = Key.size();
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  while (n > 0) {
    const size_t take = n < 8 ? n : 8;
    uint64_t w = 0;
    if (std::endian::native == std::endian::little && take == 8) {
      std::memcpy(&w, p, 8);  // the same word, read at once
    } else {
      for (size_t i = 0; i < take; ++i) w |= static_cast<uint64_t>(p[i]) << (8 * i);
    }
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
    p += take;
    n -= take;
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
