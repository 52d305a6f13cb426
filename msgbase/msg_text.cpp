// The operations on a loaded message's text, shared by every base: delivery line
// by line, kludge lines (^A lines, byte 01h first), the addresses they carry, and
// the editing of kludge lines and the origin line.
//
// A line ends at a CR (0Dh) or a zero byte; an LF (0Ah) directly after that
// terminator belongs to it. No other byte is special: a lone LF or a soft return
// (8Dh) is an ordinary character of the line.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "msgbase/line_walk.h"
#include "msgbase/msg_base.h"
#include "support/helpers.h"
#include "support/text.h"

namespace {

constexpr unsigned char kCR = 0x0D;
constexpr unsigned char kLF = 0x0A;
constexpr char kKludge = 0x01;
// The first piece is small: most lines end inside it, so a short line costs one
// small copy. Later pieces of a long line are larger.
constexpr int32_t kFirstPiece = 256;
constexpr int32_t kPiece = 1024;
// Size argument of the scratch streams (ignored by the factory).
constexpr int32_t kScratchSize = 65536;

bool StartsWith(const std::string& Line, const char* Prefix) {
  const size_t L = std::strlen(Prefix);
  return Line.size() >= L && std::memcmp(Line.data(), Prefix, L) == 0;
}

// Writes Count bytes in pieces a stream write can take.
void WriteAll(BaseStream& S, const char* P, size_t Count) {
  while (Count > 0) {
    const size_t N = std::min<size_t>(Count, 0xFFFF);
    S.Write(P, static_cast<uint16_t>(N));
    P += N;
    Count -= N;
  }
}

}  // namespace

// ---- Reading ----

namespace {

// The offset of the first CR or zero byte of P[0, N); N when there is none. Many
// bytes are tested at a time for either byte.
[[gnu::always_inline]] inline int32_t LineEnd(const unsigned char* P, int32_t N) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  constexpr uint64_t kCRs = kOnes * kCR;
  int32_t I = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time where the processor has the instructions for it.
  const __m128i CRs = _mm_set1_epi8(static_cast<char>(kCR));
  const __m128i Zeros = _mm_setzero_si128();
  for (; I + 16 <= N; I += 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + I));
    const int Mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(V, CRs), _mm_cmpeq_epi8(V, Zeros)));
    if (Mask != 0) return I + std::countr_zero(static_cast<unsigned>(Mask));
  }
#endif
  for (; I + 8 <= N; I += 8) {
    uint64_t W;
    std::memcpy(&W, P + I, 8);
    const uint64_t X = W ^ kCRs;
    const uint64_t Hit = (((W - kOnes) & ~W) | ((X - kOnes) & ~X)) & kHigh;
    if (Hit != 0) {
      // The lowest marked byte is the first match (a borrow only runs upward from
      // a true match); in memory order that is the lowest byte of a little-endian
      // word.
      if constexpr (std::endian::native == std::endian::little) {
        return I + std::countr_zero(Hit) / 8;
      }
      break;
    }
  }
  while (I < N && P[I] != kCR && P[I] != 0) ++I;
  return I;
}

// The same line reading straight from the blocks of a memory stream, the text of
// every loaded message: no copy beyond the line itself. (The calls name
// MemoryStream's own operations: the caller checked that this is no descendant.)
size_t ReadMemoryLine(MemoryStream& S, char* Buf, size_t Limit) {
  size_t Taken = 0;
  const int32_t Size = S.MemoryStream::GetSize();
  int32_t Pos = S.MemoryStream::GetPos();
  if (Pos < 0) return 0;
  while (Pos < Size) {
    int32_t N = 0;
    const unsigned char* P = S.Span(Pos, N);
    if (P == nullptr) break;
    const int32_t I = LineEnd(P, N);
    const size_t Copy = std::min(static_cast<size_t>(I), Limit - Taken);
    std::memcpy(Buf + Taken, P, Copy);
    Taken += Copy;
    if (I == N) {
      Pos += N;
      continue;
    }
    int32_t Next = Pos + I + 1;
    if (Next < Size) {
      int32_t M = 0;
      const unsigned char* After = I + 1 < N ? P + I + 1 : S.Span(Next, M);
      if (After != nullptr && *After == kLF) ++Next;
    }
    S.MemoryStream::Seek(Next);
    return Taken;
  }
  S.MemoryStream::Seek(Pos);
  return Taken;
}

