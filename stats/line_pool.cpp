#include "stats/line_pool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <system_error>

#include "support/platform/platform.h"

namespace {

std::atomic<int> g_workers{-1};  // SetLineWorkers; negative: the default

constexpr size_t kLine = 64;

// A piece into its batch at To (on a line's start, with room up to the next
// line's start). The stores bypass the caches: a worker's count reads the
// lines from memory, and the stores need not first take back lines the worker
// read last time from its cache, which costs the walk about as much as counting
// the piece itself.
void CopyOut(char* To, const char* From, size_t N) {
#if defined(__SSE2__)
  size_t i = 0;
  for (; i + 16 <= N; i += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(To + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(From + i)));
  if (i < N) {
    alignas(16) char last[16] = {};
    std::memcpy(last, From + i, N - i);
    _mm_stream_si128(reinterpret_cast<__m128i*>(To + i), _mm_load_si128(reinterpret_cast<const __m128i*>(last)));
  }
#else
  std::memcpy(To, From, N);
#endif
}

// Counters wrap like the 32-bit fields they are, never overflow.
void AddWrapping(int32_t& Field, uint32_t Add) {
  Field = static_cast<int32_t>(static_cast<uint32_t>(Field) + Add);
}

}  // namespace

unsigned LinePool::DefaultWorkers() {
  const int fixed = g_workers.load(std::memory_order_relaxed);
  if (fixed >= 0) return static_cast<unsigned>(fixed);
  const unsigned cores = platform::UsableProcessors();
  return cores <= 1 ? 0 : std::min(cores - 1, 3u);
}

void LinePool::SetLineWorkers(int Workers) { g_workers.store(Workers, std::memory_order_relaxed); }

LinePool::LinePool(unsigned Workers, size_t BatchBytes)
    : workers_(Workers), batchBytes_(BatchBytes), slots_(kSlots) {
  // One batch filled while each worker counts one, and one more counted and
  // waiting to be delivered; made as they are first needed.
  if (workers_ > 0) ring_.assign(workers_ + 2, nullptr);
}

LinePool::~LinePool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void LinePool::Begin() {
  // The slot this message takes was that of message next_ - kSlots: every batch
  // with pieces of that one is delivered first.
  if (workers_ > 0 && next_ >= kSlots) {
    const uint64_t old = next_ - kSlots;
    if (filling_ != nullptr && !filling_->Items.empty() && filling_->Items.front().Message <= old) Submit();
    while (inFlight_ > 0 && ring_[head_]->Items.front().Message <= old) Collect();
  }
  slots_[next_ % kSlots] = Slot();
  ++next_;
}

void LinePool::AddTo(uint64_t Message, const LineCounts& Counts) {
  Slot& s = slots_[Message % kSlots];
  if (s.Target != nullptr) {
    AddWrapping(s.Target->Lines, Counts.Written);
    AddWrapping(s.Target->Quoted, Counts.Quoted);
  } else {
    s.Lines += Counts.Written;
    s.Quoted += Counts.Quoted;
  }
}

void LinePool::Add(const LineCounts& Counts) { AddTo(next_ - 1, Counts); }

LinePool::Batch* LinePool::TakeBatch() {
  if (free_.empty() && batches_.size() < ring_.size()) {
    auto b = std::make_unique<Batch>();
    // On a cache line's start (the memory of new[] is aligned to 16 at least).
    b->Memory.reset(new char[batchBytes_ + kLine]);
    const auto at = reinterpret_cast<uintptr_t>(b->Memory.get());
    b->Text = b->Memory.get() + (kLine - at % kLine) % kLine;
    free_.push_back(b.get());
    batches_.push_back(std::move(b));
  }
  while (free_.empty()) Collect();
  Batch* b = free_.back();
  free_.pop_back();
  return b;
}

void LinePool::Piece(std::string_view Text) {
  // Each piece begins on a cache line of its own.
  const size_t room = (Text.size() + kLine - 1) & ~(kLine - 1);
  if (workers_ == 0 || room > batchBytes_) {
    AddTo(next_ - 1, CountLines(Text));
    return;
  }
  if (filling_ != nullptr && filling_->Used + room > batchBytes_) Submit();
  if (filling_ == nullptr) filling_ = TakeBatch();
  Batch& b = *filling_;
  CopyOut(b.Text + b.Used, Text.data(), Text.size());
  b.Items.push_back({static_cast<uint32_t>(b.Used), static_cast<uint32_t>(Text.size()), next_ - 1});
  b.Used += room;
}

void LinePool::Resolve(uint64_t Message, SizeStat& Target) {
  Slot& s = slots_[Message % kSlots];
  s.Target = &Target;
  AddWrapping(Target.Lines, s.Lines);
  AddWrapping(Target.Quoted, s.Quoted);
  s.Lines = s.Quoted = 0;
}

void LinePool::Submit() {
  Batch* b = filling_;
  filling_ = nullptr;
  b->Counts.resize(b->Items.size());  // here, so that the workers allocate nothing
  b->Done = false;
#if defined(__SSE2__)
  _mm_sfence();  // the copies' stores reach memory before the batch is handed over
#endif
  if (threads_.empty()) {
    threads_.reserve(workers_);
    try {
      for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for; with none at all, everything is counted here.
    }
    if (threads_.empty()) {
      workers_ = 0;
      Count(*b);
      for (size_t i = 0; i < b->Items.size(); ++i) AddTo(b->Items[i].Message, b->Counts[i]);
      b->Used = 0;
      b->Items.clear();
      free_.push_back(b);
      return;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ring_[(head_ + inFlight_) % ring_.size()] = b;
    ++inFlight_;
  }
  work_.notify_one();
}

void LinePool::Collect() {
  Batch* b = ring_[head_];
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (taken_ == 0) {
      // No worker has it yet: counted here rather than waited for.
      ++taken_;
      lock.unlock();
      Count(*b);
      lock.lock();
    } else if (!b->Done) {
      waiting_ = true;
      done_.wait(lock, [b] { return b->Done; });
      waiting_ = false;
    }
    head_ = (head_ + 1) % ring_.size();
    --inFlight_;
    --taken_;
  }
  for (size_t i = 0; i < b->Items.size(); ++i) AddTo(b->Items[i].Message, b->Counts[i]);
  b->Used = 0;
  b->Items.clear();
  free_.push_back(b);
}

void LinePool::Finish() {
  if (filling_ != nullptr) {
    // The last batch is counted here while the workers finish theirs.
    Batch& b = *filling_;
    b.Counts.resize(b.Items.size());
    Count(b);
    for (size_t i = 0; i < b.Items.size(); ++i) AddTo(b.Items[i].Message, b.Counts[i]);
    b.Used = 0;
    b.Items.clear();
    free_.push_back(filling_);
    filling_ = nullptr;
  }
  while (inFlight_ > 0) Collect();
}

void LinePool::Count(Batch& B) {
  for (size_t i = 0; i < B.Items.size(); ++i)
    B.Counts[i] = CountLines(std::string_view(B.Text + B.Items[i].Offset, B.Items[i].Length));
}

void LinePool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || taken_ < inFlight_; });
    if (stop_) return;
    Batch* b = ring_[(head_ + taken_) % ring_.size()];
    ++taken_;
    lock.unlock();
    Count(*b);
    lock.lock();
    b->Done = true;
    if (waiting_) done_.notify_one();
  }
}
