// The JAM base object: its life, opening and closing the four files, and the
// accessors of the loaded message's header.
#include "msgbase/jam_base.h"

#include <algorithm>
#include <cstring>

#include "support/helpers.h"
#include "support/text.h"

// ---- JamBase ----

std::unique_ptr<MsgBase> NewJamBase() { return std::make_unique<JamBase>(); }

JamBase::JamBase() : HdrBuf(new unsigned char[kHdrBufSize]()) {
  SetPath("");
  SetMsgNum(0);
}

JamBase::~JamBase() {
  CloseMsg();
  CloseBase();
}

bool JamBase::FilesOpen() const { return HdrFile && IdxFile && TxtFile; }

void JamBase::FreeFiles() {
  DropWindows();  // first: a window may still be reading its file
  TxtFile.reset();
  IdxFile.reset();
  HdrFile.reset();
  LrdFile.reset();
}

void JamBase::ResetFiles() {
  if (IdxFile) IdxFile->Reset();
  if (TxtFile) TxtFile->Reset();
  if (HdrFile) HdrFile->Reset();
  if (LrdFile) LrdFile->Reset();
}

bool JamBase::BaseExists(const std::string& P) {
  const std::string name = JamBaseName(P);
  return FileExists(name + "JHR") && FileExists(name + "JDX") && FileExists(name + "JDT") &&
         FileExists(name + "JLR");
}

bool JamBase::OpenBase(const std::string& P) {
  if (HdrFile) CloseBase();
  const std::string name = JamBaseName(P);
  SetPath(name);
  if (!FileExists(name + "JHR")) return SetError(kJamErrHdrMissing), false;
  if (!FileExists(name + "JDX")) return SetError(kJamErrIdxMissing), false;
  if (!FileExists(name + "JDT")) return SetError(kJamErrTxtMissing), false;
  // A base without a .JLR file (hpt writes none) opens all the same; the last-read
  // operations then work without it.
  const bool haveLrd = FileExists(name + "JLR");

  WriterLocked = false;
  // Beside writers nothing is held; otherwise others may read, not write.
  const int32_t share = YieldToWriters ? stShareYieldToWriters : stShareDenyWrite;
  int32_t error = 0;
  HdrFile = OpenReadWriteElseRead(name + "JHR", share, nullptr, &WriterLocked);
  if (!HdrFile || HdrFile->Status != 0) {
    error = kJamErrHdrOpen;
  } else {
    IdxFile = OpenReadWriteElseRead(name + "JDX", share, nullptr, &WriterLocked);
    if (!IdxFile || IdxFile->Status != 0) {
      error = kJamErrIdxOpen;
    } else {
      TxtFile = OpenReadWriteElseRead(name + "JDT", share, nullptr, &WriterLocked);
      if (!TxtFile || TxtFile->Status != 0) {
        error = kJamErrTxtOpen;
      } else if (haveLrd) {
        LrdFile = OpenReadWriteElseRead(name + "JLR", stShareCompat, nullptr, &WriterLocked);
        if (!LrdFile || LrdFile->Status != 0) error = kJamErrLrdOpen;
      }
    }
  }
  if (error != 0) {
    FreeFiles();
    SetPath("");
    SetError(error);
    return false;
  }

  // The base header; a .JHR shorter than 1024 bytes reads as zeros past its end.
  // Then the index's size: the messages of the base.
  unsigned char b[kJamBaseHdrSize] = {};
  int32_t idxSize = 0;
  ReadBaseState(b, idxSize);
  if (YieldToWriters) {
    // A writer may have come in since the files were opened: the state counts
    // only when no writer holds a lock now and a second reading agrees with it.
    unsigned char again[kJamBaseHdrSize] = {};
    int32_t idxAgain = 0;
    ReadBaseState(again, idxAgain);
    const bool writer = HdrFile->WriterHolds() || IdxFile->WriterHolds() || TxtFile->WriterHolds();
    if (writer || idxAgain != idxSize || std::memcmp(b, again, sizeof b) != 0) {
      FreeFiles();
      SetPath("");
      WriterLocked = true;
      SetError(kJamErrHdrOpen);
      return false;
    }
  }
  DecodeJamBaseHeader(b, kJamBaseHdrSize, BaseHdr);
  BaseHdrChanged = false;

  IndexCount = idxSize > 0 ? idxSize / static_cast<int32_t>(kJamIndexRecSize) : 0;
  DropWindows();
  SetOpen(true);
  return true;
}

