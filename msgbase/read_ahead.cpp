#include "msgbase/read_ahead.h"

#include <algorithm>
#include <limits>

const unsigned char* ReadAhead::Fetch(BaseStream& S, int64_t Pos, size_t Count, int64_t Size) {
  if (Pos < 0 || Size < 0 || Pos > Size || Count > static_cast<uint64_t>(Size - Pos)) return nullptr;
  if (&S == src_ && Pos >= start_ && static_cast<uint64_t>(Pos - start_) + Count <= held_) {
    return buf_.data() + (Pos - start_);
  }
  const bool forward = &S == src_ && held_ > 0 && Pos >= start_ &&
                       static_cast<uint64_t>(Pos - start_) <= held_ + step_;
  step_ = forward ? std::min(step_ * 2, kReadAheadMax) : kReadAheadMin;
  const size_t len =
      static_cast<size_t>(std::min<uint64_t>(std::max(step_, Count), static_cast<uint64_t>(Size - Pos)));
  src_ = &S;
  start_ = Pos;
  held_ = 0;
  ++refills_;
  if (Pos + static_cast<int64_t>(len) > std::numeric_limits<int32_t>::max()) {
    Drop();
    return nullptr;
  }
  if (buf_.size() < len) buf_.resize(len);
  S.Reset();
  S.Seek(static_cast<int32_t>(Pos));
  size_t done = 0;
  while (S.Status == 0 && done < len) {
    const size_t n = std::min<size_t>(len - done, 65535);
    S.Read(buf_.data() + done, static_cast<uint16_t>(n));
    done += n;
  }
  const bool ok = S.Status == 0;
  S.Reset();
  if (!ok) {
    Drop();
    return nullptr;
  }
  held_ = len;
  return buf_.data();
}

void ReadAhead::Drop() {
  src_ = nullptr;
  start_ = 0;
  held_ = 0;
  step_ = kReadAheadMin;
}
