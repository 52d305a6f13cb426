// The per-area statistic tables that the scan fills and the report reads.
//
// Writers, Recipients, Subjects and Sizes keep their entries in the order in which
// their keys first appeared; a hash index beside each list finds an entry by its
// key in constant time on average. Keys compare byte for byte (case and spaces
// count). Days is kept in ascending date order; a day is found through a table
// indexed by its date (see DayList).
// Count fields are 16-bit and wrap from 65535 to 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/dates.h"

struct NameCount {
  std::string_view Name;  // in the memory of the list that holds the entry
  uint16_t Count = 0;
};

struct SizeStat {
  std::string_view Name;  // in the memory of the list that holds the entry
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
  KeyRef(std::string_view Key, uint64_t KnownHash) : Text(Key), Hash(KnownHash) {}
  std::string_view Text;
  uint64_t Hash;
};

// A block of raw memory for the tables. Blocks of kLargeBlock bytes or more are
// whole large pages, aligned to one, and the system is asked to back them with
// large pages: an index or list of many entries is reached at random, and on
// small pages nearly every look-up also misses the address translation caches.
// A smaller block stays on small pages, of which only those touched take memory
// (a large page takes its whole size once touched).
class RawBlock {
 public:
  static constexpr size_t kLargeBlock = size_t{2} << 20;  // the large page of the usual systems
  RawBlock() = default;
  // At least Bytes bytes (more when rounded up to large pages), aligned at least
  // like max_align_t, contents undefined.
  explicit RawBlock(size_t Bytes);
  RawBlock(RawBlock&& Other) noexcept : at_(Other.at_), size_(Other.size_), align_(Other.align_) {
    Other.at_ = nullptr;
    Other.size_ = 0;
  }
  RawBlock& operator=(RawBlock&& Other) noexcept {
    if (this != &Other) {
      Release();
      at_ = Other.at_;
      size_ = Other.size_;
      align_ = Other.align_;
      Other.at_ = nullptr;
      Other.size_ = 0;
    }
    return *this;
  }
  RawBlock(const RawBlock&) = delete;
  RawBlock& operator=(const RawBlock&) = delete;
  ~RawBlock() { Release(); }

  char* data() const { return static_cast<char*>(at_); }
  size_t size() const { return size_; }

 private:
  void Release() noexcept;
  void* at_ = nullptr;
  size_t size_ = 0;
  size_t align_ = 0;
};

// The memory a list's entries are laid out in: pieces taken one after another
// from blocks that are never moved or given back before the whole is destroyed.
class EntryMemory {
 public:
  EntryMemory() = default;
  EntryMemory(EntryMemory&& Other) noexcept
      : blocks_(std::move(Other.blocks_)),
        next_(std::exchange(Other.next_, nullptr)),
        left_(std::exchange(Other.left_, 0)) {}
  EntryMemory& operator=(EntryMemory&& Other) noexcept {
    if (this != &Other) {
      blocks_ = std::move(Other.blocks_);
      next_ = std::exchange(Other.next_, nullptr);
      left_ = std::exchange(Other.left_, 0);
    }
    return *this;
  }

  static constexpr size_t kLine = 64;  // the processor's cache line, as far as it matters here

  // Size bytes aligned to Align (a power of two, at most that of max_align_t). A
  // piece of at most kLine bytes does not cross a cache line, and one of at most
  // two lines crosses no more than one line boundary: it is all fetched at once.
  void* Take(size_t Size, size_t Align) {
    const uintptr_t here = reinterpret_cast<uintptr_t>(next_);
    size_t skip = (Align - here % Align) % Align;
    const size_t lines = (Size + kLine - 1) / kLine;
    if (lines <= 2 && ((here + skip) % kLine + Size + kLine - 1) / kLine > lines)
      skip = kLine - here % kLine;
    if (next_ == nullptr || skip + Size > left_) return TakeNewBlock(Size);
    next_ += skip;
    left_ -= skip;
    void* at = next_;
    next_ += Size;
    left_ -= Size;
    return at;
  }

  // Size bytes (more than 0) anywhere, packed one after another: for bytes that
  // are read rarely.
  char* TakeBytes(size_t Size) {
    if (next_ == nullptr || Size > left_) return static_cast<char*>(TakeNewBlock(Size));
    char* at = next_;
    next_ += Size;
    left_ -= Size;
    return at;
  }

