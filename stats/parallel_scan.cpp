#include "stats/parallel_scan.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "stats/area_scan.h"
#include "stats/echo_stats.h"

namespace {

// The locations of one stretch of the walk and what a reader made of them. A
// chunk of the ring takes its room once and keeps it for the chunks that follow
// it in its place. Chunks (and loaders) begin on cache lines of their own:
// threads write them side by side.
constexpr size_t kCacheLine = 64;
struct alignas(kCacheLine) Chunk {
  std::vector<int32_t> Locs;
  // A message of the window, as compact as it comes: its names lie in Names.
  struct Loaded {
    DateTimeRec Written;
    uint16_t Delivery = 0;
    int32_t TextSize = 0, Lines = 0, Quoted = 0;
    uint32_t NamesAt = 0;  // From, To and Subj one after another
    uint32_t FromLen = 0, ToLen = 0, SubjLen = 0;
    // Keys of their own (names read by rules that ignore case) follow the names.
    bool Keyed = false;
    uint32_t FromKeyLen = 0, ToKeyLen = 0, SubjKeyLen = 0;
    // The program and the system, when asked for, follow everything else.
    uint32_t ProgramLen = 0, SystemLen = 0;
  };
  std::vector<Loaded> Msgs;
  std::string Names;
  // With shares (KeyShares): the keys of each share, of each field.
  std::vector<std::array<std::vector<SharedKey>, kSharedFields>> Shares;
  uint32_t First = 0;  // the walk's number of its first message, once delivered
  bool Ready = false;  // loaded (guarded by the pool's mutex)
  unsigned Left = 0;   // counting threads yet to count it (guarded by the pool's mutex)

  // Room for Count messages, taken before the chunk is first used.
  void Reserve(size_t Count);
  // Share S of its keys.
  ChunkShare Share(unsigned S) const {
    ChunkShare c;
    for (size_t f = 0; f < kSharedFields; ++f) c.Keys[f] = &Shares[S][f];
    c.Names = Names.data();
    c.First = First;
    return c;
  }
};

// Room taken for the names of a chunk's messages, per message.
constexpr size_t kNamesPerMsg = 48;
// The most messages a chunk holds, and the most it takes room for before use
// (a larger chunk grows as it is filled).
constexpr size_t kLargestChunk = 1 << 16;
constexpr size_t kRoomAtOnce = 4096;

void Chunk::Reserve(size_t Count) {
  Locs.reserve(Count);
  Msgs.reserve(Count);
  Names.reserve(Count * kNamesPerMsg);
}

// One reader's work: every location of C, loaded and counted as the walk on one
// thread does it.
class alignas(kCacheLine) ChunkLoader {
 public:
  ChunkLoader(std::unique_ptr<MsgBase> Reader, const MessageSelection& Selection, const NameRules* Names,
              const SourceWants& Sources, KeyShares* Shares)
      : reader_(std::move(Reader)), selection_(&Selection), sources_(Sources) {
    if (Names != nullptr) {
      names_.emplace(*Names);
      keyed_ = Names->IgnoreCase;
    }
    if (Shares != nullptr && Shares->Shares() > 0) {
      shares_ = Shares->Shares();
      for (size_t f = 0; f < kSharedFields; ++f) counts_[f] = Shares->Counts(f);
    }
  }

  void Load(Chunk& C) {
    C.Msgs.clear();
    C.Names.clear();
    if (C.Shares.size() != shares_) C.Shares.resize(shares_);
    for (auto& share : C.Shares)
      for (std::vector<SharedKey>& keys : share) keys.clear();
    C.Reserve(C.Locs.size());
    MsgBase& r = *reader_;
    for (const int32_t loc : C.Locs) {
      r.SetMsgLoc(loc);
      if (r.OpenMsg() && ReadCounted(r, *selection_, m_)) {
        // Filled in place rather than put together on the stack and copied.
        Chunk::Loaded& m = C.Msgs.emplace_back();
        m.Written = m_.Written;
        m.Delivery = m_.Delivery;
        m.TextSize = m_.TextSize;
        m.NamesAt = static_cast<uint32_t>(C.Names.size());
        if (names_) {
          ReadNames(r, C, m);
        } else {
          m.FromLen = static_cast<uint32_t>(m_.From.size());
          m.ToLen = static_cast<uint32_t>(m_.To.size());
          m.SubjLen = static_cast<uint32_t>(m_.Subj.size());
          C.Names.append(m_.From).append(m_.To).append(m_.Subj);
        }
        SizeStat lines;
        CountTextLines(r, lines, sources_, source_);
        m.Lines = lines.Lines;
        m.Quoted = lines.Quoted;
        if (sources_.Wants().Any()) {
          m.ProgramLen = static_cast<uint32_t>(source_.Program.size());
          m.SystemLen = static_cast<uint32_t>(source_.System.size());
          C.Names.append(source_.Program).append(source_.System);
        }
        if (shares_ > 0) Share(C, m, static_cast<uint32_t>(C.Msgs.size() - 1));
      }
      r.CloseMsg();
    }
  }

