// The Squish records decoded from and encoded to bytes, the recipient hash, the
// control information split into kludge lines and the stored attribute bits.
#include "msgbase/squish_format.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "msgbase/msg_base.h"
#include "support/bytes.h"
#include "support/text.h"

namespace {

void GetAddr(const unsigned char* P, FidoAddr& A) {
  A.Zone = GetS16LE(P);
  A.Net = GetS16LE(P + 2);
  A.Node = GetS16LE(P + 4);
  A.Point = GetS16LE(P + 6);
}

void PutAddr(unsigned char* P, const FidoAddr& A) {
  PutS16LE(P, A.Zone);
  PutS16LE(P + 2, A.Net);
  PutS16LE(P + 4, A.Node);
  PutS16LE(P + 6, A.Point);
}

// The common attribute codes and the bits a Squish header stores for them.
struct AttrMap {
  uint32_t Code;
  uint32_t Bit;
};
constexpr AttrMap kAttrMap[] = {
    {attrPrivate, 0x1},       {attrCrash, 0x2},
    {attrReceived, 0x4},      {attrSent, 0x8},
    {attrFileAttach, 0x10},   {attrInTransit, 0x20},
    {attrOrphan, 0x40},       {attrKillSent, 0x80},
    {attrLocal, 0x100},       {attrHold, 0x200},
    {attrFileRequest, 0x800}, {attrReturnReceiptRequest, 0x1000},
    {attrAuditRequest, 0x4000}, {attrScanned, 0x10000},
};

uint32_t StoredBit(uint32_t Code) {
  for (const auto& M : kAttrMap)
    if (M.Code == Code) return M.Bit;
  return 0;
}

}  // namespace

// ---- Records ----------------------------------------------------------------

bool DecodeSqBaseHeader(std::span<const unsigned char> B, SqBaseHeader& H) {
  if (B.size() < kSqBaseHeaderSize) return false;
  const unsigned char* P = B.data();
  H.Len = GetU16LE(P + 0);
  H.Reserved = GetU16LE(P + 2);
  H.NumMsg = GetS32LE(P + 4);
  H.HighMsg = GetS32LE(P + 8);
  H.SkipMsg = GetS32LE(P + 12);
  H.HighWater = GetS32LE(P + 16);
  H.Uid = GetS32LE(P + 20);
  std::memcpy(H.Base.data(), P + 24, H.Base.size());
  H.BeginFrame = GetS32LE(P + 104);
  H.LastFrame = GetS32LE(P + 108);
  H.FreeFrame = GetS32LE(P + 112);
  H.LastFreeFrame = GetS32LE(P + 116);
  H.EndFrame = GetS32LE(P + 120);
  H.MaxMsg = GetS32LE(P + 124);
  H.KeepDays = GetU16LE(P + 128);
  H.SzSqhdr = GetU16LE(P + 130);
  std::memcpy(H.Rsvd.data(), P + 132, H.Rsvd.size());
  return true;
}

void EncodeSqBaseHeader(const SqBaseHeader& H, std::span<unsigned char, kSqBaseHeaderSize> B) {
  unsigned char* P = B.data();
  PutU16LE(P + 0, H.Len);
  PutU16LE(P + 2, H.Reserved);
  PutS32LE(P + 4, H.NumMsg);
  PutS32LE(P + 8, H.HighMsg);
  PutS32LE(P + 12, H.SkipMsg);
  PutS32LE(P + 16, H.HighWater);
  PutS32LE(P + 20, H.Uid);
  std::memcpy(P + 24, H.Base.data(), H.Base.size());
  PutS32LE(P + 104, H.BeginFrame);
  PutS32LE(P + 108, H.LastFrame);
  PutS32LE(P + 112, H.FreeFrame);
  PutS32LE(P + 116, H.LastFreeFrame);
  PutS32LE(P + 120, H.EndFrame);
  PutS32LE(P + 124, H.MaxMsg);
  PutU16LE(P + 128, H.KeepDays);
  PutU16LE(P + 130, H.SzSqhdr);
  std::memcpy(P + 132, H.Rsvd.data(), H.Rsvd.size());
}

bool DecodeSqFrameHeader(std::span<const unsigned char> B, SqFrameHeader& F) {
  if (B.size() < kSqFrameHeaderSize) return false;
  const unsigned char* P = B.data();
  F.Id = GetU32LE(P + 0);
  F.NextFrame = GetS32LE(P + 4);
  F.PrevFrame = GetS32LE(P + 8);
  F.FrameLength = GetS32LE(P + 12);
  F.MsgLength = GetS32LE(P + 16);
  F.CLen = GetS32LE(P + 20);
  F.FrameType = GetU16LE(P + 24);
  F.Rsvd = GetU16LE(P + 26);
  return true;
}