  // Takes over Other's blocks (what was taken from them stays where it is);
  // pieces are still taken from this memory's own current block.
  void Adopt(EntryMemory&& Other) {
    for (RawBlock& b : Other.blocks_) blocks_.push_back(std::move(b));
    Other.blocks_.clear();
    Other.next_ = nullptr;
    Other.left_ = 0;
  }

 private:
  void* TakeNewBlock(size_t Size);
  std::vector<RawBlock> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
};

// An owning list of entries with a Name key, indexed by that key. Each entry is
// laid out in one piece of the list's own memory with the bytes of its key right
// behind it (Name views them), so that an entry found costs its counters' cache
// line and at most one more; entries never move while the list lives. Beside the
// ordered list an open-addressing table of (hash, entry) slots, kept at most half
// full, finds an entry by its key. Entry is a plain struct with a
// std::string_view Name and counters.
//
// Two lists that always gain entries for the same keys at the same moment can
// keep them as twins (FindOrAddTwins): one piece of memory holds the entry of
// this list, its twin of the other list and the key bytes, so that one look-up
// here finds both. The other list holds its twins in its order like entries of
// its own (they live in this list's memory, which must outlive it) and indexes
// them only once it is searched itself.
template <class Entry>
class KeyedList {
  static_assert(std::is_trivially_destructible_v<Entry>);
  template <class>
  friend class KeyedList;

 public:
  using Items = std::vector<Entry*>;

  KeyedList() = default;
  KeyedList(const KeyedList&) = delete;
  KeyedList& operator=(const KeyedList&) = delete;
  KeyedList(KeyedList&& Other) noexcept
      : memory_(std::move(Other.memory_)),
        items_(std::move(Other.items_)),
        slotMemory_(std::move(Other.slotMemory_)),
        slotCount_(std::exchange(Other.slotCount_, 0)),
        twinned_(std::exchange(Other.twinned_, 0)),
        twinBytes_(std::exchange(Other.twinBytes_, 0)),
        unindexed_(std::exchange(Other.unindexed_, false)) {
    Other.items_.clear();
  }
  KeyedList& operator=(KeyedList&& Other) noexcept {
    if (this != &Other) {
      memory_ = std::move(Other.memory_);
      items_ = std::move(Other.items_);
      slotMemory_ = std::move(Other.slotMemory_);
      slotCount_ = std::exchange(Other.slotCount_, 0);
      twinned_ = std::exchange(Other.twinned_, 0);
      twinBytes_ = std::exchange(Other.twinBytes_, 0);
      unindexed_ = std::exchange(Other.unindexed_, false);
      Other.items_.clear();
    }
    return *this;
  }

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  Entry& operator[](size_t i) const { return *items_[i]; }
  typename Items::const_iterator begin() const { return items_.begin(); }
  typename Items::const_iterator end() const { return items_.end(); }

  // The entry whose Name equals Key; a new one (all counters 0) appended at the end
  // when there is none.
  Entry& FindOrAdd(std::string_view Key) { return FindOrAdd(KeyRef(Key)); }
  Entry& FindOrAdd(const KeyRef& Ref) {
    if (unindexed_) IndexAgain();
    if (Entry* found = Find(Ref)) return *found;
    return Add<Entry>(Ref, nullptr);
  }

  // The entry whose Name equals Key; none when there is none.
  const Entry* Lookup(const KeyRef& Ref) const {
    if (!unindexed_) return Find(Ref);
    for (const Entry* e : items_)
      if (e->Name == Ref.Text) return e;
    return nullptr;
  }