// Any other stream is read through its Read, in pieces. (Kept out of line: its
// piece buffer would otherwise weigh on every in-place read.)
[[gnu::noinline]] size_t ReadStreamLine(BaseStream& S, char* Buf, size_t Limit) {
  size_t Taken = 0;
  const int32_t Size = S.GetSize();
  int32_t Pos = S.GetPos();
  if (Pos < 0) return 0;
  // Each piece read is followed by the next one from where it ended.
  unsigned char Piece[kPiece];
  int32_t Want = kFirstPiece;
  while (Pos < Size) {
    const int32_t N = std::min(Want, Size - Pos);
    Want = kPiece;
    S.Read(Piece, static_cast<uint16_t>(N));
    int32_t I = 0;
    while (I < N && Piece[I] != kCR && Piece[I] != 0) ++I;
    const size_t Copy = std::min(static_cast<size_t>(I), Limit - Taken);
    std::memcpy(Buf + Taken, Piece, Copy);
    Taken += Copy;
    if (I == N) {
      Pos += N;
      continue;
    }
    int32_t Next = Pos + I + 1;
    if (Next < Size) {
      unsigned char After;
      if (I + 1 < N) {
        After = Piece[I + 1];
      } else {
        // The terminator was the last byte of the piece: the stream stands just
        // after it, so one more byte tells whether an LF follows.
        S.Read(&After, 1);
      }
      if (After == kLF) ++Next;
    }
    S.Seek(Next);
    return Taken;
  }
  S.Seek(Pos);
  return Taken;
}

}  // namespace

size_t MsgBase::ReadTextLine(char* Buf, size_t Limit) {
  if (!TextStream) return 0;
  BaseStream& S = *TextStream;
  // A plain memory stream (not a descendant that may read differently) is read
  // in place.
  if (typeid(S) == typeid(MemoryStream)) return ReadMemoryLine(static_cast<MemoryStream&>(S), Buf, Limit);
  return ReadStreamLine(S, Buf, Limit);
}

void MsgBase::LineSink::Lines(std::string_view Text) {
  linewalk::WalkLines(reinterpret_cast<const unsigned char*>(Text.data()), Text.size(),
                      [this](const unsigned char* L, size_t N, auto) {
                        Line(std::string_view(reinterpret_cast<const char*>(L), std::min(N, kMaxText)));
                      });
}

