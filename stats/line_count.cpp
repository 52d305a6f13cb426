#include "stats/line_count.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "msgbase/line_walk.h"

namespace {

// The line tests decide on a line's first 11 characters at most.
constexpr size_t kLineTestLength = 11;
// " * Origi" as the little-endian word of its eight bytes.
constexpr uint64_t kOrigin8 = 0x696769724F202A20ull;

uint64_t LoadLE64(const unsigned char* P) {
  uint64_t W;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&W, P, 8);
  } else {
    W = 0;
    for (int B = 7; B >= 0; --B) W = W << 8 | P[B];
  }
  return W;
}

// The counts of one walk: every line, the lines that are no written text (they
// begin with "@", "---" or " * Origin"), the quoted lines (">" among the first
// min(11, length) characters).
struct Tally {
  uint32_t Lines = 0;
  uint32_t Other = 0;
  uint32_t Quoted = 0;

  // H holds 16 readable bytes: the line, and when it is shorter its terminator
  // right after it, then anything. A prefix matched in full therefore lies in
  // the line (no terminator is a byte of "@", "---" or " * Origin"); the ">" is
  // sought among the line's own bytes only.
  [[gnu::always_inline]] void Roomy(const unsigned char* H, size_t Length) {
    ++Lines;
    const uint32_t Keep = (uint32_t{1} << std::min(Length, kLineTestLength)) - 1;
#if defined(__SSE2__)
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(H));
    const auto Gt = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(V, _mm_set1_epi8('>'))));
#else
    uint32_t Gt = 0;
    for (size_t I = 0; I < kLineTestLength; ++I) Gt |= static_cast<uint32_t>(H[I] == '>') << I;
#endif
    Quoted += (Gt & Keep) != 0;
    const uint64_t W = LoadLE64(H);
    Other += ((W & 0xFF) == '@') | ((W & 0xFFFFFF) == 0x2D2D2D);
    if ((W & 0xFFFF) == 0x2A20) [[unlikely]]  // " *"
      Other += W == kOrigin8 && H[8] == 'n';
  }

  // A line near the end of the piece: only its own bytes are read.
  void Cramped(const unsigned char* H, size_t Length) {
    ++Lines;
    bool Gt = false;
    for (size_t I = 0; I < std::min(Length, kLineTestLength); ++I) Gt |= H[I] == '>';
    Quoted += Gt;
    Other += (Length >= 1 && H[0] == '@') || (Length >= 3 && std::memcmp(H, "---", 3) == 0) ||
             (Length >= 9 && std::memcmp(H, " * Origin", 9) == 0);
  }
};

template <class Masks>
[[gnu::always_inline]] inline LineCounts CountWith(std::string_view Text) {
  Tally T;
  linewalk::WalkLines<Masks>(reinterpret_cast<const unsigned char*>(Text.data()), Text.size(),
                             [&T](const unsigned char* L, size_t N, auto Room) {
                               if constexpr (decltype(Room)::value) {
                                 T.Roomy(L, N);
                               } else {
                                 T.Cramped(L, N);
                               }
                             });
  return {T.Lines - T.Other, T.Quoted};
}

#if defined(NORVEL_WIDE_MASKS)
// The whole walk compiled for processors with the wide compares, everything
// inlined into it.
[[gnu::target("avx2,bmi,bmi2"), gnu::flatten]] LineCounts CountWide(std::string_view Text) {
  return CountWith<linewalk::WideMasks>(Text);
}
const bool kWide = linewalk::WideMasksUsable();
#endif

[[gnu::flatten]] LineCounts CountNarrow(std::string_view Text) {
  return CountWith<linewalk::NarrowMasks>(Text);
}

}  // namespace

LineCounts CountLines(std::string_view Text) {
#if defined(NORVEL_WIDE_MASKS)
  if (kWide) return CountWide(Text);
#endif
  return CountNarrow(Text);
}

LineCounts CountLinesNarrow(std::string_view Text) { return CountNarrow(Text); }

bool CountLinesWide(std::string_view Text, LineCounts& Counts) {
#if defined(NORVEL_WIDE_MASKS)
  if (kWide) {
    Counts = CountWide(Text);
    return true;
  }
#endif
  (void)Text;
  (void)Counts;
  return false;
}