  // FindOrAdd here and in Twins at once. While every entry of this list has come
  // here with its twin and Twins holds nothing else, a new key gets one piece with
  // both entries (see above) and a key found here gives its twin without a second
  // look-up; otherwise the two lists are searched one after the other. The results
  // are those of FindOrAdd in each list either way.
  template <class Twin>
  std::pair<Entry&, Twin&> FindOrAddTwins(const KeyRef& Ref, KeyedList<Twin>& Twins) {
    static_assert(std::is_trivially_destructible_v<Twin>);
    if (twinned_ != items_.size() || Twins.items_.size() != items_.size() || unindexed_) {
      Twin& twin = Twins.FindOrAdd(Ref);
      return {FindOrAdd(Ref), twin};
    }
    if (Entry* found = Find(Ref)) return {*found, *TwinOf<Twin>(found)};
    twinBytes_ = TwinOffset<Twin>() + sizeof(Twin) - sizeof(Entry);
    Entry& entry = Add(Ref, &Twins);
    ++twinned_;
    return {entry, *TwinOf<Twin>(&entry)};
  }

  // Asks the processor to fetch the key's first slot ahead of a FindOrAdd, so that
  // the look-ups of one message in several lists wait for memory together.
  void Prefetch(const KeyRef& Ref) const {
#if defined(__GNUC__)
    if (slotCount_ != 0 && !unindexed_)
      __builtin_prefetch(&Slots()[static_cast<size_t>(Ref.Hash) & (slotCount_ - 1)]);
#else
    (void)Ref;
#endif
  }

  // The second stage of Prefetch, best issued once the slots have arrived: asks
  // for the entry (counters, a twin's counters and key bytes) of the first slot
  // that holds the key's hash, most often the key's own entry.
  void PrefetchEntry(const KeyRef& Ref) const {
#if defined(__GNUC__)
    const Entry* entry = unindexed_ ? nullptr : FirstWithHash(Ref.Hash);
    // GCC drops a prefetch whose address comes out of a loop or a condition (it
    // counts as no effect at all); the empty statement makes the address opaque.
    asm volatile("" : "+r"(entry));
    if (entry != nullptr) {
      const char* at = reinterpret_cast<const char*>(entry);
      __builtin_prefetch(at);
      __builtin_prefetch(at + sizeof(Entry) + twinBytes_ + Ref.Text.size() - 1);
    }
#else
    (void)Ref;
#endif
  }

  // Direct access to the order, for re-sorting; the index stays valid because it
  // points at the entries, not at their places.
  Items& Order() { return items_; }

  // Makes this list, which must be empty, of the entries of Parts, whose keys
  // are distinct from one part to another: Ranks[p][i] places entry i of part p,
  // the ranks rise within a part and differ between parts, and the entries come
  // in the order of their ranks. The parts' memory is taken over (twins that a
  // part holds stay in the memory of their own lists, which must outlive this
  // one); the parts are left empty. The index is made again on the next look-up.
  void MergeParts(std::vector<KeyedList>& Parts, const std::vector<std::vector<uint32_t>>& Ranks) {
    size_t total = 0;
    for (KeyedList& part : Parts) {
      total += part.items_.size();
      part.slotMemory_ = RawBlock();  // the parts' indexes are no longer needed
      part.slotCount_ = 0;
    }
    items_.clear();
    items_.reserve(total);
    std::vector<size_t> next(Parts.size(), 0);
    for (size_t n = 0; n < total; ++n) {
      size_t best = Parts.size();
      for (size_t p = 0; p < Parts.size(); ++p)
        if (next[p] < Parts[p].items_.size() && (best == Parts.size() || Ranks[p][next[p]] < Ranks[best][next[best]]))
          best = p;
      items_.push_back(Parts[best].items_[next[best]++]);
    }
    for (KeyedList& part : Parts) {
      memory_.Adopt(std::move(part.memory_));
      Items().swap(part.items_);
      part.twinned_ = 0;
      part.unindexed_ = false;
    }
    slotMemory_ = RawBlock();
    slotCount_ = 0;
    twinned_ = 0;
    unindexed_ = !items_.empty();
  }

 private:
  static constexpr size_t kFirstSlots = 16;
  struct Slot {
    uint64_t hash = 0;
    Entry* entry = nullptr;  // none: the slot is free
  };