 private:
  // The names of the loaded message read by the rules, into C's names.
  void ReadNames(MsgBase& R, Chunk& C, Chunk::Loaded& M) {
    NameReader& n = *names_;
    n.Read(R, m_.From, m_.To, m_.Subj);
    using F = NameReader::Field;
    const auto put = [&C](std::string_view S) {
      C.Names.append(S);
      return static_cast<uint32_t>(S.size());
    };
    M.FromLen = put(n.Shown(F::From));
    M.ToLen = put(n.Shown(F::To));
    M.SubjLen = put(n.Shown(F::Subj));
    if (keyed_) {
      M.Keyed = true;
      M.FromKeyLen = put(n.Key(F::From));
      M.ToKeyLen = put(n.Key(F::To));
      M.SubjKeyLen = put(n.Key(F::Subj));
    }
  }

  // The counted keys of message M (the chunk's message Index), each in its share.
  void Share(Chunk& C, const Chunk::Loaded& M, uint32_t Index) {
    constexpr uint32_t kSpace = SharedKey::kSpace;
    // The names as shown, then their keys when they have keys of their own,
    // then the program and the system (see Deliver).
    const uint32_t shownAt[3] = {M.NamesAt, M.NamesAt + M.FromLen, M.NamesAt + M.FromLen + M.ToLen};
    const uint32_t shownLength[3] = {M.FromLen, M.ToLen, M.SubjLen};
    uint32_t keyAt[3] = {shownAt[0], shownAt[1], shownAt[2]};
    uint32_t keyLength[3] = {M.FromLen, M.ToLen, M.SubjLen};
    uint32_t after = shownAt[2] + M.SubjLen;
    if (M.Keyed) {
      keyAt[0] = after;
      keyAt[1] = keyAt[0] + M.FromKeyLen;
      keyAt[2] = keyAt[1] + M.ToKeyLen;
      keyLength[0] = M.FromKeyLen;
      keyLength[1] = M.ToKeyLen;
      keyLength[2] = M.SubjKeyLen;
      after = keyAt[2] + M.SubjKeyLen;
    }
    // A name counts as a space when it is empty.
    const auto hashOf = [&](uint32_t At, uint32_t Length, bool Counted) {
      return KeyHash(Counted && Length == 0 ? std::string_view(" ")
                                            : std::string_view(C.Names.data() + At, Length));
    };
    // Puts the key, whose hash is given.
    const auto put = [&](size_t Field, uint32_t Slot, uint32_t At, uint32_t Length, uint32_t ShownAt,
                         uint32_t ShownLength, bool Counted, uint64_t Hash) {
      if (Counted && Length == 0) At = kSpace;
      if (Counted && ShownLength == 0) ShownAt = kSpace;
      SharedKey& k = C.Shares[KeyShares::ShareOf(Hash, shares_)][Field].emplace_back();
      k.Hash = Hash;
      k.Place = 2 * Index + Slot;
      k.At = At;
      k.Length = Length;
      k.ShownAt = ShownAt;
      k.ShownLength = ShownLength;
      if (Field == kShareFrom) {
        k.TextSize = M.TextSize;
        k.Lines = M.Lines;
        k.Quoted = M.Quoted;
      }
    };
    // Each name's hash is worked out once, for every table that counts it.
    const bool both = counts_[kShareTotal] || counts_[kSharePair];  // the writer's and the recipient's
    uint64_t hashes[3] = {};
    for (size_t f = kShareFrom; f <= kShareSubj; ++f) {
      if (!counts_[f] && !(both && f != kShareSubj)) continue;
      hashes[f] = hashOf(keyAt[f], keyLength[f], true);
      if (counts_[f]) put(f, 0, keyAt[f], keyLength[f], shownAt[f], shownLength[f], true, hashes[f]);
    }
    if (counts_[kShareProgram])
      put(kShareProgram, 0, after, M.ProgramLen, after, M.ProgramLen, false, hashOf(after, M.ProgramLen, false));
    if (counts_[kShareSystem]) {
      const uint32_t at = after + M.ProgramLen;
      put(kShareSystem, 0, at, M.SystemLen, at, M.SystemLen, false, hashOf(at, M.SystemLen, false));
    }
    if (counts_[kShareTotal]) {
      put(kShareTotal, 0, keyAt[0], keyLength[0], shownAt[0], shownLength[0], true, hashes[kShareFrom]);
      put(kShareTotal, 1, keyAt[1], keyLength[1], shownAt[1], shownLength[1], true, hashes[kShareTo]);
    }
    if (counts_[kSharePair]) {
      // The pair goes to its writer's share, where the writer's entry is found
      // just before: its key is the recipient's as counted, its spelling the
      // two names as shown (TextSize: how much of it is the writer's).
      const bool empty = keyLength[1] == 0;
      const uint64_t toHash = hashes[kShareTo];
      SharedKey& k = C.Shares[KeyShares::ShareOf(hashes[kShareFrom], shares_)][kSharePair].emplace_back();
      k.Hash = toHash;
      k.Place = 2 * Index;
      k.At = empty ? kSpace : keyAt[1];
      k.Length = keyLength[1];
      k.ShownAt = shownAt[0];
      k.ShownLength = shownLength[0] + shownLength[1];
      k.TextSize = static_cast<int32_t>(shownLength[0]);
    }
  }