void JamBase::ReadBaseState(unsigned char* Hdr, int32_t& IdxSize) {
  const int32_t hdrSize = HdrFile->GetSize();
  const size_t n = hdrSize > 0 ? std::min(static_cast<size_t>(hdrSize), kJamBaseHdrSize) : 0;
  HdrFile->Seek(0);
  if (n > 0) HdrFile->Read(Hdr, static_cast<uint16_t>(n));
  HdrFile->Reset();
  IdxSize = IdxFile->GetSize();
}

void JamBase::CloseBase() {
  if (!FilesOpen()) return;
  CloseMsg();
  ResetFiles();
  // The header goes back only when this process changed it: writing the bytes
  // read at open gains nothing and could cover a newer header written meanwhile by
  // a program that ignores our sharing.
  if (BaseHdrChanged) {
    unsigned char b[kJamBaseHdrSize];
    EncodeJamBaseHeader(BaseHdr, b);
    HdrFile->Seek(0);
    HdrFile->Write(b, static_cast<uint16_t>(kJamBaseHdrSize));
    HdrFile->Flush();
    IdxFile->Flush();
    TxtFile->Flush();
    if (LrdFile) LrdFile->Flush();
  }
  BaseHdrChanged = false;
  FreeFiles();
  SetOpen(false);
}

void JamBase::DropWindows() {
  IdxWindow.clear();
  WinFirst = 0;
  WinCount = 0;
  HdrAhead.Drop();
  TxtAhead.Drop();
  HdrSizeSeen = -1;
  TxtSizeSeen = -1;
}

int32_t JamBase::GetMsgLoc() { return GetMsgNum(); }

void JamBase::SetMsgLoc(int32_t Loc) { SetMsgNum(Loc); }

int32_t JamBase::GetHighMsgNum() {
  const int64_t high = static_cast<int64_t>(BaseHdr.BaseMsgNum) + IndexCount;
  return static_cast<int32_t>(std::clamp<int64_t>(high, INT32_MIN, INT32_MAX));
}

int32_t JamBase::GetMsgCount() { return BaseHdr.ActiveMsgs; }

bool JamBase::CloseMsg() {
  return ReleaseText();
}

void JamBase::SetFrom(const std::string& S) { MsgFrom = CutText(S); NamesInHdr &= ~1u; }
void JamBase::SetTo(const std::string& S) { MsgTo = CutText(S); NamesInHdr &= ~2u; }
void JamBase::SetSubj(const std::string& S) { MsgSubj = CutText(S); NamesInHdr &= ~4u; }

void JamBase::GetOrigAddr(FidoAddr& Addr) {
  ClearAddr(Addr);
  if (GetTextStream()) ScanOrigAddr(Addr);
}

void JamBase::GetDestAddr(FidoAddr& Addr) {
  ClearAddr(Addr);
  if (GetTextStream()) ScanDestAddr(Addr);
}

void JamBase::GetOrigDestAddr(FidoAddr& Orig, FidoAddr& Dest) {
  ClearAddr(Orig);
  ClearAddr(Dest);
  if (GetTextStream()) ScanOrigDestAddr(Orig, Dest);
}

bool JamBase::IsAttr(uint32_t Attr) {
  const uint32_t bit = JamAttrBit(Attr);
  return bit != 0 && (MsgHdr.Attribute & bit) != 0;
}

void JamBase::SetAttr(uint32_t Attr, bool On) {
  const uint32_t bit = JamAttrBit(Attr);
  if (bit == 0) return;
  if (On) {
    MsgHdr.Attribute |= bit;
  } else {
    MsgHdr.Attribute &= ~bit;
  }
}

void JamBase::GetDateWritten(DateTimeRec& D) { UnixToDateTime(MsgHdr.DateWritten, D); }
void JamBase::GetDateArrived(DateTimeRec& D) { UnixToDateTime(MsgHdr.DateProcessed, D); }
void JamBase::SetDateWritten(const DateTimeRec& D) { DateTimeToUnix(D, MsgHdr.DateWritten); }
void JamBase::SetDateArrived(const DateTimeRec& D) { DateTimeToUnix(D, MsgHdr.DateProcessed); }