void MsgBase::ForEachLine(LineSink& Sink) {
  BaseStream* Stream = TextStream.get();
  if (Stream && typeid(*Stream) == typeid(MemoryStream) && Stream->GetPos() >= 0) {
    // The blocks are read in place: the lines that lie whole inside a block go to
    // the sink together, where they lie; only a line that runs on from one block
    // into the next is joined in a buffer (as far as it is delivered).
    MemoryStream& S = static_cast<MemoryStream&>(*TextStream);
    const int32_t Size = S.MemoryStream::GetSize();
    int32_t Pos = S.MemoryStream::GetPos();
    char Joined[kMaxText];
    size_t Taken = 0;
    bool Open = false;     // a line begun in an earlier block goes on in this one
    bool SkipLF = false;   // the earlier block ended with a terminator
    auto join = [&](const unsigned char* P, size_t N) {
      const size_t Copy = std::min(N, kMaxText - Taken);
      std::memcpy(Joined + Taken, P, Copy);
      Taken += Copy;
    };
    while (Pos < Size) {
      int32_t Count = 0;
      const unsigned char* P = S.Span(Pos, Count);  // Pos < Size: never null, Count > 0
      const size_t N = static_cast<size_t>(Count);
      const bool Last = Count >= Size - Pos;  // the text ends with this block
      size_t Off = 0;
      if (SkipLF) {
        SkipLF = false;
        if (P[0] == kLF) Off = 1;
      } else if (Open) {
        const size_t I = static_cast<size_t>(LineEnd(P, Count));
        join(P, I);
        if (I == N) {  // no terminator in this block either
          Pos += Count;
          if (Last) Sink.Line(std::string_view(Joined, Taken));
          continue;
        }
        Sink.Line(std::string_view(Joined, Taken));
        Open = false;
        Taken = 0;
        // A terminator on the block's last byte may have its LF in the next
        // block; one with its LF here is whole.
        Off = I + 1;
        SkipLF = Off == N;
        if (Off < N && P[Off] == kLF) ++Off;
      }
      if (Off < N) {
        if (Last) {
          Sink.Lines(std::string_view(reinterpret_cast<const char*>(P + Off), N - Off));
        } else {
          // The whole lines of the block go together; what follows the last
          // terminator is the start of a line that goes on in the next block.
          size_t End = N;
          while (End > Off && !linewalk::IsEnd(P[End - 1])) --End;
          size_t Whole = End;
          if (Whole > Off && Whole < N && P[Whole] == kLF) ++Whole;
          if (Whole > Off) Sink.Lines(std::string_view(reinterpret_cast<const char*>(P + Off), Whole - Off));
          if (Whole < N) {
            join(P + Whole, N - Whole);
            Open = true;
          } else {
            SkipLF = End == N;
          }
        }
      }
      Pos += Count;
    }
    S.MemoryStream::Seek(Pos);
    return;
  }
  char Buf[kMaxText + 1];
  while (!EndOfText()) {
    GetTextLine(Buf, sizeof Buf);
    Sink.Line(std::string_view(Buf, std::strlen(Buf)));
  }
}

void MsgBase::GetTextLine(char* Buf, uint16_t MaxLen) {
  if (MaxLen == 0) {
    ReadTextLine(Buf, 0);  // nothing fits, not even the zero: skip the line
    return;
  }
  const size_t N = ReadTextLine(Buf, static_cast<size_t>(MaxLen) - 1);
  Buf[N] = 0;
}

std::string MsgBase::GetString() {
  char Buf[256];
  const size_t N = ReadTextLine(Buf, 255);
  return std::string(Buf, N);
}

bool MsgBase::EndOfText() {
  // At or past the end: a position set beyond the size must not make a reading
  // loop run for ever.
  if (!TextStream) return true;
  return TextStream->GetPos() >= TextStream->GetSize();
}

void MsgBase::SetTextPos(int32_t Pos) {
  if (TextStream) TextStream->Seek(Pos);
}

int32_t MsgBase::GetTextPos() { return TextStream ? TextStream->GetPos() : 0; }

int32_t MsgBase::GetTextSize() { return TextStream ? TextStream->GetSize() : 0; }

void MsgBase::TruncateText() {
  if (TextStream) TextStream->Truncate();
}

void MsgBase::ReadText(void* Buf, uint16_t Count) {
  if (TextStream) TextStream->Read(Buf, Count);
}

void MsgBase::WriteText(const void* Buf, uint16_t Count) {
  if (TextStream) TextStream->Write(Buf, Count);
}

// ---- Kludge lines ----

bool MsgBase::FindKludge(const char* Name, char* Buf, uint16_t MaxLen) {
  if (!TextStream) return false;
  const size_t L = std::strlen(Name);
  TextStream->Seek(0);
  while (!EndOfText()) {
    KludgeStart = TextStream->GetPos();
    GetTextLine(Buf, MaxLen);
    if (MaxLen > 0 && std::strlen(Buf) >= L && std::memcmp(Buf, Name, L) == 0) {
      KludgeEnd = TextStream->GetPos();
      return true;
    }
  }
  return false;
}

bool MsgBase::FindKludgeStr(const std::string& Name, std::string& Line) {
  char Buf[256];
  if (FindKludge(Name.c_str(), Buf, 255)) {
    Line = Buf;
    return true;
  }
  Line.clear();
  return false;
}

int32_t MsgBase::GetKludgeEnd() {
  if (!TextStream) return 0;
  const int32_t Size = TextStream->GetSize();
  bool SeenKludge = false;
  TextStream->Seek(0);
  char First;
  while (!EndOfText()) {
    const int32_t P = TextStream->GetPos();
    // Only the first byte of each line matters here.
    const size_t N = ReadTextLine(&First, 1);
    if (N == 1 && First == kKludge) {
      SeenKludge = true;
    } else if (SeenKludge) {
      return P;
    }
  }
  return Size;
}

