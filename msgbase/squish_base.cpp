#include "msgbase/squish_base.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <typeinfo>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/bytes.h"
#include "support/helpers.h"
#include "support/text.h"

namespace {

// Others may read the base's files while we hold them, not write them.
constexpr int32_t kShare = stShareDenyWrite << 8;
// Status of a file stream whose open was refused for lack of permission.
constexpr int32_t kStatusAccessDenied = 5;
// Index read-ahead: a whole number of records that fits one stream read.
constexpr int32_t kIndexChunk = static_cast<int32_t>((65535 / kSqIndexRecSize) * kSqIndexRecSize);
// A long text is moved from the file into memory in pieces of this size.
constexpr int64_t kPiece = 65536;
// Bytes past a loaded text asked into the cache ahead of the next message.
constexpr int64_t kLookAhead = 2048;
constexpr int32_t kFrameAndHeader = static_cast<int32_t>(kSqFrameHeaderSize + kSqMsgHeaderSize);

std::string WithDot(const std::string& P) {
  if (!P.empty() && P.back() == '.') return P;
  return P + ".";
}

// Positions S at Pos (its error status cleared first) and reads Count bytes in
// pieces of at most 65535 bytes. False when the stream reported an error; the
// error status is cleared again before returning.
bool ReadAt(BaseStream& S, int64_t Pos, unsigned char* Buf, size_t Count) {
  S.Reset();
  if (Pos < 0 || Pos > std::numeric_limits<int32_t>::max()) return false;
  S.Seek(static_cast<int32_t>(Pos));
  while (S.Status == 0 && Count > 0) {
    const uint16_t N = static_cast<uint16_t>(std::min<size_t>(Count, 65535));
    S.Read(Buf, N);
    Buf += N;
    Count -= N;
  }
  const bool Ok = S.Status == 0;
  S.Reset();
  return Ok;
}

bool WriteAt(BaseStream& S, int64_t Pos, const unsigned char* Buf, size_t Count) {
  S.Reset();
  if (Pos < 0 || Pos > std::numeric_limits<int32_t>::max()) return false;
  S.Seek(static_cast<int32_t>(Pos));
  while (S.Status == 0 && Count > 0) {
    const uint16_t N = static_cast<uint16_t>(std::min<size_t>(Count, 65535));
    S.Write(Buf, N);
    Buf += N;
    Count -= N;
  }
  const bool Ok = S.Status == 0;
  S.Reset();
  return Ok;
}

int64_t SizeOf(BaseStream& S) {
  S.Reset();
  const int32_t N = S.GetSize();
  S.Reset();
  return N;
}

void WriteAll(BaseStream& S, const unsigned char* P, size_t Count) {
  while (Count > 0) {
    const uint16_t N = static_cast<uint16_t>(std::min<size_t>(Count, 65535));
    S.Write(P, N);
    P += N;
    Count -= N;
  }
}

// Opens an existing base file for reading and writing, others may read; when that
// is refused for lack of permission, for reading only with the same sharing.
std::unique_ptr<BaseStream> OpenBaseFile(const std::string& Name, bool& ReadOnly) {
  auto S = NewFileStream(Name, stOpenReadWrite | kShare);
  if (S && S->Status == 0) return S;
  if (S && S->Status == kStatusAccessDenied) {
    auto R = NewFileStream(Name, stOpenRead | kShare);
    if (R && R->Status == 0) {
      ReadOnly = true;
      return R;
    }
  }
  return nullptr;
}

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

template <size_t N>
void PutField(std::array<unsigned char, N>& Field, const std::string& S, size_t MaxLen) {
  Field.fill(0);
  const size_t L = std::min({S.size(), MaxLen, N - 1});
  std::memcpy(Field.data(), S.data(), L);
}

// A stored stamp (date word low, time word high) into the date record; Sec100
// is left as it was.
void StampToDate(uint32_t Raw, DateTimeRec& D) {
  const MsgStamp M = MsgStamp::FromPacked(Raw);
  DosStamp S;
  S.Time = M.Time;
  S.Date = M.Date;
  const uint16_t Keep = D.Sec100;
  UnpackDosStamp(S, D);
  D.Sec100 = Keep;
}

uint32_t DateToStamp(const DateTimeRec& D) {
  DosStamp S;
  PackDosStamp(D, S);
  MsgStamp M;
  M.Date = S.Date;
  M.Time = S.Time;
  return M.Packed();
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

// ---- The base ---------------------------------------------------------------

SquishBase::SquishBase() {
  SetPath("");
  SetMsgNum(0);
}

SquishBase::~SquishBase() {
  CloseMsg();
  CloseBase();
}

void SquishBase::ReleaseStreams() {
  SqdSize = -1;
  SqdWindow.Drop();
  SqdStream.reset();
  SqiStream.reset();
  DropIndexCache();
  ReadOnly = false;
  HeaderComplete = false;
  HeaderDirty = false;
}

bool SquishBase::OpenBase(const std::string& BasePath) {
  if (IsOpen()) CloseBase();
  const std::string P = WithDot(BasePath);
  SetPath(P);
  if (!FileExists(P + "SQD")) {
    SetError(kSqErrNoSqd);
    return false;
  }
  if (!FileExists(P + "SQI")) {
    SetError(kSqErrNoSqi);
    return false;
  }
  bool RO = false;
  SqdStream = OpenBaseFile(P + "SQD", RO);
  if (!SqdStream) {
    SetError(kSqErrOpenSqd);
  } else {
    SqiStream = OpenBaseFile(P + "SQI", RO);
    if (!SqiStream) SetError(kSqErrOpenSqi);
  }
  if (!SqdStream || !SqiStream) {
    ReleaseStreams();
    SetPath("");
    return false;
  }
  ReadOnly = RO;
  // A data file shorter than the header gives an all-zero header, and the header
  // is then never written.
  std::array<unsigned char, kSqBaseHeaderSize> Raw{};
  HeaderComplete = SizeOf(*SqdStream) >= static_cast<int64_t>(kSqBaseHeaderSize) &&
                   ReadAt(*SqdStream, 0, Raw.data(), Raw.size());
  if (!HeaderComplete) Raw.fill(0);
  DecodeSqBaseHeader(Raw, BaseHeader);
  HeaderDirty = false;
  IndexPos = 0;
  SetMsgNum(0);
  SetOpen(true);
  return true;
}

bool SquishBase::CreateBase(const std::string& BasePath) {
  if (IsOpen()) CloseBase();
  SetOpen(false);
  const std::string P = WithDot(BasePath);
  SetPath(P);
  const std::string Dir = ExtractDir(BasePath);
  if (!Dir.empty()) ForceDirs(Dir);
  SqdStream = NewFileStream(P + "SQD", stOpenCreate | kShare);
  if (!SqdStream || SqdStream->Status != 0) {
    SetError(kSqErrCreateSqd);
    ReleaseStreams();
    SetPath("");
    return false;
  }
  SqiStream = NewFileStream(P + "SQI", stOpenCreate | kShare);
  if (!SqiStream || SqiStream->Status != 0) {
    SetError(kSqErrCreateSqi);
    ReleaseStreams();
    SetPath("");
    return false;
  }
  BaseHeader = SqBaseHeader{};
  BaseHeader.Len = kSqBaseHeaderSize;
  BaseHeader.Uid = 1;
  std::string Name = P.substr(0, P.size() - 1);
  PutField(BaseHeader.Base, Name, 79);
  BaseHeader.EndFrame = kSqBaseHeaderSize;
  BaseHeader.MaxMsg = 65535;
  BaseHeader.KeepDays = 32767;
  BaseHeader.SzSqhdr = kSqMsgHeaderSize;
  ReadOnly = false;
  HeaderComplete = true;
  DropIndexCache();
  SetOpen(true);
  if (!WriteBaseHeader()) {
    SetOpen(false);
    SetError(kSqErrCreateSqd);
    ReleaseStreams();
    SetPath("");
    return false;
  }
  IndexPos = 0;
  SetMsgNum(0);
  return true;
}

bool SquishBase::BaseExists(const std::string& BasePath) {
  const std::string P = WithDot(BasePath);
  return FileExists(P + "SQD") && FileExists(P + "SQI");
}

void SquishBase::CloseBase() {
  if (!IsOpen()) return;
  // The header goes back only when a writing operation of ours changed it and it
  // could not be written at once; a reading run never writes the data file.
  if (HeaderDirty) WriteBaseHeader();
  SetOpen(false);
  ReleaseStreams();
  NewMsg = false;
  // A message loaded from this base is never written into another one.
  MsgLoaded = false;
  FrameOfs = 0;
}

// ---- The index ----------------------------------------------------------------

void SquishBase::DropIndexCache() {
  IdxBuf.clear();
  IdxStart = 0;
}

SquishBase::IndexRead SquishBase::ReadIndexRec(int32_t Pos, SqIndexRec& Rec) {
  if (!SqiStream || Pos < 0) return IndexRead::Beyond;
  const int64_t Rel = static_cast<int64_t>(Pos) - IdxStart;
  if (Rel >= 0 && Rel + static_cast<int64_t>(kSqIndexRecSize) <= static_cast<int64_t>(IdxBuf.size())) {
    DecodeSqIndexRec(std::span(IdxBuf).subspan(static_cast<size_t>(Rel), kSqIndexRecSize), Rec);
    return IndexRead::Ok;
  }
  const int64_t Size = SizeOf(*SqiStream);
  if (Pos >= Size) return IndexRead::Beyond;
  if (Pos + static_cast<int64_t>(kSqIndexRecSize) > Size) {
    Rec = SqIndexRec{};
    return IndexRead::Partial;
  }
  // Read ahead from Pos; when walking backwards (Pos just before the window), read
  // the window that ends with Pos's record instead.
  int64_t Start = Pos;
  if (!IdxBuf.empty() && Pos < IdxStart) {
    const int64_t Back = std::min<int64_t>(Pos / kSqIndexRecSize, kIndexChunk / kSqIndexRecSize - 1);
    Start = Pos - Back * static_cast<int64_t>(kSqIndexRecSize);
  }
  const int64_t Count = std::min<int64_t>(kIndexChunk, Size - Start);
  IdxBuf.assign(static_cast<size_t>(Count), 0);
  IdxStart = static_cast<int32_t>(Start);
  if (!ReadAt(*SqiStream, Start, IdxBuf.data(), IdxBuf.size())) {
    DropIndexCache();
    Rec = SqIndexRec{};
    return IndexRead::Partial;
  }
  DecodeSqIndexRec(std::span(IdxBuf).subspan(static_cast<size_t>(Pos - Start), kSqIndexRecSize), Rec);
  return IndexRead::Ok;
}

bool SquishBase::SearchIndex(int32_t Num, bool AtLeast, SqIndexRec& Rec, int32_t& Pos) {
  for (int64_t P = 0; P <= std::numeric_limits<int32_t>::max(); P += kSqIndexRecSize) {
    if (ReadIndexRec(static_cast<int32_t>(P), Rec) != IndexRead::Ok) return false;
    if (Rec.UMsgId == Num || (AtLeast && Rec.UMsgId > Num)) {
      Pos = static_cast<int32_t>(P);
      return true;
    }
  }
  return false;
}

bool SquishBase::MsgExists(int32_t Num) {
  SqIndexRec Rec;
  int32_t Pos = 0;
  return SearchIndex(Num, false, Rec, Pos);
}

void SquishBase::SeekFirst(int32_t Num) {
  SqIndexRec Rec;
  int32_t Pos = 0;
  if (SearchIndex(Num, true, Rec, Pos)) {
    IndexRec = Rec;
    IndexPos = Pos;
    SetMsgNum(Rec.UMsgId);
  } else {
    SetMsgNum(0);
    IndexPos = 0;
  }
}

void SquishBase::SeekNext() {
  if (IndexPos > std::numeric_limits<int32_t>::max() - static_cast<int32_t>(kSqIndexRecSize)) {
    SetMsgNum(0);
    IndexPos = 0;
    return;
  }
  IndexPos += kSqIndexRecSize;
  // Most often the next record is in the index read-ahead.
  const int64_t Rel = static_cast<int64_t>(IndexPos) - IdxStart;
  if (Rel >= 0 && Rel + static_cast<int64_t>(kSqIndexRecSize) <= static_cast<int64_t>(IdxBuf.size())) {
    const unsigned char* P = IdxBuf.data() + Rel;
    IndexRec.Ofs = GetS32LE(P);
    IndexRec.UMsgId = GetS32LE(P + 4);
    IndexRec.Hash = GetU32LE(P + 8);
    SetMsgNum(IndexRec.UMsgId);
    return;
  }
  switch (ReadIndexRec(IndexPos, IndexRec)) {
    case IndexRead::Ok:
      SetMsgNum(IndexRec.UMsgId);
      break;
    case IndexRead::Partial:
      SetMsgNum(0);
      break;
    case IndexRead::Beyond:
      SetMsgNum(0);
      IndexPos = 0;
      break;
  }
}

void SquishBase::SeekPrior() {
  IndexPos -= kSqIndexRecSize;
  if (IndexPos < 0) {
    SetMsgNum(0);
    IndexPos = 0;
    return;
  }
  switch (ReadIndexRec(IndexPos, IndexRec)) {
    case IndexRead::Ok:
      SetMsgNum(IndexRec.UMsgId);
      break;
    case IndexRead::Partial:
      SetMsgNum(0);
      break;
    case IndexRead::Beyond:
      SetMsgNum(0);
      IndexPos = 0;
      break;
  }
}

bool SquishBase::SeekFound() { return GetMsgNum() != 0; }

int32_t SquishBase::GetMsgLoc() { return IndexPos; }

void SquishBase::SetMsgLoc(int32_t Loc) {
  IndexPos = Loc;
  if (ReadIndexRec(Loc, IndexRec) == IndexRead::Ok) {
    SetMsgNum(IndexRec.UMsgId);
  } else {
    SetMsgNum(0);
    IndexPos = 0;
  }
}

// ---- Loading a message -----------------------------------------------------------

// The data file's size, asked of the file again only when Need lies beyond what
// was known (the file may have grown) and after every write of ours.
int64_t SquishBase::DataSize(int64_t Need) {
  if (SqdSize < 0 || SqdSize < Need) SqdSize = SizeOf(*SqdStream);
  return SqdSize;
}

bool SquishBase::OpenMsg() { return LoadMsg(true); }

bool SquishBase::OpenMsgHeader() { return LoadMsg(false); }

bool SquishBase::LoadMsg(bool WithText) {
  CloseMsg();
  if (!SqdStream) return false;
  const int32_t Ofs = IndexRec.Ofs;
  if (Ofs == 0) return false;
  int64_t Size = DataSize(static_cast<int64_t>(Ofs) + kFrameAndHeader);
  if (Ofs < 0 || Size < 0 || Ofs > Size - static_cast<int64_t>(kSqFrameHeaderSize)) {
    SetError(kSqErrFrameIo);
    return false;
  }
  // Frame header and message header in one read, as far as the file holds them;
  // a message header cut by the end of the file reads as zero bytes there. The
  // data file is read through a window, so that a walk in file order costs a
  // read per many messages; a whole header is decoded where it lies in the window.
  const size_t HeadLen = static_cast<size_t>(std::min<int64_t>(kFrameAndHeader, Size - Ofs));
  const unsigned char* Head = SqdWindow.Fetch(*SqdStream, Ofs, HeadLen, Size);
  if (Head == nullptr) {
    SetError(kSqErrFrameIo);
    return false;
  }
  std::array<unsigned char, kFrameAndHeader> Cut;
  if (HeadLen < Cut.size()) {
    std::memcpy(Cut.data(), Head, HeadLen);
    std::memset(Cut.data() + HeadLen, 0, Cut.size() - HeadLen);
    Head = Cut.data();
  }
  SqFrameHeader& F = Frame;
  DecodeSqFrameHeader(std::span(Head, kSqFrameHeaderSize), F);
  FrameOfs = Ofs;
  if (F.Id != kSqFrameSignature || F.FrameType != kSqFrameMessage) {
    SetError(kSqErrBadFrame);
    return false;
  }
  DecodeSqMsgHeader(std::span(Head + kSqFrameHeaderSize, kSqMsgHeaderSize), MsgHeader);
  MsgLoaded = true;
  MsgUid = IndexRec.UMsgId;
  if (F.CLen < 0 || static_cast<int64_t>(F.CLen) + 1 > kSqMaxControlBuffer) {
    SetError(kSqErrBadFrame);
    return false;
  }
  StartText();
  BaseStream& T = *TextStream;
  MemoryStream* Mem = typeid(T) == typeid(MemoryStream) ? static_cast<MemoryStream*>(&T) : nullptr;

  // Control information and text follow the message header, as far as the file
  // holds them; control bytes past the end of the file would be zero bytes, which
  // add nothing. The text is the message length less header and control length; a
  // final zero byte is dropped. The control information and the start of the text
  // come in one piece; a longer text follows in pieces, so that memory stays at the
  // size of the text.
  const int64_t CtrlStart = static_cast<int64_t>(Ofs) + kFrameAndHeader;
  const int64_t TextLen =
      WithText ? std::max<int64_t>(static_cast<int64_t>(F.MsgLength) - kSqMsgHeaderSize - F.CLen, 0) : 0;
  Size = DataSize(CtrlStart + F.CLen + TextLen);
  int64_t Left = std::clamp<int64_t>(Size - CtrlStart, 0, static_cast<int64_t>(F.CLen) + TextLen);
  int64_t Pos = CtrlStart;
  const size_t PieceLen = static_cast<size_t>(std::min<int64_t>(Left, F.CLen + kPiece));
  bool First = true;
  while (Left > 0 && PieceLen > 0) {
    const size_t N = static_cast<size_t>(std::min<int64_t>(Left, static_cast<int64_t>(PieceLen)));
    // With the last piece of a text, the bytes that follow it (most often the
    // next message of a walk) are fetched too and asked into the cache, so that
    // they arrive while this message is worked on. Should they fail to read,
    // the text is fetched alone, as without them.
    size_t Ahead =
        WithText && N == static_cast<size_t>(Left)
            ? static_cast<size_t>(std::clamp<int64_t>(Size - Pos - static_cast<int64_t>(N), 0, kLookAhead))
            : 0;
    const unsigned char* Piece = SqdWindow.Fetch(*SqdStream, Pos, N + Ahead, Size);
    if (Piece == nullptr && Ahead > 0) {
      Ahead = 0;
      Piece = SqdWindow.Fetch(*SqdStream, Pos, N, Size);
    }
    if (Piece == nullptr) break;
    if (Ahead == static_cast<size_t>(kLookAhead)) {
      PrefetchBytes<static_cast<size_t>(kLookAhead)>(Piece + N);
    }
    Left -= static_cast<int64_t>(N);
    Pos += static_cast<int64_t>(N);
    size_t From = 0;
    size_t To = N;
    if (First) {
      First = false;
      From = std::min<size_t>(N, static_cast<size_t>(F.CLen));
      if (Left == 0 && To > From && Piece[To - 1] == 0) --To;
      // Most often the kludge lines and the text go straight into the first
      // block of the kept stream.
      const size_t Room = 2 * From + 16 + (To - From);
      unsigned char* R = Mem != nullptr && Room <= static_cast<size_t>(std::numeric_limits<int32_t>::max())
                             ? Mem->Room(static_cast<int32_t>(Room))
                             : nullptr;
      if (R != nullptr) {
        const size_t L = SplitControlInfoInto(std::span(Piece, From), R, N);
        std::memcpy(R + L, Piece + From, To - From);
        Mem->Wrote(static_cast<int32_t>(L + (To - From)));
        continue;
      }
      if (CtrlLines.size() < 2 * From + 16) CtrlLines.resize(2 * From + 16);
      const size_t L = SplitControlInfoInto(std::span(Piece, From), CtrlLines.data(), N);
      WriteAll(T, CtrlLines.data(), L);
    } else if (Left == 0 && To > From && Piece[To - 1] == 0) {
      --To;
    }
    WriteAll(T, Piece + From, To - From);
  }
  T.Seek(0);
  NewMsg = false;
  return true;
}

bool SquishBase::CloseMsg() {
  return ReleaseText();
}

int32_t SquishBase::GetHighMsgNum() {
  return static_cast<int32_t>(static_cast<uint32_t>(BaseHeader.Uid) - 1u);
}

int32_t SquishBase::GetMsgCount() { return BaseHeader.NumMsg; }

std::string SquishBase::GetFrom() { return FixedText(MsgHeader.From.data(), MsgHeader.From.size()); }
std::string SquishBase::GetTo() { return FixedText(MsgHeader.To.data(), MsgHeader.To.size()); }
std::string SquishBase::GetSubj() { return FixedText(MsgHeader.Subj.data(), MsgHeader.Subj.size()); }

void SquishBase::GetNames(std::string& From, std::string& To, std::string& Subj) {
  AssignFixedText(From, MsgHeader.From.data(), MsgHeader.From.size());
  AssignFixedText(To, MsgHeader.To.data(), MsgHeader.To.size());
  AssignFixedText(Subj, MsgHeader.Subj.data(), MsgHeader.Subj.size());
}

// A reader over views of the two files, marked read-only so that no writing
// operation even begins; the base header as this base read it at open.
std::unique_ptr<MsgBase> SquishBase::NewReader() {
  if (!IsOpen()) return nullptr;
  auto* const sqd = dynamic_cast<FileStream*>(SqdStream.get());
  auto* const sqi = dynamic_cast<FileStream*>(SqiStream.get());
  if (sqd == nullptr || sqi == nullptr) return nullptr;
  auto r = std::make_unique<SquishBase>();
  r->SetPath(GetPath());
  r->SqdStream = std::make_unique<FileView>(*sqd);
  r->SqiStream = std::make_unique<FileView>(*sqi);
  r->SqdWindow.Cap(kReaderWindow);
  r->ReadOnly = true;
  r->HeaderComplete = HeaderComplete;
  r->BaseHeader = BaseHeader;
  r->IndexPos = 0;
  r->SetMsgNum(0);
  r->SetOpen(true);
  return r;
}

void SquishBase::GetOrigAddr(FidoAddr& Addr) {
  ClearAddr(Addr);
  if (TextStream) ScanOrigAddr(Addr);
}

void SquishBase::GetDestAddr(FidoAddr& Addr) {
  ClearAddr(Addr);
  if (TextStream) ScanDestAddr(Addr);
}

void SquishBase::GetOrigDestAddr(FidoAddr& Orig, FidoAddr& Dest) {
  ClearAddr(Orig);
  ClearAddr(Dest);
  if (TextStream) ScanOrigDestAddr(Orig, Dest);
}

void SquishBase::SetFrom(const std::string& S) { PutField(MsgHeader.From, S, 35); }
void SquishBase::SetTo(const std::string& S) { PutField(MsgHeader.To, S, 35); }
void SquishBase::SetSubj(const std::string& S) { PutField(MsgHeader.Subj, S, 71); }

bool SquishBase::IsAttr(uint32_t Attr) {
  const uint32_t Bit = StoredBit(Attr);
  return Bit != 0 && (MsgHeader.Attr & Bit) != 0;
}

void SquishBase::SetAttr(uint32_t Attr, bool On) {
  const uint32_t Bit = StoredBit(Attr);
  if (Bit == 0) return;
  if (On)
    MsgHeader.Attr |= Bit;
  else
    MsgHeader.Attr &= ~Bit;
}

void SquishBase::GetDateWritten(DateTimeRec& D) { StampToDate(MsgHeader.DateWritten, D); }
void SquishBase::GetDateArrived(DateTimeRec& D) { StampToDate(MsgHeader.DateArrived, D); }
void SquishBase::SetDateWritten(const DateTimeRec& D) { MsgHeader.DateWritten = DateToStamp(D); }
void SquishBase::SetDateArrived(const DateTimeRec& D) { MsgHeader.DateArrived = DateToStamp(D); }

// ---- Last-read file --------------------------------------------------------------

int32_t SquishBase::GetLastRead(int32_t User) {
  if (User < 0 || GetPath().empty()) return 0;
  auto S = NewFileStream(GetPath() + "SQL", stOpenRead | kShare);
  if (!S || S->Status != 0) return 0;
  const int64_t At = 4 * static_cast<int64_t>(User);
  if (SizeOf(*S) < At + 4) return 0;
  unsigned char B[4] = {};
  if (!ReadAt(*S, At, B, 4)) return 0;
  return GetS32LE(B);
}

void SquishBase::SetLastRead(int32_t User, int32_t Num) {
  if (User < 0 || GetPath().empty()) return;
  const std::string Name = GetPath() + "SQL";
  auto S = NewFileStream(Name, stOpenWrite | kShare);
  // Created only when missing: an existing file that cannot be opened is never
  // emptied.
  if ((!S || S->Status != 0) && !FileExists(Name)) S = NewFileStream(Name, stOpenCreate | kShare);
  if (!S || S->Status != 0) return;
  const int64_t At = 4 * static_cast<int64_t>(User);
  if (At > std::numeric_limits<int32_t>::max() - 4) return;
  const int64_t Size = SizeOf(*S);
  if (Size >= 0 && Size < At) {
    std::vector<unsigned char> Gap(static_cast<size_t>(At - Size), 0);
    if (!WriteAt(*S, Size, Gap.data(), Gap.size())) return;
  }
  unsigned char B[4];
  PutS32LE(B, Num);
  WriteAt(*S, At, B, 4);
}

// ---- Writing side ----------------------------------------------------------------

bool SquishBase::CanWrite() {
  return IsOpen() && !ReadOnly && HeaderComplete && SqdStream && SqiStream;
}

bool SquishBase::WriteBaseHeader() {
  if (!CanWrite()) return false;
  std::array<unsigned char, kSqBaseHeaderSize> Raw{};
  EncodeSqBaseHeader(BaseHeader, Raw);
  SqdSize = -1;
  SqdWindow.Drop();
  if (!WriteAt(*SqdStream, 0, Raw.data(), Raw.size())) return false;
  HeaderDirty = false;
  return true;
}

int32_t SquishBase::MaxChainSteps() {
  const int64_t Size = SizeOf(*SqdStream);
  return static_cast<int32_t>(std::max<int64_t>(Size, 0) / kSqFrameHeaderSize + 1);
}

// A frame header of this base: after the base header, inside the file, with the
// frame signature.
bool SquishBase::ReadFrameAt(int32_t Ofs, SqFrameHeader& F) {
  const int64_t Size = SizeOf(*SqdStream);
  if (Ofs < static_cast<int32_t>(kSqBaseHeaderSize) ||
      Ofs > Size - static_cast<int64_t>(kSqFrameHeaderSize))
    return false;
  std::array<unsigned char, kSqFrameHeaderSize> Raw{};
  if (!ReadAt(*SqdStream, Ofs, Raw.data(), Raw.size())) return false;
  DecodeSqFrameHeader(Raw, F);
  return F.Id == kSqFrameSignature;
}

bool SquishBase::WriteFrameAt(int32_t Ofs, const SqFrameHeader& F) {
  std::array<unsigned char, kSqFrameHeaderSize> Raw{};
  EncodeSqFrameHeader(F, Raw);
  SqdSize = -1;
  SqdWindow.Drop();
  if (WriteAt(*SqdStream, Ofs, Raw.data(), Raw.size())) return true;
  SetError(kSqErrFrameIo);
  return false;
}

// Takes the frame at Ofs out of the message chain, joining its neighbours.
bool SquishBase::UnlinkMsgFrame(int32_t Ofs, const SqFrameHeader& F) {
  bool Ok = true;
  SqFrameHeader N;
  if (F.PrevFrame != 0 && ReadFrameAt(F.PrevFrame, N)) {
    N.NextFrame = F.NextFrame;
    Ok = WriteFrameAt(F.PrevFrame, N) && Ok;
  }
  if (F.NextFrame != 0 && ReadFrameAt(F.NextFrame, N)) {
    N.PrevFrame = F.PrevFrame;
    Ok = WriteFrameAt(F.NextFrame, N) && Ok;
  }
  if (BaseHeader.BeginFrame == Ofs) BaseHeader.BeginFrame = F.NextFrame;
  if (BaseHeader.LastFrame == Ofs) BaseHeader.LastFrame = F.PrevFrame;
  HeaderDirty = true;
  return Ok;
}

// Marks the frame at Ofs free and puts it at the end of the free chain.
bool SquishBase::AppendFreeFrame(int32_t Ofs, SqFrameHeader F) {
  bool Ok = true;
  F.Id = kSqFrameSignature;
  F.FrameType = kSqFrameFree;
  F.NextFrame = 0;
  F.PrevFrame = 0;
  SqFrameHeader L;
  if (BaseHeader.LastFreeFrame != 0 && BaseHeader.LastFreeFrame != Ofs &&
      ReadFrameAt(BaseHeader.LastFreeFrame, L)) {
    L.NextFrame = Ofs;
    Ok = WriteFrameAt(BaseHeader.LastFreeFrame, L);
    F.PrevFrame = BaseHeader.LastFreeFrame;
  } else {
    BaseHeader.FreeFrame = Ofs;
  }
  BaseHeader.LastFreeFrame = Ofs;
  HeaderDirty = true;
  return WriteFrameAt(Ofs, F) && Ok;
}

// First fit: the first free frame, from the start of the free chain, whose length
// is at least Need; it is taken out of the free chain and keeps its whole length.
// The walk is bounded, so a chain that runs in a circle ends.
bool SquishBase::TakeFreeFrame(int32_t Need, int32_t& Ofs, SqFrameHeader& F) {
  int32_t Cur = BaseHeader.FreeFrame;
  for (int32_t Steps = MaxChainSteps(); Cur != 0 && Steps > 0; --Steps) {
    if (!ReadFrameAt(Cur, F) || F.FrameType != kSqFrameFree) return false;
    if (F.FrameLength >= Need) {
      SqFrameHeader N;
      if (F.PrevFrame != 0 && ReadFrameAt(F.PrevFrame, N)) {
        N.NextFrame = F.NextFrame;
        WriteFrameAt(F.PrevFrame, N);
      }
      if (F.NextFrame != 0 && ReadFrameAt(F.NextFrame, N)) {
        N.PrevFrame = F.PrevFrame;
        WriteFrameAt(F.NextFrame, N);
      }
      if (BaseHeader.FreeFrame == Cur) BaseHeader.FreeFrame = F.NextFrame;
      if (BaseHeader.LastFreeFrame == Cur) BaseHeader.LastFreeFrame = F.PrevFrame;
      HeaderDirty = true;
      Ofs = Cur;
      return true;
    }
    Cur = F.NextFrame;
  }
  return false;
}

bool SquishBase::StartNewMsg() {
  if (!CanWrite()) return false;
  MsgHeader = SqMsgHeader{};
  Frame = SqFrameHeader{};
  IndexRec = SqIndexRec{};
  // The identifier is handed out, and the header's counts changed, only when
  // WriteMsg stores the message.
  const int32_t Id = std::max<int32_t>(BaseHeader.Uid, 1);
  SetMsgNum(Id);
  MsgHeader.UMsgId = Id;
  MsgUid = Id;
  Frame.Id = kSqFrameSignature;
  FrameOfs = 0;
  MsgHeader.Attr = 0x20000;
  IndexRec.UMsgId = Id;
  IndexPos = static_cast<int32_t>(SizeOf(*SqiStream));
  SetTextStream(NewMemoryStream(65536));
  SetDatesNow();
  NewMsg = true;
  MsgLoaded = true;
  return true;
}

bool SquishBase::WriteMsg() {
  if (!CanWrite() || !MsgLoaded || !TextStream) return false;
  if (!NewMsg && FrameOfs == 0) return false;
  // The loaded message's own index record, which need not be the current one:
  // moving on does not release a loaded message.
  int32_t RecPos = IndexPos;
  if (!NewMsg && !FindMsgRecord(RecPos)) return false;

  // The text: its leading 01h lines (without their ends) become the control
  // information, ended by a zero byte; the rest is the stored text. Kludge lines
  // that would take the control information past what a reader accepts stay at
  // the head of the text.
  BaseStream& T = *TextStream;
  const int32_t TextSize = std::max<int32_t>(T.GetSize(), 0);
  std::vector<unsigned char> Text(static_cast<size_t>(TextSize));
  T.Seek(0);
  for (size_t Done = 0; Done < Text.size();) {
    const uint16_t N = static_cast<uint16_t>(std::min<size_t>(Text.size() - Done, 65535));
    T.Read(Text.data() + Done, N);
    Done += N;
  }
  std::vector<unsigned char> Ctrl;
  size_t Body = 0;
  while (Body < Text.size() && Text[Body] == 0x01) {
    size_t End = Body;
    while (End < Text.size() && Text[End] != '\r' && Text[End] != 0) ++End;
    if (Ctrl.size() + (End - Body) + 1 >= static_cast<size_t>(kSqMaxControlBuffer)) break;
    Ctrl.insert(Ctrl.end(), Text.begin() + static_cast<std::ptrdiff_t>(Body),
                Text.begin() + static_cast<std::ptrdiff_t>(End));
    Body = End < Text.size() ? End + 1 : End;
    if (End < Text.size() && Body < Text.size() && Text[Body] == '\n') ++Body;
  }
  Ctrl.push_back(0);
  const size_t BodyLen = Text.size() - Body;
  const int64_t MsgLen64 = static_cast<int64_t>(kSqMsgHeaderSize) + static_cast<int64_t>(Ctrl.size()) +
                           static_cast<int64_t>(BodyLen) + 1;
  if (MsgLen64 > std::numeric_limits<int32_t>::max() / 2) return false;
  const int32_t MsgLen = static_cast<int32_t>(MsgLen64);

  // The header's derived fields.
  GetOrigDestAddr(MsgHeader.Orig, MsgHeader.Dest);
  MsgHeader.UtcOfs = 0;
  DateTimeRec W;
  GetDateWritten(W);
  const std::string DateText = ZeroPad2(W.Day) + " " + MonthName(W.Month) + " " +
                               ZeroPad2(static_cast<uint16_t>(YearToTwoDigits(W.Year))) + "  " +
                               ZeroPad2(W.Hour) + ":" + ZeroPad2(W.Min) + ":" + ZeroPad2(W.Sec);
  PutField(MsgHeader.FtscDate, DateText, 19);
  if (NewMsg) MsgHeader.UMsgId = MsgUid;

  // The frame: the present one when it is long enough; otherwise the old frame is
  // freed and the message goes into the first free frame that fits, else at the
  // end of the file. Either way it takes its place in the message chain.
  int32_t Ofs = 0;
  SqFrameHeader F;
  bool Ok = true;
  SqFrameHeader Cur;
  const bool HaveOld = !NewMsg && ReadFrameAt(FrameOfs, Cur) && Cur.FrameType == kSqFrameMessage;
  if (!NewMsg && !HaveOld) {
    SetError(kSqErrFrameIo);
    return false;
  }
  if (HaveOld && Cur.FrameLength >= MsgLen) {
    Ofs = FrameOfs;
    F = Cur;
  } else {
    int32_t Prev = BaseHeader.LastFrame;
    int32_t Next = 0;
    if (HaveOld) {
      Prev = Cur.PrevFrame;
      Next = Cur.NextFrame;
      Ok = UnlinkMsgFrame(FrameOfs, Cur) && Ok;
      Ok = AppendFreeFrame(FrameOfs, Cur) && Ok;
    }
    if (!TakeFreeFrame(MsgLen, Ofs, F)) {
      const int64_t End = std::max<int64_t>(SizeOf(*SqdStream), kSqBaseHeaderSize);
      if (End + kSqFrameHeaderSize + MsgLen > std::numeric_limits<int32_t>::max()) return false;
      Ofs = static_cast<int32_t>(End);
      F = SqFrameHeader{};
      F.FrameLength = MsgLen;
      BaseHeader.EndFrame = static_cast<int32_t>(End + kSqFrameHeaderSize + MsgLen);
    }
    F.PrevFrame = Prev;
    F.NextFrame = Next;
    SqFrameHeader N;
    if (Prev != 0 && ReadFrameAt(Prev, N)) {
      N.NextFrame = Ofs;
      Ok = WriteFrameAt(Prev, N) && Ok;
    } else {
      F.PrevFrame = 0;
      BaseHeader.BeginFrame = Ofs;
    }
    if (Next != 0 && ReadFrameAt(Next, N)) {
      N.PrevFrame = Ofs;
      Ok = WriteFrameAt(Next, N) && Ok;
    } else {
      F.NextFrame = 0;
      BaseHeader.LastFrame = Ofs;
    }
    HeaderDirty = true;
  }
  F.Id = kSqFrameSignature;
  F.MsgLength = MsgLen;
  F.CLen = static_cast<int32_t>(Ctrl.size());
  F.FrameType = kSqFrameMessage;

  // Index record: appended for a new message, rewritten in place otherwise.
  // A new message becomes the current one.
  SqIndexRec Rec;
  Rec.Ofs = Ofs;
  Rec.UMsgId = MsgUid;
  Rec.Hash = SquishHash(GetTo());
  if (NewMsg) {
    RecPos = IndexPos = static_cast<int32_t>(SizeOf(*SqiStream));
    SetMsgNum(MsgUid);
  }
  if (RecPos == IndexPos) IndexRec = Rec;
  std::array<unsigned char, kSqIndexRecSize> Idx{};
  EncodeSqIndexRec(Rec, Idx);
  DropIndexCache();
  Ok = WriteAt(*SqiStream, RecPos, Idx.data(), Idx.size()) && Ok;

  // Frame header, message header, control information, text, one zero byte.
  std::vector<unsigned char> Out(kFrameAndHeader);
  EncodeSqFrameHeader(F, std::span(Out).subspan<0, kSqFrameHeaderSize>());
  EncodeSqMsgHeader(MsgHeader, std::span(Out).subspan<kSqFrameHeaderSize, kSqMsgHeaderSize>());
  Out.insert(Out.end(), Ctrl.begin(), Ctrl.end());
  Out.insert(Out.end(), Text.begin() + static_cast<std::ptrdiff_t>(Body), Text.end());
  Out.push_back(0);
  SqdSize = -1;
  SqdWindow.Drop();
  if (!WriteAt(*SqdStream, Ofs, Out.data(), Out.size())) {
    SetError(kSqErrFrameIo);
    Ok = false;
  }

  if (NewMsg) {
    BaseHeader.NumMsg += 1;
    BaseHeader.HighMsg += 1;
    BaseHeader.Uid = MsgUid + 1;
    HeaderDirty = true;
  }
  if (HeaderDirty) Ok = WriteBaseHeader() && Ok;
  Frame = F;
  FrameOfs = Ofs;
  NewMsg = false;
  return Ok;
}

// The index record of the loaded message: its identifier and frame. The current
// record is tried first; otherwise the index is searched.
bool SquishBase::FindMsgRecord(int32_t& Pos) {
  SqIndexRec Rec;
  if (ReadIndexRec(IndexPos, Rec) == IndexRead::Ok && Rec.UMsgId == MsgUid && Rec.Ofs == FrameOfs) {
    Pos = IndexPos;
    return true;
  }
  for (int64_t P = 0; P <= std::numeric_limits<int32_t>::max(); P += kSqIndexRecSize) {
    if (ReadIndexRec(static_cast<int32_t>(P), Rec) != IndexRead::Ok) return false;
    if (Rec.UMsgId == MsgUid && Rec.Ofs == FrameOfs) {
      Pos = static_cast<int32_t>(P);
      return true;
    }
  }
  return false;
}

bool SquishBase::RewriteHeader() {
  if (!CanWrite() || NewMsg || !MsgLoaded || FrameOfs == 0) return false;
  std::array<unsigned char, kSqMsgHeaderSize> Raw{};
  EncodeSqMsgHeader(MsgHeader, Raw);
  SqdSize = -1;
  SqdWindow.Drop();
  return WriteAt(*SqdStream, static_cast<int64_t>(FrameOfs) + kSqFrameHeaderSize, Raw.data(), Raw.size());
}

bool SquishBase::DeleteMsg() {
  if (!CanWrite() || GetMsgNum() == 0) return false;
  SqIndexRec Rec;
  if (ReadIndexRec(IndexPos, Rec) != IndexRead::Ok || Rec.UMsgId != GetMsgNum()) return false;
  SqFrameHeader F;
  if (!ReadFrameAt(Rec.Ofs, F) || F.FrameType != kSqFrameMessage) {
    SetError(kSqErrFrameIo);
    return false;
  }
  bool Ok = UnlinkMsgFrame(Rec.Ofs, F);

  // The records after this one move up by one record; the file loses its last.
  const int64_t Size = SizeOf(*SqiStream);
  std::vector<unsigned char> Buf;
  for (int64_t From = static_cast<int64_t>(IndexPos) + kSqIndexRecSize; From < Size;) {
    const size_t N = static_cast<size_t>(std::min<int64_t>(kIndexChunk, Size - From));
    Buf.resize(N);
    Ok = ReadAt(*SqiStream, From, Buf.data(), N) &&
         WriteAt(*SqiStream, From - kSqIndexRecSize, Buf.data(), N) && Ok;
    From += static_cast<int64_t>(N);
  }
  DropIndexCache();
  SqiStream->Reset();
  SqiStream->Seek(static_cast<int32_t>(std::max<int64_t>(Size - kSqIndexRecSize, IndexPos)));
  SqiStream->Truncate();
  Ok = SqiStream->Status == 0 && Ok;
  SqiStream->Reset();

  Ok = AppendFreeFrame(Rec.Ofs, F) && Ok;
  BaseHeader.NumMsg -= 1;
  BaseHeader.HighMsg -= 1;
  HeaderDirty = true;
  Ok = WriteBaseHeader() && Ok;
  if (FrameOfs == Rec.Ofs) {
    FrameOfs = 0;
    MsgLoaded = false;
  }
  // SeekNext reaches the message that followed.
  IndexPos -= kSqIndexRecSize;
  return Ok;
}

std::unique_ptr<MsgBase> NewSquishBase() { return std::make_unique<SquishBase>(); }