  Entry* Find(const KeyRef& Ref) const {
    const uint64_t hash = Ref.Hash;
    if (slotCount_ != 0) {
      const size_t mask = slotCount_ - 1;
      for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
        const Slot& slot = Slots()[i];
        if (slot.entry == nullptr) break;
        if (slot.hash == hash && slot.entry->Name == Ref.Text) return slot.entry;
      }
    }
    return nullptr;
  }

  // Where the twin of an entry added by FindOrAddTwins lies, and the entry's key.
  template <class Twin>
  static constexpr size_t TwinOffset() {
    return (sizeof(Entry) + alignof(Twin) - 1) / alignof(Twin) * alignof(Twin);
  }
  template <class Twin>
  static Twin* TwinOf(Entry* E) {
    return std::launder(reinterpret_cast<Twin*>(reinterpret_cast<char*>(E) + TwinOffset<Twin>()));
  }

  // The entry of the first slot holding Hash; none when a free slot comes first.
  const Entry* FirstWithHash(uint64_t Hash) const {
    if (slotCount_ == 0) return nullptr;
    const size_t mask = slotCount_ - 1;
    for (size_t i = static_cast<size_t>(Hash) & mask;; i = (i + 1) & mask) {
      const Slot& slot = Slots()[i];
      if (slot.entry == nullptr || slot.hash == Hash) return slot.entry;
    }
  }

  // A new entry; with Twins, its twin behind it, appended to Twins' order.
  template <class Twin = Entry>
  Entry& Add(const KeyRef& Ref, KeyedList<Twin>* Twins) {
    const size_t n = Ref.Text.size();
    const size_t head = Twins == nullptr ? sizeof(Entry) : TwinOffset<Twin>() + sizeof(Twin);
    constexpr size_t align = alignof(Entry) > alignof(Twin) ? alignof(Entry) : alignof(Twin);
    const size_t bytes = (head + n + align - 1) / align * align;
    char* at = static_cast<char*>(memory_.Take(bytes, align));
    Entry* entry = ::new (at) Entry();
    char* text = at + head;
    if (n > 0) std::memcpy(text, Ref.Text.data(), n);
    entry->Name = std::string_view(text, n);
    if (Twins != nullptr) {
      Twin* twin = ::new (at + TwinOffset<Twin>()) Twin();
      twin->Name = entry->Name;
      Twins->items_.push_back(twin);
      Twins->unindexed_ = true;
    }
    items_.push_back(entry);
    if (slotCount_ == 0) Resize(kFirstSlots);
    if (items_.size() * 2 > slotCount_) Resize(slotCount_ * 2);
    Place(Slot{Ref.Hash, entry});
    return *entry;
  }
  void Place(const Slot& slot) {
    const size_t mask = slotCount_ - 1;
    Slot* slots = Slots();
    size_t i = static_cast<size_t>(slot.hash) & mask;
    while (slots[i].entry != nullptr) i = (i + 1) & mask;
    slots[i] = slot;
  }
  // A table of Count free slots (a power of two), with every entry placed again.
  void Resize(size_t Count) {
    RawBlock old(Count * sizeof(Slot));
    std::swap(old, slotMemory_);
    const size_t oldCount = slotCount_;
    const Slot* oldSlots = reinterpret_cast<const Slot*>(old.data());
    slotCount_ = Count;
    std::uninitialized_value_construct_n(Slots(), Count);
    for (size_t i = 0; i < oldCount; ++i)
      if (oldSlots[i].entry != nullptr) Place(oldSlots[i]);
  }
  Slot* Slots() const { return reinterpret_cast<Slot*>(slotMemory_.data()); }
  // The index made anew from the order, for a list that holds twins not indexed.
  void IndexAgain() {
    unindexed_ = false;
    size_t count = kFirstSlots;
    while (items_.size() * 2 > count) count *= 2;
    slotMemory_ = RawBlock(count * sizeof(Slot));
    slotCount_ = count;
    std::uninitialized_value_construct_n(Slots(), count);
    for (Entry* entry : items_) Place(Slot{KeyHash(entry->Name), entry});
  }

  EntryMemory memory_;
  Items items_;
  RawBlock slotMemory_;  // slotCount_ slots
  size_t slotCount_ = 0;  // 0 or a power of two
  size_t twinned_ = 0;     // entries added with a twin
  size_t twinBytes_ = 0;   // what a twin adds between an entry and its key bytes
  bool unindexed_ = false;  // the order holds twins that the index lacks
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
  // A day found before is found again without a search, whatever the order of
  // the dates: a date of Day < 32 and Month < 16 has a number of its own,
  // Year * 512 + Month * 32 + Day, which indexes a table of the days' entries
  // (entries never move, only their places in the order do). The table covers
  // the numbers from first_ on and grows to take in a new one while it spans at
  // most kSpan numbers; any other date is looked for among the days found lately,
  // then by bisection.
  static constexpr int64_t kSpan = int64_t{1} << 16;  // 128 years: 512 KB of places at most
  DayCount* Search(int32_t Day, int32_t Month, int32_t Year);
  std::vector<DayCount*> table_;
  int64_t first_ = 0;

  struct Recent {
    int32_t Day = 0, Month = 0, Year = 0;
    DayCount* Entry = nullptr;
  };
  static constexpr size_t kRecent = 64;  // a power of two
  Items items_;
  Recent recent_[kRecent];
};