namespace {

// The byte in upper case where it is an ASCII letter (the kludge names are ASCII:
// no other byte is any letter of theirs in any case).
inline char AsciiUpper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 0x20) : C; }

// A kludge name after ^A, compared in any letter case; the value after it.
bool KludgeValue(std::string_view Line, std::string_view Name, std::string& Out) {
  if (Line.size() < Name.size() + 1 || Line[0] != kKludge) return false;
  for (size_t i = 0; i < Name.size(); ++i)
    if (AsciiUpper(Line[i + 1]) != Name[i]) return false;
  size_t At = Name.size() + 1;
  while (At < Line.size() && (Line[At] == ' ' || Line[At] == '\t')) ++At;
  // Most messages carry the value the message before did: it is left in place.
  const std::string_view Value = Line.substr(At);
  if (Out != Value) Out.assign(Value);
  return true;
}

// Looks at one line (at most 255 characters of it) for the character set kludges;
// false once the kludge lines at the start are over.
[[gnu::always_inline]] inline bool CharsetLine(std::string_view Line, bool First,
                                              MsgBase::CharsetKludges& Found) {
  if (Line.empty() || Line[0] != kKludge) return First;
  // Every name looked for begins with C.
  if (Line.size() < 2 || AsciiUpper(Line[1]) != 'C') return true;
  if (!Found.HasChrs && (KludgeValue(Line, "CHRS:", Found.Chrs) || KludgeValue(Line, "CHARSET:", Found.Chrs))) {
    Found.HasChrs = true;
    return !Found.HasCodepage;
  }
  if (!Found.HasCodepage) Found.HasCodepage = KludgeValue(Line, "CODEPAGE:", Found.Codepage);
  return !(Found.HasChrs && Found.HasCodepage);
}

}  // namespace

void MsgBase::GetCharsetKludges(CharsetKludges& Found) {
  // The values found in the message before are compared with, not cleared first.
  Found.HasChrs = Found.HasCodepage = false;
  FindCharsetKludges(Found);
  if (!Found.HasChrs) Found.Chrs.clear();
  if (!Found.HasCodepage) Found.Codepage.clear();
}

void MsgBase::FindCharsetKludges(CharsetKludges& Found) {
  if (!TextStream) return;
  // Most often the kludge lines lie in the first block of a memory stream: they
  // are looked at there, in place.
  if (typeid(*TextStream) == typeid(MemoryStream)) {
    int32_t Count = 0;
    const unsigned char* P = static_cast<MemoryStream&>(*TextStream).Span(0, Count);
    const size_t N = P != nullptr ? static_cast<size_t>(Count) : 0;
    const bool Whole = P == nullptr || Count >= TextStream->GetSize();
    size_t At = 0;
    for (bool First = true; At < N; First = false) {
      const size_t End = At + static_cast<size_t>(LineEnd(P + At, static_cast<int32_t>(N - At)));
      if (End == N && !Whole) break;  // the line goes on in the next block
      const std::string_view Line(reinterpret_cast<const char*>(P + At), std::min(End - At, kMaxText));
      if (!CharsetLine(Line, First, Found)) return;
      At = End + 1;
      if (At < N && P[At] == kLF) ++At;
    }
    if (At >= N && Whole) return;
    Found.HasChrs = Found.HasCodepage = false;  // the rest is read line by line, from the start
  }
  const int32_t Was = TextStream->GetPos();
  TextStream->Seek(0);
  char Buf[kMaxText];
  for (bool First = true; !EndOfText(); First = false)
    if (!CharsetLine(std::string_view(Buf, ReadTextLine(Buf, kMaxText)), First, Found)) break;
  TextStream->Seek(Was);
}

// ---- Addresses from kludge lines ----