void EncodeSqFrameHeader(const SqFrameHeader& F, std::span<unsigned char, kSqFrameHeaderSize> B) {
  unsigned char* P = B.data();
  PutU32LE(P + 0, F.Id);
  PutS32LE(P + 4, F.NextFrame);
  PutS32LE(P + 8, F.PrevFrame);
  PutS32LE(P + 12, F.FrameLength);
  PutS32LE(P + 16, F.MsgLength);
  PutS32LE(P + 20, F.CLen);
  PutU16LE(P + 24, F.FrameType);
  PutU16LE(P + 26, F.Rsvd);
}

bool DecodeSqMsgHeader(std::span<const unsigned char> B, SqMsgHeader& M) {
  if (B.size() < kSqMsgHeaderSize) return false;
  const unsigned char* P = B.data();
  M.Attr = GetU32LE(P + 0);
  std::memcpy(M.From.data(), P + 4, M.From.size());
  std::memcpy(M.To.data(), P + 40, M.To.size());
  std::memcpy(M.Subj.data(), P + 76, M.Subj.size());
  GetAddr(P + 148, M.Orig);
  GetAddr(P + 156, M.Dest);
  M.DateWritten = GetU32LE(P + 164);
  M.DateArrived = GetU32LE(P + 168);
  M.UtcOfs = GetS16LE(P + 172);
  M.ReplyTo = GetS32LE(P + 174);
  for (size_t I = 0; I < M.Replies.size(); ++I) M.Replies[I] = GetS32LE(P + 178 + 4 * I);
  M.UMsgId = GetS32LE(P + 214);
  std::memcpy(M.FtscDate.data(), P + 218, M.FtscDate.size());
  return true;
}

void EncodeSqMsgHeader(const SqMsgHeader& M, std::span<unsigned char, kSqMsgHeaderSize> B) {
  unsigned char* P = B.data();
  PutU32LE(P + 0, M.Attr);
  std::memcpy(P + 4, M.From.data(), M.From.size());
  std::memcpy(P + 40, M.To.data(), M.To.size());
  std::memcpy(P + 76, M.Subj.data(), M.Subj.size());
  PutAddr(P + 148, M.Orig);
  PutAddr(P + 156, M.Dest);
  PutU32LE(P + 164, M.DateWritten);
  PutU32LE(P + 168, M.DateArrived);
  PutS16LE(P + 172, M.UtcOfs);
  PutS32LE(P + 174, M.ReplyTo);
  for (size_t I = 0; I < M.Replies.size(); ++I) PutS32LE(P + 178 + 4 * I, M.Replies[I]);
  PutS32LE(P + 214, M.UMsgId);
  std::memcpy(P + 218, M.FtscDate.data(), M.FtscDate.size());
}

bool DecodeSqIndexRec(std::span<const unsigned char> B, SqIndexRec& R) {
  if (B.size() < kSqIndexRecSize) return false;
  R.Ofs = GetS32LE(B.data());
  R.UMsgId = GetS32LE(B.data() + 4);
  R.Hash = GetU32LE(B.data() + 8);
  return true;
}

void EncodeSqIndexRec(const SqIndexRec& R, std::span<unsigned char, kSqIndexRecSize> B) {
  PutS32LE(B.data(), R.Ofs);
  PutS32LE(B.data() + 4, R.UMsgId);
  PutU32LE(B.data() + 8, R.Hash);
}

uint32_t SquishHash(std::string_view Name) {
  uint32_t H = 0;
  for (const char C : Name) {
    H = (H << 4) + LowerChar(static_cast<unsigned char>(C));
    const uint32_t G = H & 0xF0000000u;
    if (G != 0) H |= (G >> 24) | G;
  }
  return H & 0x7FFFFFFFu;
}