// With letter case ignored, the lists find their entries by folded keys; for
// the report, the spelling seen first of each key that was not spelled as its key.
// Each spelling is one entry of an indexed list (its key behind it) and its
// shown bytes in memory of its own: no piece of memory per string, and none
// given back one by one.
class Spellings {
 public:
  // Shown is the spelling of Key, unless one was kept for Key before.
  void Keep(std::string_view Key, std::string_view Shown) {
    if (Shown != Key) Add(KeyRef(Key), Shown);
  }
  void Keep(const KeyRef& Key, std::string_view Shown) {
    if (Shown != Key.Text) Add(Key, Shown);
  }
  // The spelling kept for Key; Key itself when none was.
  std::string_view Of(std::string_view Key) const {
    if (kept_.empty()) return Key;
    const Spelling* s = kept_.Lookup(KeyRef(Key));
    return s == nullptr ? Key : s->Shown;
  }
  // Takes in the spellings kept in Other, for keys none was kept for here.
  void Merge(Spellings&& Other) {
    if (kept_.empty()) {
      kept_ = std::move(Other.kept_);
      text_ = std::move(Other.text_);
      return;
    }
    for (const Spelling* s : Other.kept_) {
      const size_t before = kept_.size();
      Spelling& here = kept_.FindOrAdd(s->Name);
      if (kept_.size() != before) here.Shown = s->Shown;  // stays in Other's memory, taken over below
    }
    text_.Adopt(std::move(Other.text_));
    Other.kept_ = KeyedList<Spelling>();
  }

 private:
  struct Spelling {
    std::string_view Name;
    std::string_view Shown;
  };
  void Add(const KeyRef& Key, std::string_view Shown) {
    const size_t before = kept_.size();
    Spelling& s = kept_.FindOrAdd(Key);
    if (kept_.size() == before) return;
    char* at = Shown.empty() ? nullptr : text_.TakeBytes(Shown.size());
    if (at != nullptr) std::memcpy(at, Shown.data(), Shown.size());
    s.Shown = std::string_view(at, Shown.size());
  }
  KeyedList<Spelling> kept_;
  EntryMemory text_;  // the shown bytes
};

// Writer-to-recipient pairs, each held as the entries of its two names in lists
// that keep them (entries never move while their lists live): a pair is two
// pointers and a count, not a copy of the names. Pairs stay in the order of
// their first appearance; an open-addressing table of (half the hash, place)
// slots, kept at most three quarters full (a slot is small, and most probes
// stay on its cache line), finds a pair by its two entries.
class PairList {
 public:
  struct Pair {
    const NameCount* From = nullptr;  // the writer's entry: its Name is the writer as counted
    const NameCount* To = nullptr;    // the recipient's entry
    uint16_t Count = 0;
    uint32_t Spelled = kNotSpelled;   // the spelling kept for it, when one was
  };
  static constexpr uint32_t kNotSpelled = 0xFFFFFFFFu;

  PairList() = default;
  PairList(const PairList&) = delete;
  PairList& operator=(const PairList&) = delete;
  PairList(PairList&& Other) noexcept { *this = std::move(Other); }
  PairList& operator=(PairList&& Other) noexcept;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Pair& operator[](size_t i) const { return blocks_[i / kPerBlock][i % kPerBlock]; }