void MsgBase::ParseOrigKludge(const std::string& Line, FidoAddr& Addr) {
  if (StartsWith(Line, "\x01MSGID:")) StrToAddr(ExtractWord(2, Line, " "), Addr);
  if (StartsWith(Line, "\x01INTL")) {
    // INTL <destination> <origin>: the origin keeps the point it had.
    const int16_t Point = Addr.Point;
    StrToAddr(ExtractWord(3, Line, " "), Addr);
    Addr.Point = Point;
  } else if (StartsWith(Line, "\001FMPT")) {
    StrToInt16(ExtractWord(2, Line, " "), Addr.Point);
  }
}

void MsgBase::ParseDestKludge(const std::string& Line, FidoAddr& Addr) {
  if (StartsWith(Line, "\x01INTL")) {
    const int16_t Point = Addr.Point;
    StrToAddr(ExtractWord(2, Line, " "), Addr);
    Addr.Point = Point;
  } else if (StartsWith(Line, "\x01TOPT")) {
    StrToInt16(ExtractWord(2, Line, " "), Addr.Point);
  }
}

// Every ^A line, and the first line whatever it holds, is examined in text
// order; a later line overwrites what an earlier one set.
void MsgBase::ScanKludgeAddrs(FidoAddr* Orig, FidoAddr* Dest) {
  if (!TextStream) return;
  TextStream->Seek(0);
  bool First = true;
  while (!EndOfText()) {
    const std::string Line = GetString();
    if (First || (!Line.empty() && Line[0] == kKludge)) {
      First = false;
      if (Orig) ParseOrigKludge(Line, *Orig);
      if (Dest) ParseDestKludge(Line, *Dest);
    }
  }
}

void MsgBase::ScanOrigAddr(FidoAddr& Addr) { ScanKludgeAddrs(&Addr, nullptr); }

void MsgBase::ScanDestAddr(FidoAddr& Addr) { ScanKludgeAddrs(nullptr, &Addr); }

void MsgBase::ScanOrigDestAddr(FidoAddr& Orig, FidoAddr& Dest) { ScanKludgeAddrs(&Orig, &Dest); }

// ---- Writing ----

void MsgBase::PutTextLine(const char* P) {
  if (!TextStream) return;
  WriteAll(*TextStream, P, std::strlen(P));
  const char CR = static_cast<char>(kCR);
  TextStream->Write(&CR, 1);
}

void MsgBase::PutString(const std::string& S) {
  if (!TextStream) return;
  WriteAll(*TextStream, S.data(), S.size());
  const char CR = static_cast<char>(kCR);
  TextStream->Write(&CR, 1);
}

void MsgBase::ReplaceFoundLine(const char* Line) {
  BaseStream& S = *TextStream;
  if (Line != nullptr && static_cast<int64_t>(std::strlen(Line)) + 1 == KludgeEnd - KludgeStart) {
    // A line of the same length (its CR included) is written over the old one;
    // the rest of the text stays where it is. The stream ends as below: at its
    // end, truncated there.
    S.Seek(KludgeStart);
    PutTextLine(Line);
    S.Seek(S.GetSize());
    S.Truncate();
    return;
  }
  const int32_t RestLen = std::max(0, S.GetSize() - KludgeEnd);
  std::unique_ptr<BaseStream> Rest = NewMemoryStream(kScratchSize);
  S.Seek(KludgeEnd);
  Rest->CopyFrom(S, RestLen);
  S.Seek(KludgeStart);
  if (Line) PutTextLine(Line);
  Rest->Seek(0);
  S.CopyFrom(*Rest, RestLen);
  S.Truncate();
}

