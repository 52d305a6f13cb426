// Writing a Squish base: creating one, the frame chains (message and free
// frames), a new message, rewriting a header, deleting a message, the last-read
// file.
#include "msgbase/squish_base.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "support/bytes.h"
#include "support/helpers.h"
#include "support/text.h"

bool SquishBase::CreateBase(const std::string& BasePath) {
  if (IsOpen()) CloseBase();
  SetOpen(false);
  const std::string P = SqBaseName(BasePath);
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
  PutSqField(BaseHeader.Base, Name, 79);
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
  const int64_t Size = StreamSize(*S);
  if (Size >= 0 && Size < At) {
    std::vector<unsigned char> Gap(static_cast<size_t>(At - Size), 0);
    if (!WriteStreamAt(*S, Size, Gap.data(), Gap.size())) return;
  }
  unsigned char B[4];
  PutS32LE(B, Num);
  WriteStreamAt(*S, At, B, 4);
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
  if (!WriteStreamAt(*SqdStream, 0, Raw.data(), Raw.size())) return false;
  HeaderDirty = false;
  return true;
}

int32_t SquishBase::MaxChainSteps() {
  const int64_t Size = StreamSize(*SqdStream);
  return static_cast<int32_t>(std::max<int64_t>(Size, 0) / kSqFrameHeaderSize + 1);
}

// A frame header of this base: after the base header, inside the file, with the
// frame signature.
bool SquishBase::ReadFrameAt(int32_t Ofs, SqFrameHeader& F) {
  const int64_t Size = StreamSize(*SqdStream);
  if (Ofs < static_cast<int32_t>(kSqBaseHeaderSize) ||
      Ofs > Size - static_cast<int64_t>(kSqFrameHeaderSize))
    return false;
  std::array<unsigned char, kSqFrameHeaderSize> Raw{};
  if (!ReadStreamAt(*SqdStream, Ofs, Raw.data(), Raw.size())) return false;
  DecodeSqFrameHeader(Raw, F);
  return F.Id == kSqFrameSignature;
}

bool SquishBase::WriteFrameAt(int32_t Ofs, const SqFrameHeader& F) {
  std::array<unsigned char, kSqFrameHeaderSize> Raw{};
  EncodeSqFrameHeader(F, Raw);
  SqdSize = -1;
  SqdWindow.Drop();
  if (WriteStreamAt(*SqdStream, Ofs, Raw.data(), Raw.size())) return true;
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
  IndexPos = static_cast<int32_t>(StreamSize(*SqiStream));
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
  PutSqField(MsgHeader.FtscDate, DateText, 19);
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
      const int64_t End = std::max<int64_t>(StreamSize(*SqdStream), kSqBaseHeaderSize);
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
    RecPos = IndexPos = static_cast<int32_t>(StreamSize(*SqiStream));
    SetMsgNum(MsgUid);
  }
  if (RecPos == IndexPos) IndexRec = Rec;
  std::array<unsigned char, kSqIndexRecSize> Idx{};
  EncodeSqIndexRec(Rec, Idx);
  DropIndexCache();
  Ok = WriteStreamAt(*SqiStream, RecPos, Idx.data(), Idx.size()) && Ok;

  // Frame header, message header, control information, text, one zero byte.
  std::vector<unsigned char> Out(kFrameAndHeader);
  EncodeSqFrameHeader(F, std::span(Out).subspan<0, kSqFrameHeaderSize>());
  EncodeSqMsgHeader(MsgHeader, std::span(Out).subspan<kSqFrameHeaderSize, kSqMsgHeaderSize>());
  Out.insert(Out.end(), Ctrl.begin(), Ctrl.end());
  Out.insert(Out.end(), Text.begin() + static_cast<std::ptrdiff_t>(Body), Text.end());
  Out.push_back(0);
  SqdSize = -1;
  SqdWindow.Drop();
  if (!WriteStreamAt(*SqdStream, Ofs, Out.data(), Out.size())) {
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
  return WriteStreamAt(*SqdStream, static_cast<int64_t>(FrameOfs) + kSqFrameHeaderSize, Raw.data(), Raw.size());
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
  const int64_t Size = StreamSize(*SqiStream);
  std::vector<unsigned char> Buf;
  for (int64_t From = static_cast<int64_t>(IndexPos) + kSqIndexRecSize; From < Size;) {
    const size_t N = static_cast<size_t>(std::min<int64_t>(kIndexChunk, Size - From));
    Buf.resize(N);
    Ok = ReadStreamAt(*SqiStream, From, Buf.data(), N) &&
         WriteStreamAt(*SqiStream, From - kSqIndexRecSize, Buf.data(), N) && Ok;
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

