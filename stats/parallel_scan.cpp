#include "stats/parallel_scan.h"

#include <algorithm>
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
  bool Ready = false;  // loaded (guarded by the pool's mutex)

  // Room for Count messages, taken before the chunk is first used.
  void Reserve(size_t Count);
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
              const SourceWants& Sources)
      : reader_(std::move(Reader)), selection_(&Selection), sources_(Sources) {
    if (Names != nullptr) {
      names_.emplace(*Names);
      keyed_ = Names->IgnoreCase;
    }
  }

  void Load(Chunk& C) {
    C.Msgs.clear();
    C.Names.clear();
    C.Reserve(C.Locs.size());
    MsgBase& r = *reader_;
    for (const int32_t loc : C.Locs) {
      r.SetMsgLoc(loc);
      if (r.OpenMsg() && ReadCounted(r, *selection_, m_)) {
        Chunk::Loaded m;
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
        C.Msgs.push_back(m);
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

  std::unique_ptr<MsgBase> reader_;
  const MessageSelection* selection_;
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
    const char* at = names + l.NamesAt;
    m.From = std::string_view(at, l.FromLen);
    m.To = std::string_view(at += l.FromLen, l.ToLen);
    m.Subj = std::string_view(at += l.ToLen, l.SubjLen);
    at += l.SubjLen;
    if (l.Keyed) {
      m.FromKey = std::string_view(at, l.FromKeyLen);
      m.ToKey = std::string_view(at += l.FromKeyLen, l.ToKeyLen);
      m.SubjKey = std::string_view(at += l.ToKeyLen, l.SubjKeyLen);
      at += l.SubjKeyLen;
    } else {
      m.FromKey = m.From;
      m.ToKey = m.To;
      m.SubjKey = m.Subj;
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
    for (std::thread& t : threads_) t.join();
  }
  ReaderThreads(const ReaderThreads&) = delete;
  ReaderThreads& operator=(const ReaderThreads&) = delete;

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
    return threads_.size();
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

  std::vector<Chunk> ring_;
  std::mutex m_;
  std::condition_variable work_;    // a chunk published, or the end
  std::condition_variable loaded_;  // a chunk loaded
  uint64_t published_ = 0;          // chunks published so far
  uint64_t taken_ = 0;              // chunks taken by a thread so far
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

bool WalkOnReaders(MsgBase& Base, unsigned Readers, size_t ChunkSize,
                   const MessageSelection& Selection, LoadedSink& Sink, const NameRules* Names,
                   const SourceWants& Sources) {
  std::unique_ptr<MsgBase> first = Base.NewReader();
  if (!first) return false;
  const size_t size = std::clamp<size_t>(ChunkSize, 1, kLargestChunk);

  std::vector<ChunkLoader> loaders;
  loaders.emplace_back(std::move(first), Selection, Names, Sources);
  Chunk head;
  // The walk from head on, loaded here by the first reader.
  const auto loadHere = [&] {
    do {
      loaders.front().Load(head);
      Deliver(head, Sink);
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
    loaders.emplace_back(std::move(r), Selection, Names, Sources);
  }
  // Three chunks per reader: one being loaded, one loaded and waiting to be
  // counted, one waiting for a reader.
  ReaderThreads threads(3 * loaders.size(), size);
  if (threads.Start(loaders, 1) == 0) return loadHere();  // no thread to be had

  // The chunks after head go round the ring (chunk Seq of the ring is chunk Seq + 1
  // of the walk); head itself is loaded here while the threads start.
  uint64_t published = 0, delivered = 0;
  bool walking = true;
  const auto publish = [&] {
    while (walking && published - delivered < threads.RingSize()) {
      if (!WalkChunk(Base, SizeOfChunk(published + 1, size), threads.At(published))) {
        walking = false;
        break;
      }
      threads.Publish(published++);
    }
  };
  publish();
  loaders.front().Load(head);
  Deliver(head, Sink);
  while (walking || delivered < published) {
    publish();
    if (delivered < published) Deliver(threads.Take(delivered++, loaders.front()), Sink);
  }
  return true;
}