namespace {

constexpr uint64_t kByteOnes = 0x0101010101010101ull;
constexpr uint64_t kByteHighs = 0x8080808080808080ull;

// The usual control information: no zero byte and no line longer than MaxLine.
// Then the lines are the bytes as they are, with a CR before every 01h but the
// first byte and one at the end; sixteen bytes are looked at in one step where
// SSE2 is at hand, else eight on a little-endian machine. False (Out then holds
// nothing of use) when a zero byte or a longer line turns up. Out must hold
// 2 * N + 16 bytes; the Readable bytes from P on may be looked at (at least N).
bool SplitPlainControlInfo(const unsigned char* P, size_t N, size_t Readable, size_t MaxLine,
                           unsigned char* Out, size_t& OutLen) {
  unsigned char* O = Out;
  OutLen = 0;
  if (N == 0) return true;
  if (P[0] == 0) return false;
  unsigned char* Line = O;
  *O++ = P[0];
  size_t I = 1;
#if defined(__SSE2__)
  // Sixteen bytes a step: a byte that is 0 or 1 is a zero byte once its low bit
  // is cleared.
  const __m128i High7 = _mm_set1_epi8(static_cast<char>(0xFE));
  while (I < N && Readable - I >= 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + I));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(O), V);
    unsigned M = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(V, High7), _mm_setzero_si128())));
    // The end of the control information inside the step stops it like a 01h.
    if (N - I < 16) M = (M | (1u << (N - I))) & ((2u << (N - I)) - 1);
    if (M == 0) {
      O += 16;
      I += 16;
      continue;
    }
    const size_t K = static_cast<size_t>(std::countr_zero(M));
    O += K;
    I += K;
    if (I == N) break;
    if (P[I] == 0 || static_cast<size_t>(O - Line) > MaxLine) return false;
    *O++ = '\r';
    Line = O;
    *O++ = 0x01;
    ++I;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    while (N - I >= 8) {
      uint64_t W;
      std::memcpy(&W, P + I, 8);
      // A byte of W that is 0 or 1 is a zero byte of X; the lowest one is found
      // exactly.
      const uint64_t X = W & ~kByteOnes;
      const uint64_t M = (X - kByteOnes) & ~X & kByteHighs;
      std::memcpy(O, &W, 8);
      if (M == 0) {
        O += 8;
        I += 8;
        continue;
      }
      const size_t K = static_cast<size_t>(std::countr_zero(M)) >> 3;
      O += K;
      I += K;
      if (P[I] == 0 || static_cast<size_t>(O - Line) > MaxLine) return false;
      *O++ = '\r';
      Line = O;
      *O++ = 0x01;
      ++I;
    }
  }
  for (; I < N; ++I) {
    const unsigned char C = P[I];
    if (C == 0) return false;
    if (C == 0x01) {
      if (static_cast<size_t>(O - Line) > MaxLine) return false;
      *O++ = '\r';
      Line = O;
    }
    *O++ = C;
  }
  if (static_cast<size_t>(O - Line) > MaxLine) return false;
  *O++ = '\r';
  OutLen = static_cast<size_t>(O - Out);
  return true;
}

}  // namespace

size_t SplitControlInfoInto(std::span<const unsigned char> Ctrl, unsigned char* Out, size_t Readable) {
  // Each line runs from a ^A (or the first byte) to the next ^A; its zero bytes
  // are left out and it is cut at MaxLine bytes; a line with nothing left is
  // dropped. A line of N bytes stores at most N + 1 <= 2 * N.
  const size_t MaxLine = KludgeBufSize - 1;
  const unsigned char* P = Ctrl.data();
  size_t N = Ctrl.size();
  // Zero bytes at the end (the usual terminator) add nothing.
  while (N > 0 && P[N - 1] == 0) --N;
  size_t Plain = 0;
  if (SplitPlainControlInfo(P, N, std::max(Readable, Ctrl.size()), MaxLine, Out, Plain)) return Plain;
  unsigned char* O = Out;
  size_t I = 0;
  while (I < N) {
    const void* Next = N - I > 1 ? std::memchr(P + I + 1, 0x01, N - I - 1) : nullptr;
    const size_t J = Next ? static_cast<size_t>(static_cast<const unsigned char*>(Next) - P) : N;
    size_t Len = 0;
    for (size_t K = I; K < J && Len < MaxLine;) {
      const void* Zero = std::memchr(P + K, 0, J - K);
      const size_t E = Zero ? static_cast<size_t>(static_cast<const unsigned char*>(Zero) - P) : J;
      const size_t Take = std::min(E - K, MaxLine - Len);
      std::memcpy(O, P + K, Take);
      O += Take;
      Len += Take;
      K = Zero ? E + 1 : J;
    }
    if (Len > 0) *O++ = '\r';
    I = J;
  }
  return static_cast<size_t>(O - Out);
}

std::string SplitControlInfo(std::span<const unsigned char> Ctrl) {
  std::string Out(2 * Ctrl.size() + 16, '\0');
  Out.resize(SplitControlInfoInto(Ctrl, reinterpret_cast<unsigned char*>(Out.data())));
  return Out;
}

uint32_t SqAttrBit(uint32_t Code) { return StoredBit(Code); }

std::string SqBaseName(const std::string& P) {
  if (!P.empty() && P.back() == '.') return P;
  return P + ".";
}