void MsgBase::InsertLineAt(int32_t Pos, const char* Line) {
  BaseStream& S = *TextStream;
  const int32_t Size = S.GetSize();
  if (Pos >= Size) {
    // Appending: a last line without its terminator gets one first, so the new
    // line does not run into it.
    bool Ended = Size == 0;
    if (!Ended) {
      unsigned char Tail[2] = {0, 0};
      const int32_t From = Size >= 2 ? Size - 2 : Size - 1;
      S.Seek(From);
      S.Read(Tail, static_cast<uint16_t>(Size - From));
      const unsigned char Last = Tail[Size - From - 1];
      const unsigned char Before = Size - From == 2 ? Tail[0] : 0xFF;
      Ended = Last == kCR || Last == 0 || (Last == kLF && (Before == kCR || Before == 0));
    }
    S.Seek(Size);
    if (!Ended) {
      const char CR = static_cast<char>(kCR);
      S.Write(&CR, 1);
    }
    PutTextLine(Line);
    return;
  }
  const int32_t RestLen = Size - Pos;
  std::unique_ptr<BaseStream> Rest = NewMemoryStream(kScratchSize);
  S.Seek(Pos);
  Rest->CopyFrom(S, RestLen);
  S.Seek(Pos);
  PutTextLine(Line);
  Rest->Seek(0);
  S.CopyFrom(*Rest, RestLen);
  S.Truncate();
}

void MsgBase::ReplaceKludge(const char* Name, const char* Line) {
  if (!TextStream) return;
  char Buf[KludgeBufSize];
  if (FindKludge(Name, Buf, KludgeBufSize)) {
    ReplaceFoundLine(Line);
  } else {
    AddKludge(Line);
  }
}

void MsgBase::ReplaceKludgeStr(const std::string& Name, const std::string& Line) {
  ReplaceKludge(Name.c_str(), Line.c_str());
}

void MsgBase::DeleteKludge(const char* Name) {
  if (!TextStream) return;
  char Buf[KludgeBufSize];
  if (FindKludge(Name, Buf, KludgeBufSize)) ReplaceFoundLine(nullptr);
}

void MsgBase::DeleteKludgeStr(const std::string& Name) { DeleteKludge(Name.c_str()); }

void MsgBase::AddKludge(const char* Line) {
  if (!TextStream) return;
  InsertLineAt(GetKludgeEnd(), Line);
}

void MsgBase::AddKludgeStr(const std::string& Line) { AddKludge(Line.c_str()); }

void MsgBase::SetOrigAddr(const FidoAddr& Addr, bool NewMsgId) {
  std::string Old;
  std::string Serial;
  const bool Found = !NewMsgId && FindKludgeStr("\x01MSGID:", Old);
  if (Found) {
    Serial = ExtractWord(3, Old, " ");
  } else {
    Serial = NewSerial();
  }
  std::string Line = "\x01MSGID: ";
  Line += AddrToStr(Addr);
  Line += ' ';
  Line += Serial;
  if (Found) {
    // The line just found is the one ReplaceKludge would find again.
    ReplaceFoundLine(Line.c_str());
  } else {
    ReplaceKludgeStr("\x01MSGID:", Line);
  }
  if (TestFlag(1)) {
    FidoAddr D;
    GetDestAddr(D);
    ReplaceKludgeStr("\x01INTL", "\x01INTL " + AddrToStr3D(D) + " " + AddrToStr3D(Addr));
    if (Addr.Point == 0) {
      DeleteKludgeStr("\001FMPT");
    } else {
      ReplaceKludgeStr("\001FMPT", "\001FMPT " + IntToStr(Addr.Point));
    }
  }
}

void MsgBase::SetDestAddr(const FidoAddr& Addr) {
  if (!TestFlag(1)) return;
  FidoAddr O;
  GetOrigAddr(O);
  ReplaceKludgeStr("\x01INTL", "\x01INTL " + AddrToStr3D(Addr) + " " + AddrToStr3D(O));
  if (Addr.Point == 0) {
    DeleteKludgeStr("\x01TOPT");
  } else {
    ReplaceKludgeStr("\x01TOPT", "\x01TOPT " + IntToStr(Addr.Point));
  }
}

void MsgBase::SetOrigDestAddr(const FidoAddr& Orig, const FidoAddr& Dest, bool NewMsgId) {
  SetOrigAddr(Orig, NewMsgId);
  SetDestAddr(Dest);
}

void MsgBase::PutOrigin(const FidoAddr& Addr, const std::string& Text) {
  std::string Tail = " * Origin:  (" + AddrToStr(Addr) + ")";
  const int Room = 79 - static_cast<int>(Tail.size());
  if (Room > 0) Tail.insert(11, Text.substr(0, static_cast<size_t>(Room)));
  PutString(Tail);
}