  std::unique_ptr<MsgBase> reader_;
  const MessageSelection* selection_;
  unsigned shares_ = 0;  // the shares the keys go to; 0: none
  bool counts_[kSharedFields] = {};
  CountedMsg m_;  // the memory of its names reused from one message to the next
  SourceReader sources_;
  MsgSource source_;
  std::optional<NameReader> names_;
  bool keyed_ = false;  // the names have keys of their own
};

// Hands a chunk's messages to the sink, in order.
void Deliver(const Chunk& C, LoadedSink& Sink) {
  const char* const names = C.Names.data();
  LoadedMsg m;
  for (const Chunk::Loaded& l : C.Msgs) {
    m.Written = l.Written;
    m.Delivery = l.Delivery;
    m.TextSize = l.TextSize;
    m.Lines = l.Lines;
    m.Quoted = l.Quoted;
    // Each view is made once from the record and stored once: a view copied
    // from another field just stored would be read back before the store left
    // the store buffer.
    const char* const from = names + l.NamesAt;
    const char* const to = from + l.FromLen;
    const char* const subj = to + l.ToLen;
    const char* at = subj + l.SubjLen;
    m.From = std::string_view(from, l.FromLen);
    m.To = std::string_view(to, l.ToLen);
    m.Subj = std::string_view(subj, l.SubjLen);
    if (l.Keyed) {
      const char* const fromKey = at;
      const char* const toKey = fromKey + l.FromKeyLen;
      const char* const subjKey = toKey + l.ToKeyLen;
      at = subjKey + l.SubjKeyLen;
      m.FromKey = std::string_view(fromKey, l.FromKeyLen);
      m.ToKey = std::string_view(toKey, l.ToKeyLen);
      m.SubjKey = std::string_view(subjKey, l.SubjKeyLen);
    } else {
      m.FromKey = std::string_view(from, l.FromLen);
      m.ToKey = std::string_view(to, l.ToLen);
      m.SubjKey = std::string_view(subj, l.SubjLen);
    }
    m.Program = std::string_view(at, l.ProgramLen);
    m.System = std::string_view(at + l.ProgramLen, l.SystemLen);
    Sink.Message(m);
  }
}

// The reader threads: chunks are handed out in walk order from a ring; the walk's
// thread fills a chunk's locations, publishes it, and takes the oldest chunk back
// once it is loaded. Every thread is ended and joined before the ring goes.
class ReaderThreads {
 public:
  // Ring chunks with room for ChunkSize messages each, so that none grows (and
  // moves) while the readers fill it.
  ReaderThreads(size_t Ring, size_t ChunkSize) : ring_(Ring) {
    for (Chunk& c : ring_) c.Reserve(std::min(ChunkSize, kRoomAtOnce));
  }
  ~ReaderThreads() {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    work_.notify_all();
    handedCv_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  ReaderThreads(const ReaderThreads&) = delete;
  ReaderThreads& operator=(const ReaderThreads&) = delete;

  // Starts a counting thread for each share of Shares while threads can be
  // had; a share that got none is counted on the walk's thread (CountHere).
  void StartCounters(KeyShares& Shares) {
    shares_ = &Shares;
    for (unsigned s = 0; s < Shares.Shares(); ++s) {
      try {
        threads_.emplace_back([this, s] { Count(s); });
      } catch (const std::system_error&) {
        break;
      }
      ++counters_;
    }
  }

  // Starts one thread per loader from Loaders[First] on while threads can be
  // had; the loaders that got none stay unused. The number started.
  size_t Start(std::vector<ChunkLoader>& Loaders, size_t First) {
    for (size_t i = First; i < Loaders.size(); ++i) {
      ChunkLoader& loader = Loaders[i];
      try {
        threads_.emplace_back([this, &loader] { Run(loader); });
      } catch (const std::system_error&) {
        break;
      }
    }
    return threads_.size() - counters_;
  }

  size_t RingSize() const { return ring_.size(); }
  // The chunk of sequence number Seq (its place in the ring).
  Chunk& At(uint64_t Seq) { return ring_[Seq % ring_.size()]; }

  // Chunk Seq (filled with its locations) is ready to be loaded.
  void Publish(uint64_t Seq) {
    {
      std::lock_guard<std::mutex> l(m_);
      At(Seq).Ready = false;
      published_ = Seq + 1;
    }
    work_.notify_one();
  }

  // Chunk Seq, delivered, goes to the counting threads (with no share: nothing
  // to count, and its place is free again); the shares without a thread are
  // counted here.
  void Hand(uint64_t Seq) {
    Chunk& c = At(Seq);
    {
      std::lock_guard<std::mutex> l(m_);
      c.Left = counters_;
      handed_ = Seq + 1;
      if (counters_ == 0) freed_ = Seq + 1;
    }
    // The counting threads are woken for every few chunks, not for each: a
    // thread counts its share of a chunk in far less time than it takes to
    // wake it, and the ring holds many chunks.
    if (counters_ > 0 && (Seq + 1) % kHandEvery == 0) handedCv_.notify_all();
    CountHere(c);
  }
  // The shares of C that have no thread, counted on this one.
  void CountHere(const Chunk& C) {
    if (shares_ == nullptr) return;
    for (unsigned s = counters_; s < shares_->Shares(); ++s) shares_->CountShare(s, C.Share(s));
  }
  // Chunks whose places are free again: counted by every counting thread.
  uint64_t Freed() {
    std::lock_guard<std::mutex> l(m_);
    return freed_;
  }
  // Waits until more than Freed chunks are free.
  void WaitFreed(uint64_t Freed) {
    handedCv_.notify_all();  // every chunk handed is theirs to count now
    std::unique_lock<std::mutex> l(m_);
    freedCv_.wait(l, [&] { return freed_ > Freed; });
  }

  // Chunk Seq once it is loaded: loaded here, with Own, when no thread has begun
  // it yet (chunks are begun in order), else waited for.
  Chunk& Take(uint64_t Seq, ChunkLoader& Own) {
    Chunk& c = At(Seq);
    std::unique_lock<std::mutex> l(m_);
    if (!c.Ready && taken_ == Seq) {
      ++taken_;
      l.unlock();
      Own.Load(c);
      l.lock();
      c.Ready = true;
    }
    loaded_.wait(l, [&c] { return c.Ready; });
    return c;
  }

 private:
  void Run(ChunkLoader& Loader) {
    std::unique_lock<std::mutex> l(m_);
    for (;;) {
      work_.wait(l, [this] { return stop_ || taken_ < published_; });
      if (stop_) return;
      const uint64_t seq = taken_++;
      Chunk& c = At(seq);
      l.unlock();
      Loader.Load(c);
      l.lock();
      c.Ready = true;
      loaded_.notify_one();
    }
  }

  // A counting thread: share S of every chunk handed, in order, until the end
  // and the last chunk handed are reached.
  void Count(unsigned S) {
    uint64_t next = 0;
    std::unique_lock<std::mutex> l(m_);
    for (;;) {
      handedCv_.wait(l, [&] { return stop_ || next < handed_; });
      if (next == handed_) return;
      Chunk& c = At(next);
      l.unlock();
      shares_->CountShare(S, c.Share(S));
      l.lock();
      ++next;
      // Chunks are counted in order by each thread, so they are freed in order.
      if (--c.Left == 0) {
        freed_ = next;
        freedCv_.notify_one();
      }
    }
  }

  static constexpr uint64_t kHandEvery = 4;  // chunks handed per wake of the counting threads
  std::vector<Chunk> ring_;
  KeyShares* shares_ = nullptr;
  unsigned counters_ = 0;  // counting threads
  std::mutex m_;
  std::condition_variable work_;    // a chunk published, or the end
  std::condition_variable loaded_;  // a chunk loaded
  uint64_t published_ = 0;          // chunks published so far
  uint64_t taken_ = 0;              // chunks taken by a thread so far
  std::condition_variable handedCv_;  // a chunk handed to the counting threads, or the end
  std::condition_variable freedCv_;   // a chunk counted by every counting thread
  uint64_t handed_ = 0;             // chunks handed to the counting threads so far
  uint64_t freed_ = 0;              // chunks whose places are free again
  bool stop_ = false;
  std::vector<std::thread> threads_;  // last: they use everything above
};

// The first chunks are small, so that counting begins while the readers are
// still starting; they double up to the chunk size.
constexpr size_t kFirstChunk = 64;
size_t SizeOfChunk(uint64_t Seq, size_t Size) {
  return Seq >= 16 ? Size : std::min<size_t>(Size, kFirstChunk << Seq);
}

// Fills C's locations from the walk: at most Chunk of them, from the current
// position on. False when the walk had ended before.
bool WalkChunk(MsgBase& Base, size_t Size, Chunk& C) {
  C.Locs.clear();
  while (C.Locs.size() < Size && Base.SeekFound()) {
    C.Locs.push_back(Base.GetMsgLoc());
    Base.SeekNext();
  }
  return !C.Locs.empty();
}

}  // namespace

bool WalkOnReaders(MsgBase& Base, unsigned Readers, size_t ChunkSize, const MessageSelection& Selection,
                   LoadedSink& Sink, const NameRules* Names, const SourceWants& Sources, KeyShares* Shares) {
  std::unique_ptr<MsgBase> first = Base.NewReader();
  if (!first) return false;
  const size_t size = std::clamp<size_t>(ChunkSize, 1, kLargestChunk);
  if (Shares != nullptr && Shares->Shares() == 0) Shares = nullptr;

  std::vector<ChunkLoader> loaders;
  loaders.emplace_back(std::move(first), Selection, Names, Sources, Shares);
  uint32_t messages = 0;  // delivered so far
  // Hands a loaded chunk to the sink, numbering its messages.
  const auto deliver = [&](Chunk& C) {
    C.First = messages;
    messages += static_cast<uint32_t>(C.Msgs.size());
    Deliver(C, Sink);
  };
  // Every share of C counted on this thread.
  const auto countHere = [&](const Chunk& C) {
    if (Shares == nullptr) return;
    for (unsigned s = 0; s < Shares->Shares(); ++s) Shares->CountShare(s, C.Share(s));
  };
  Chunk head;
  // The walk from head on, loaded and counted here by the first reader.
  const auto loadHere = [&] {
    do {
      loaders.front().Load(head);
      deliver(head);
      countHere(head);
    } while (WalkChunk(Base, size, head));
    return true;
  };
  if (!WalkChunk(Base, SizeOfChunk(0, size), head)) return true;
  if (Readers == 0 || !Base.SeekFound()) return loadHere();  // one chunk holds it all

  // One reader for each thread, and the first for the walk's own thread, which
  // loads the chunk it needs next when no thread has begun it.
  for (unsigned i = 0; i < Readers; ++i) {
    std::unique_ptr<MsgBase> r = Base.NewReader();
    if (!r) break;
    loaders.emplace_back(std::move(r), Selection, Names, Sources, Shares);
  }
  // Three chunks per reader: one being loaded, one loaded and waiting to be
  // counted, one waiting for a reader.
  ReaderThreads threads(3 * loaders.size(), size);
  if (threads.Start(loaders, 1) == 0) return loadHere();  // no thread to be had
  if (Shares != nullptr) threads.StartCounters(*Shares);

  // The chunks after head go round the ring (chunk Seq of the ring is chunk Seq + 1
  // of the walk); head itself is loaded here while the threads start, and its
  // keys counted here before any other chunk's. A place of the ring is free again
  // once its chunk is delivered and counted.
  uint64_t published = 0, delivered = 0;
  bool walking = true;
  const auto publish = [&] {
    while (walking && published - (Shares != nullptr ? threads.Freed() : delivered) < threads.RingSize()) {
      if (!WalkChunk(Base, SizeOfChunk(published + 1, size), threads.At(published))) {
        walking = false;
        break;
      }
      threads.Publish(published++);
    }
  };
  publish();
  loaders.front().Load(head);
  deliver(head);
  countHere(head);
  while (walking || delivered < published) {
    publish();
    if (delivered < published) {
      deliver(threads.Take(delivered, loaders.front()));
      threads.Hand(delivered++);
    } else if (walking) {
      // Every chunk of the ring delivered, none counted yet.
      threads.WaitFreed(published - threads.RingSize());
    }
  }
  return true;
}
