// Reading a Squish base: the index walk and its read-ahead, loading a message
// (frame and message header, control information split into kludge lines, the
// text), the second reader for another thread, and the last-read file.
#include "msgbase/squish_base.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <typeinfo>
#include <utility>

#include "support/bytes.h"
#include "support/text.h"

namespace {

// A long text is moved from the file into memory in pieces of this size.
constexpr int64_t kPiece = 65536;
// Bytes past a loaded text asked into the cache ahead of the next message.
constexpr int64_t kLookAhead = 2048;

}  // namespace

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
  const int64_t Size = SqiExtent >= 0 ? std::min(StreamSize(*SqiStream), SqiExtent) : StreamSize(*SqiStream);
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
  if (!ReadStreamAt(*SqiStream, Start, IdxBuf.data(), IdxBuf.size())) {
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

void SquishBase::StepToIndexRec() {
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
  StepToIndexRec();
}

void SquishBase::SeekPrior() {
  IndexPos -= kSqIndexRecSize;
  if (IndexPos < 0) {
    SetMsgNum(0);
    IndexPos = 0;
    return;
  }
  StepToIndexRec();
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
  if (SqdSize < 0 || SqdSize < Need) SqdSize = StreamSize(*SqdStream);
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
      WriteStreamAll(T, CtrlLines.data(), L);
    } else if (Left == 0 && To > From && Piece[To - 1] == 0) {
      --To;
    }
    WriteStreamAll(T, Piece + From, To - From);
  }
  T.Seek(0);
  NewMsg = false;
  return true;
}

bool SquishBase::CloseMsg() {
  return ReleaseText();
}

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
  r->SqiExtent = SqiExtent;
  r->IndexPos = 0;
  r->SetMsgNum(0);
  r->SetOpen(true);
  return r;
}

// ---- Last-read file --------------------------------------------------------------

int32_t SquishBase::GetLastRead(int32_t User) {
  if (User < 0 || GetPath().empty()) return 0;
  auto S = NewFileStream(GetPath() + "SQL", stOpenRead | kShare);
  if (!S || S->Status != 0) return 0;
  const int64_t At = 4 * static_cast<int64_t>(User);
  if (StreamSize(*S) < At + 4) return 0;
  unsigned char B[4] = {};
  if (!ReadStreamAt(*S, At, B, 4)) return 0;
  return GetS32LE(B);
}

