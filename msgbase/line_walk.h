// The walk over the lines of a text that lies in one piece of memory, for the
// readers that look at every line of every message: the work done for each line
// is the caller's function object, inlined into the walk.
//
// A line ends at a CR (0Dh) or a zero byte; an LF (0Ah) directly after that
// terminator belongs to it. A terminator as the piece's last byte begins no
// further line; a last line without a terminator is a line.
//
// The terminators are found 64 bytes at a time as a bit mask (bit i for byte i),
// and the lines are taken from the mask one set bit after the other. The masks
// come from a Masks class: NarrowMasks (16-byte compares where the processor
// has them, else portable code) or, on x86 processors that have them, WideMasks
// (32-byte compares; only for code compiled for such processors, see
// WideMasksUsable).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define NORVEL_WIDE_MASKS 1
#include <immintrin.h>
#endif

namespace linewalk {

constexpr unsigned char kCR = 0x0D;
constexpr unsigned char kLF = 0x0A;

inline bool IsEnd(unsigned char C) { return C == kCR || C == 0; }

// The mask of the CR and zero bytes of P[0, 64), in portable code: eight words,
// each tested for both bytes at once and its eight results gathered into a byte.
inline uint64_t EndMask64Portable(const unsigned char* P) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kCRs = 0x0101010101010101ull * kCR;
  // A byte's high bit is set exactly when the byte is zero (no borrow runs
  // between bytes in this form).
  auto zeroBytes = [](uint64_t X) { return ~((((X & kLow7) + kLow7) | X) | kLow7); };
  uint64_t Mask = 0;
  for (int K = 0; K < 8; ++K) {
    uint64_t W = 0;
    for (int B = 7; B >= 0; --B) W = W << 8 | P[8 * K + B];  // byte B in bits 8B..8B+7
    const uint64_t Hit = zeroBytes(W) | zeroBytes(W ^ kCRs);
    // The eight high bits, one per byte, into the eight bits of one byte.
    Mask |= (((Hit >> 7) * 0x0102040810204080ull) >> 56) << (8 * K);
  }
  return Mask;
}

// The same with the processor's 16-byte compares where it has them.
inline uint64_t EndMask64(const unsigned char* P) {
#if defined(__SSE2__)
  const __m128i CRs = _mm_set1_epi8(static_cast<char>(kCR));
  const __m128i Zeros = _mm_setzero_si128();
  auto part = [&](int K) -> uint64_t {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 16 * K));
    const int M = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(V, CRs), _mm_cmpeq_epi8(V, Zeros)));
    return static_cast<uint64_t>(static_cast<uint32_t>(M)) << (16 * K);
  };
  return part(0) | part(1) | part(2) | part(3);
#else
  return EndMask64Portable(P);
#endif
}

struct NarrowMasks {
  static uint64_t Mask(const unsigned char* P) { return EndMask64(P); }
};

#if defined(NORVEL_WIDE_MASKS)
// Two 32-byte compares of each kind. Only code compiled for such processors
// (target "avx2") can take these in; see WideMasksUsable.
struct WideMasks {
  [[gnu::target("avx2")]] static uint64_t Mask(const unsigned char* P) {
    const __m256i CRs = _mm256_set1_epi8(static_cast<char>(kCR));
    const __m256i Zeros = _mm256_setzero_si256();
    const __m256i A = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
    const __m256i B = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + 32));
    const auto Low = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(A, CRs), _mm256_cmpeq_epi8(A, Zeros))));
    const auto High = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(B, CRs), _mm256_cmpeq_epi8(B, Zeros))));
    return Low | static_cast<uint64_t>(High) << 32;
  }
};

// Whether this processor (and the system, which must save the wide registers)
// runs the wide compares.
inline bool WideMasksUsable() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

// The mask of P[From, N) for 0 < N - From < 64, reading no byte outside P[0, N):
// the last 64 bytes when the piece has that many, else a copy.
template <class Masks>
inline uint64_t EndMaskTail(const unsigned char* P, size_t From, size_t N) {
  const size_t Rest = N - From;
  if (N >= 64) return Masks::Mask(P + N - 64) >> (64 - Rest);
  unsigned char Copy[64];
  std::memset(Copy, 'x', sizeof Copy);
  std::memcpy(Copy, P + From, Rest);
  return Masks::Mask(Copy) & ((uint64_t{1} << Rest) - 1);
}

// Tells a line's function whether at least 16 bytes of the piece lie from the
// line's start on (the line's own, then its terminator and what follows).
using Roomy = std::true_type;
using Cramped = std::false_type;

// Hands every line of P[0, N) that a terminator ends to
// OnLine(Line, Length, Roomy{} or Cramped{}) (Length uncut, the terminator not
// included) and returns where the rest after the last of them begins: N when
// nothing is left (an LF after the last terminator is skipped only when it lies
// inside the piece).
template <class Masks, class F>
inline size_t WalkEndedLines(const unsigned char* P, size_t N, F&& OnLine) {
  size_t Start = 0;
  size_t Base = 0;
  // While 16 bytes lie past every byte of the 64 examined, the byte after a
  // terminator and the 16 bytes from a line's start can be read without a test.
  for (; Base + 64 + 16 <= N; Base += 64) {
    uint64_t M = Masks::Mask(P + Base);
    while (M != 0) {
      const size_t E = Base + static_cast<size_t>(std::countr_zero(M));
      M &= M - 1;
      OnLine(P + Start, E - Start, Roomy{});
      // An LF is no terminator, so it never stands in the mask.
      Start = E + 1 + (P[E + 1] == kLF);
    }
  }
  for (; Base < N; Base += 64) {
    uint64_t M = Base + 64 <= N ? Masks::Mask(P + Base) : EndMaskTail<Masks>(P, Base, N);
    while (M != 0) {
      const size_t E = Base + static_cast<size_t>(std::countr_zero(M));
      M &= M - 1;
      if (N - Start >= 16) {
        OnLine(P + Start, E - Start, Roomy{});
      } else {
        OnLine(P + Start, E - Start, Cramped{});
      }
      Start = E + 1;
      if (Start < N && P[Start] == kLF) ++Start;
    }
  }
  return Start;
}

// Every line of the whole text P[0, N), the last one without terminator too.
template <class Masks = NarrowMasks, class F>
inline void WalkLines(const unsigned char* P, size_t N, F&& OnLine) {
  const size_t Rest = WalkEndedLines<Masks>(P, N, OnLine);
  if (Rest < N) {
    if (N - Rest >= 16) {
      OnLine(P + Rest, N - Rest, Roomy{});
    } else {
      OnLine(P + Rest, N - Rest, Cramped{});
    }
  }
}

}  // namespace linewalk
