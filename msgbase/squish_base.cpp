// The Squish base object: its life, opening and closing the files, and the
// accessors of the loaded message's header.
#include "msgbase/squish_base.h"

#include "support/helpers.h"
#include "support/text.h"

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
  SqiExtent = -1;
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
  const std::string P = SqBaseName(BasePath);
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
  WriterLocked = false;
  SqiExtent = -1;
  // Beside writers nothing is held; otherwise others may read, not write.
  const int32_t Share = YieldToWriters ? stShareYieldToWriters : stShareDenyWrite;
  SqdStream = OpenReadWriteElseRead(P + "SQD", Share, &RO, &WriterLocked);
  if (!SqdStream) {
    SetError(kSqErrOpenSqd);
  } else {
    SqiStream = OpenReadWriteElseRead(P + "SQI", Share, &RO, &WriterLocked);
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
  HeaderComplete = ReadBaseState(Raw, SqiExtent);
  if (YieldToWriters) {
    // A writer may have come in since the files were opened: the state counts
    // only when no writer holds a lock now and a second reading agrees with it.
    // The walk then reads the index no further than it reached.
    std::array<unsigned char, kSqBaseHeaderSize> Again{};
    int64_t SqiAgain = -1;
    const bool AgainComplete = ReadBaseState(Again, SqiAgain);
    if (SqdStream->WriterHolds() || SqiStream->WriterHolds() || AgainComplete != HeaderComplete ||
        Again != Raw || SqiAgain != SqiExtent) {
      ReleaseStreams();
      SetPath("");
      WriterLocked = true;
      SetError(kSqErrOpenSqd);
      return false;
    }
  } else {
    SqiExtent = -1;
  }
  DecodeSqBaseHeader(Raw, BaseHeader);
  HeaderDirty = false;
  IndexPos = 0;
  SetMsgNum(0);
  SetOpen(true);
  return true;
}

bool SquishBase::ReadBaseState(std::array<unsigned char, kSqBaseHeaderSize>& Raw, int64_t& SqiSize) {
  const bool Complete = StreamSize(*SqdStream) >= static_cast<int64_t>(kSqBaseHeaderSize) &&
                        ReadStreamAt(*SqdStream, 0, Raw.data(), Raw.size());
  if (!Complete) Raw.fill(0);
  SqiSize = StreamSize(*SqiStream);
  return Complete;
}

bool SquishBase::BaseExists(const std::string& BasePath) {
  const std::string P = SqBaseName(BasePath);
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

int32_t SquishBase::GetHighMsgNum() {
  return static_cast<int32_t>(static_cast<uint32_t>(BaseHeader.Uid) - 1u);
}

int32_t SquishBase::GetMsgCount() { return BaseHeader.NumMsg; }

std::string SquishBase::GetFrom() { return FixedText(MsgHeader.From.data(), MsgHeader.From.size()); }
std::string SquishBase::GetTo() { return FixedText(MsgHeader.To.data(), MsgHeader.To.size()); }
std::string SquishBase::GetSubj() { return FixedText(MsgHeader.Subj.data(), MsgHeader.Subj.size()); }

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

void SquishBase::SetFrom(const std::string& S) { PutSqField(MsgHeader.From, S, 35); }
void SquishBase::SetTo(const std::string& S) { PutSqField(MsgHeader.To, S, 35); }
void SquishBase::SetSubj(const std::string& S) { PutSqField(MsgHeader.Subj, S, 71); }

bool SquishBase::IsAttr(uint32_t Attr) {
  const uint32_t Bit = SqAttrBit(Attr);
  return Bit != 0 && (MsgHeader.Attr & Bit) != 0;
}

void SquishBase::SetAttr(uint32_t Attr, bool On) {
  const uint32_t Bit = SqAttrBit(Attr);
  if (Bit == 0) return;
  if (On)
    MsgHeader.Attr |= Bit;
  else
    MsgHeader.Attr &= ~Bit;
}

void SquishBase::GetDateWritten(DateTimeRec& D) { SqStampToDate(MsgHeader.DateWritten, D); }
void SquishBase::GetDateArrived(DateTimeRec& D) { SqStampToDate(MsgHeader.DateArrived, D); }
void SquishBase::SetDateWritten(const DateTimeRec& D) { MsgHeader.DateWritten = SqDateToStamp(D); }
void SquishBase::SetDateArrived(const DateTimeRec& D) { MsgHeader.DateArrived = SqDateToStamp(D); }

std::unique_ptr<MsgBase> NewSquishBase() { return std::make_unique<SquishBase>(); }
