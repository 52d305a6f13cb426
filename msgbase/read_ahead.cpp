#include "msgbase/read_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Room in front of the bytes read in the background for the old window's last
// bytes: a record that starts in the old window and ends in the new one is put
// together there. A longer remainder makes the refill read as without the
// background read.
constexpr size_t kHeadRoom = 64 * 1024;

}  // namespace

// One thread that reads one piece at a time: Start gives it the piece, Wait
// returns when it is read. The thread touches nothing but the piece's stream (by
// position) and its buffer; the caller leaves both alone until Wait returned.
class ReadAhead::Worker {
 public:
  Worker() : thread_([this] { Run(); }) {}
  ~Worker() {
    Wait();
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Start(FileStream& S, int64_t Pos, unsigned char* Dst, size_t Len) {
    {
      std::lock_guard<std::mutex> l(m_);
      file_ = &S;
      pos_ = Pos;
      dst_ = Dst;
      len_ = Len;
      got_ = 0;
      busy_ = true;
    }
    wake_.notify_one();
  }

  // The number of bytes the last piece got (fewer than asked: it came short or failed).
  size_t Wait() {
    std::unique_lock<std::mutex> l(m_);
    done_.wait(l, [this] { return !busy_; });
    return got_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> l(m_);
    for (;;) {
      wake_.wait(l, [this] { return stop_ || busy_; });
      if (!busy_) return;  // stopped, and nothing asked
      FileStream* const f = file_;
      const int64_t pos = pos_;
      unsigned char* const dst = dst_;
      const size_t len = len_;
      l.unlock();
      size_t got = 0;
      while (got < len) {
        const int64_t n = f->ReadAt(pos + static_cast<int64_t>(got), dst + got, len - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      l.lock();
      got_ = got;
      busy_ = false;
      done_.notify_one();
    }
  }

  std::mutex m_;
  std::condition_variable wake_;  // a piece to read, or the end
  std::condition_variable done_;  // the piece is read
  FileStream* file_ = nullptr;
  int64_t pos_ = 0;
  unsigned char* dst_ = nullptr;
  size_t len_ = 0;
  size_t got_ = 0;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

ReadAhead::ReadAhead(size_t PrefetchFrom) : prefetchFrom_(PrefetchFrom) {}

ReadAhead::~ReadAhead() { Drop(); }

const unsigned char* ReadAhead::Fetch(BaseStream& S, int64_t Pos, size_t Count, int64_t Size) {
  if (Pos < 0 || Size < 0 || Pos > Size || Count > static_cast<uint64_t>(Size - Pos)) return nullptr;
  if (&S == src_ && Pos >= start_ && static_cast<uint64_t>(Pos - start_) + Count <= held_) {
    return data_ + (Pos - start_);
  }
  const bool forward = &S == src_ && held_ > 0 && Pos >= start_ &&
                       static_cast<uint64_t>(Pos - start_) <= held_ + step_;
  step_ = forward ? std::min(step_ * 2, max_) : kReadAheadMin;
  const size_t len =
      static_cast<size_t>(std::min<uint64_t>(std::max(step_, Count), static_cast<uint64_t>(Size - Pos)));
  ++refills_;
  if (Pos + static_cast<int64_t>(len) > std::numeric_limits<int32_t>::max()) {
    Drop();
    return nullptr;
  }
  if (const unsigned char* p = TakePrefetch(S, Pos, len)) {
    if (forward) StartPrefetch(S, Size);
    return p;
  }
  src_ = &S;
  start_ = Pos;
  held_ = 0;
  if (reserve_ && front_.capacity() < max_) front_.reserve(max_);
  if (front_.size() < len) front_.resize(len);
  data_ = front_.data();
  S.Reset();
  S.Seek(static_cast<int32_t>(Pos));
  size_t done = 0;
  while (S.Status == 0 && done < len) {
    const size_t n = std::min<size_t>(len - done, 65535);
    S.Read(front_.data() + done, static_cast<uint16_t>(n));
    done += n;
  }
  const bool ok = S.Status == 0;
  S.Reset();
  if (!ok) {
    Drop();
    return nullptr;
  }
  held_ = len;
  if (forward) StartPrefetch(S, Size);
  return data_;
}

bool ReadAhead::FinishPrefetch() {
  if (!pending_) return false;
  pending_ = false;
  return worker_->Wait() == aheadLen_;
}

const unsigned char* ReadAhead::TakePrefetch(BaseStream& S, int64_t Pos, size_t Len) {
  if (!FinishPrefetch() || &S != aheadSrc_) return nullptr;
  // Every byte the refill would read must be there, so that it fails or not as
  // one without the background read would.
  const int64_t aheadEnd = ahead_ + static_cast<int64_t>(aheadLen_);
  if (Pos + static_cast<int64_t>(Len) > aheadEnd) return nullptr;
  unsigned char* const at = back_.data() + kHeadRoom;
  int64_t newStart = ahead_;
  size_t tail = 0;
  if (Pos < ahead_) {
    // The bytes before the background read's first one come from the window,
    // which must reach up to it.
    if (&S != src_ || Pos < start_ || start_ + static_cast<int64_t>(held_) != ahead_) return nullptr;
    tail = static_cast<size_t>(ahead_ - Pos);
    if (tail > kHeadRoom) return nullptr;
    std::memcpy(at - tail, data_ + (Pos - start_), tail);
    newStart = Pos;
  }
  front_.swap(back_);
  src_ = &S;
  data_ = at - tail;
  start_ = newStart;
  held_ = tail + aheadLen_;
  ++prefetched_;
  S.Reset();  // as a refill through the stream leaves it
  return data_ + (Pos - start_);
}

void ReadAhead::StartPrefetch(BaseStream& S, int64_t Size) {
  if (step_ < prefetchFrom_) return;
  auto* const file = dynamic_cast<FileStream*>(&S);
  if (file == nullptr) return;
  const int64_t from = start_ + static_cast<int64_t>(held_);
  const size_t len = static_cast<size_t>(
      std::min<int64_t>(static_cast<int64_t>(std::min(step_ * 2, max_)), Size - from));
  if (len == 0 || from + static_cast<int64_t>(len) > std::numeric_limits<int32_t>::max()) return;
  if (!worker_) {
    try {
      worker_ = std::make_unique<Worker>();
    } catch (const std::system_error&) {
      prefetchFrom_ = std::numeric_limits<size_t>::max();  // no thread to be had: read as before
      return;
    }
  }
  if (back_.size() < kHeadRoom + len) back_.resize(kHeadRoom + len);
  aheadSrc_ = file;
  ahead_ = from;
  aheadLen_ = len;
  pending_ = true;
  worker_->Start(*file, from, back_.data() + kHeadRoom, len);
}

void ReadAhead::Drop() {
  FinishPrefetch();
  worker_.reset();
  aheadSrc_ = nullptr;
  src_ = nullptr;
  data_ = nullptr;
  start_ = 0;
  held_ = 0;
  step_ = kReadAheadMin;
}