  // The hash of the pair of two names, from the hashes of their keys.
  static uint64_t HashOf(uint64_t FromHash, uint64_t ToHash) {
    uint64_t h = (FromHash ^ (ToHash * 0x9E3779B97F4A7C15ull)) * 0xff51afd7ed558ccdull;
    return h ^ (h >> 29);
  }
  // The pair of the entries From and To (Hash: HashOf their keys' hashes); a new
  // one (Count 0) appended at the end when there is none.
  Pair& FindOrAdd(const NameCount* From, const NameCount* To, uint64_t Hash);
  // Asks the processor to fetch the first slot of a pair's hash ahead of FindOrAdd.
  void Prefetch(uint64_t Hash) const {
#if defined(__GNUC__)
    if (slotCount_ != 0) __builtin_prefetch(&Slots()[static_cast<size_t>(Hash >> 32) & (slotCount_ - 1)]);
#else
    (void)Hash;
#endif
  }

  // With letter case ignored: the names of pair P as first spelled, kept unless
  // they are spelled as their keys (an empty name as a space, like its key).
  void KeepSpelling(Pair& P, std::string_view From, std::string_view To);
  std::string_view ShownFrom(const Pair& P) const {
    if (P.Spelled == kNotSpelled) return P.From->Name;
    const Shown& s = spelled_[P.Spelled];
    return std::string_view(s.At, s.FromLength);
  }
  std::string_view ShownTo(const Pair& P) const {
    if (P.Spelled == kNotSpelled) return P.To->Name;
    const Shown& s = spelled_[P.Spelled];
    return std::string_view(s.At + s.FromLength, s.ToLength);
  }

  // A list of recipients for pairs whose recipients no other list holds; its
  // entries live as long as this list.
  NameList& Recipients() { return recipients_; }

  // Makes this list, which must be empty, of the pairs of Parts, which are
  // distinct from one part to another: Ranks[p][i] places pair i of part p, as
  // KeyedList::MergeParts has it. The parts' recipients and spellings are taken
  // over; the parts are left empty. No pair can be added after.
  void MergeParts(std::vector<PairList>& Parts, const std::vector<std::vector<uint32_t>>& Ranks);

 private:
  static constexpr size_t kPerBlock = 16384;
  struct Slot {
    uint32_t Check = 0;  // the high half of the pair's hash, which also picks its first slot
    uint32_t Place = 0;  // the pair's place plus one; 0: the slot is free
  };
  struct Shown {  // the two names one after the other
    const char* At;
    uint32_t FromLength, ToLength;
  };
  Pair& Append();
  void Resize(size_t Count);
  void Place(const Slot& S);
  Slot* Slots() const { return reinterpret_cast<Slot*>(slotMemory_.data()); }
  Pair& At(size_t i) { return blocks_[i / kPerBlock][i % kPerBlock]; }

  std::vector<std::unique_ptr<Pair[]>> blocks_;
  size_t size_ = 0;
  RawBlock slotMemory_;
  size_t slotCount_ = 0;  // 0 or a power of two
  NameList recipients_;
  std::vector<NameList> merged_;  // the recipients of parts merged in
  std::vector<Shown> spelled_;
  EntryMemory text_;  // the bytes of the spellings kept
};

// The scan adds each sender to Writers and Sizes at once (FindOrAddTwins), so
// that Sizes' entries are twins in Writers' memory.
struct EchoStats {
  NameList Writers;
  NameList Recipients;
  NameList Subjects;
  int32_t Hours[24] = {};
  DayList Days;
  SizeList Sizes;
  // Filled when letter case is ignored: the spellings of Writers' keys (also
  // those of Sizes), of Recipients' and of Subjects'.
  Spellings WriterSpellings, RecipientSpellings, SubjectSpellings;

  // Filled only for an area that lists them (byprograms, bysystems, bypairs,
  // bytotal, byweekday):
  NameList Programs;         // the program each message was written with, as written
  NameList Systems;          // the system each came from, "zone:net/node"
  PairList Pairs;            // writer and recipient of each
  NameList Totals;           // each message's writer and its recipient, once each
  int32_t Weekdays[7] = {};  // messages by the day of the week written, Monday first
  // When letter case is ignored, as above: of Totals' keys (Pairs keeps its own).
  Spellings TotalSpellings;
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
