// The per-area statistic tables that the scan fills and the report reads.
//
// Writers, Recipients, Subjects and Sizes keep their entries in the order in which
// their keys first appeared; a hash index beside each list finds an entry by its
// key in constant time on average. Keys compare byte for byte (case and spaces
// count). Days is kept in ascending date order and searched by bisection.
// Count fields are 16-bit and wrap from 65535 to 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/dates.h"

struct NameCount {
  std::string Name;
  uint16_t Count = 0;
};

struct SizeStat {
  std::string Name;
  int32_t Size = 0;    // text bytes of this sender's messages
  int32_t Lines = 0;   // lines counted as written text
  int32_t Quoted = 0;  // lines counted as quoted
};

struct DayCount {
  int32_t Day = 0, Month = 0, Year = 0;
  uint16_t Count = 0;
};

// The hash of a key text (64-bit, byte order independent of the platform).
uint64_t KeyHash(std::string_view Key);

// A key with its hash worked out once, for look-ups of one key in several lists.
struct KeyRef {
  explicit KeyRef(std::string_view Key) : Text(Key), Hash(KeyHash(Key)) {}
  std::string_view Text;
  uint64_t Hash;
};

// An owning list of entries with a Name key, indexed by that key: an open-addressing
// table of (hash, entry) slots beside the ordered list, kept at most half full.
template <class Entry>
class KeyedList {
 public:
  using Items = std::vector<std::unique_ptr<Entry>>;

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  Entry& operator[](size_t i) const { return *items_[i]; }
  typename Items::const_iterator begin() const { return items_.begin(); }
  typename Items::const_iterator end() const { return items_.end(); }

  // The entry whose Name equals Key; a new one (all counters 0) appended at the end
  // when there is none.
  Entry& FindOrAdd(std::string_view Key) { return FindOrAdd(KeyRef(Key)); }
  Entry& FindOrAdd(const KeyRef& Ref) {
    const std::string_view Key = Ref.Text;
    const uint64_t hash = Ref.Hash;
    if (slots_.empty()) slots_.resize(kFirstSlots);
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.entry == nullptr) break;
      if (slot.hash == hash && slot.entry->Name == Key) return *slot.entry;
    }
    auto entry = std::make_unique<Entry>();
    entry->Name.assign(Key);
    Entry* raw = entry.get();
    items_.push_back(std::move(entry));
    if (items_.size() * 2 > slots_.size()) Grow();
    Place(Slot{hash, raw});
    return *raw;
  }

  // Asks the processor to fetch the key's first slot ahead of a FindOrAdd, so that
  // the look-ups of one message in several lists wait for memory together.
  void Prefetch(const KeyRef& Ref) const {
#if defined(__GNUC__)
    if (!slots_.empty())
      __builtin_prefetch(&slots_[static_cast<size_t>(Ref.Hash) & (slots_.size() - 1)]);
#else
    (void)Ref;
#endif
  }

  // The second stage of Prefetch: asks for the entry that the key's first slot
  // names (most often the key's own), so that the look-ups of one message wait
  // for their entries together as well.
  void PrefetchEntry(const KeyRef& Ref) const {
#if defined(__GNUC__)
    if (!slots_.empty()) {
      const Slot& slot = slots_[static_cast<size_t>(Ref.Hash) & (slots_.size() - 1)];
      if (slot.entry != nullptr) __builtin_prefetch(slot.entry);
    }
#else
    (void)Ref;
#endif
  }

  // Direct access to the order, for re-sorting; the index stays valid because it
  // points at the entries, not at their places.
  Items& Order() { return items_; }

 private:
  static constexpr size_t kFirstSlots = 16;
  struct Slot {
    uint64_t hash = 0;
    Entry* entry = nullptr;  // none: the slot is free
  };
  void Place(const Slot& slot) {
    const size_t mask = slots_.size() - 1;
    size_t i = static_cast<size_t>(slot.hash) & mask;
    while (slots_[i].entry != nullptr) i = (i + 1) & mask;
    slots_[i] = slot;
  }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.entry != nullptr) Place(s);
  }

  Items items_;
  std::vector<Slot> slots_;  // size a power of two
};

using NameList = KeyedList<NameCount>;
using SizeList = KeyedList<SizeStat>;

// Days in ascending order of (Year, Month, Day).
class DayList {
 public:
  using Items = std::vector<std::unique_ptr<DayCount>>;
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  DayCount& operator[](size_t i) const { return *items_[i]; }
  Items::const_iterator begin() const { return items_.begin(); }
  Items::const_iterator end() const { return items_.end(); }
  DayCount& front() const { return *items_.front(); }
  DayCount& back() const { return *items_.back(); }

  DayCount& FindOrAdd(int32_t Day, int32_t Month, int32_t Year);

 private:
  Items items_;
};

struct EchoStats {
  NameList Writers;
  NameList Recipients;
  NameList Subjects;
  int32_t Hours[24] = {};
  DayList Days;
  SizeList Sizes;
};

NameCount& FindOrAddName(NameList& List, std::string_view Key);
NameCount& FindOrAddName(NameList& List, const KeyRef& Key);
SizeStat& FindOrAddSize(SizeList& List, std::string_view Key);
SizeStat& FindOrAddSize(SizeList& List, const KeyRef& Key);
// Only Day, Month and Year of the date are used.
DayCount& FindOrAddDay(DayList& List, const DateTimeRec& D);

// Orders the list for the report: largest Count (Size for Sizes) first; entries with
// equal values in reverse order of their first appearance.
void Resort(NameList& List);
void Resort(SizeList& List);

// Quoted x 100 / Lines; 0 when Lines is 0.
double QuotePercent(const SizeStat& S);
// "DD.MM.YYYY" from TwoDigits of each part.
std::string DateText(const DayCount& D);
// Decimal text, with a "0" in front when it is a single character (7 -> "07").
std::string TwoDigits(int32_t N);
