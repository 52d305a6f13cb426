// The parts of MsgBase that every base shares: numbering and seeking, accessors,
// mail type flags and the StreamMsg descendant. The text and kludge operations
// live in msg_text.cpp; making and opening a base of a kind, in base_factory.cpp.
#include "msgbase/msg_base.h"

#include <typeinfo>
#include <utility>

#include "support/run_error.h"

MsgBase::MsgBase() = default;

MsgBase::~MsgBase() = default;

// ---- Numbering and seeking ----

int32_t MsgBase::GetMsgNum() { return CurMsg; }

void MsgBase::SeekFirst(int32_t Num) {
  // Numbers below 1 name no message: start from the lowest one. (A negative
  // start must not make the walk probe every number up from it.)
  if (Num < 1) Num = 1;
  CurMsg = Num - 1;
  SeekNext();
}

void MsgBase::SeekNext() {
  for (;;) {
    // The highest number is asked again on every step; comparing before the
    // increment keeps CurMsg from running past the 32-bit range.
    if (CurMsg >= GetHighMsgNum()) {
      CurMsg = 0;
      return;
    }
    ++CurMsg;
    if (MsgExists(CurMsg)) return;
  }
}

void MsgBase::SeekPrior() {
  for (;;) {
    if (CurMsg <= 1) {
      CurMsg = 0;
      return;
    }
    --CurMsg;
    if (MsgExists(CurMsg)) return;
  }
}

bool MsgBase::SeekFound() { return GetMsgNum() != 0; }

// ---- Mail type ----

void MsgBase::SetFlag(uint32_t Mask, bool On) {
  if (On) {
    MailFlags |= Mask;
  } else {
    MailFlags &= ~Mask;
  }
}

bool MsgBase::TestFlag(uint32_t Mask) { return (MailFlags & Mask) == Mask; }

void MsgBase::SetMailType(uint8_t T) {
  SetFlag(1, T == 0);
  SetFlag(2, T == 1);
  SetFlag(4, T == 2);
}

// ---- Accessors ----

BaseStream* MsgBase::GetTextStream() { return TextStream.get(); }

void MsgBase::SetTextStream(std::unique_ptr<BaseStream> S) { TextStream = std::move(S); }

void MsgBase::SetError(int32_t Code) { ErrorCode = Code; }

int32_t MsgBase::GetError() { return ErrorCode; }

void MsgBase::SetOpen(bool B) { BaseOpen = B; }

bool MsgBase::IsOpen() { return BaseOpen; }

void MsgBase::SetMsgNum(int32_t Num) { CurMsg = Num; }

void MsgBase::SetPath(const std::string& S) { Path = S; }

std::string MsgBase::GetPath() { return Path; }

void MsgBase::GetNames(std::string& From, std::string& To, std::string& Subj) {
  From = GetFrom();
  To = GetTo();
  Subj = GetSubj();
}

void MsgBase::SetDatesNow() {
  DateTimeRec D;
  GetNow(D);
  SetDateWritten(D);
  SetDateArrived(D);
}

// ---- StreamMsg ----

StreamMsg::StreamMsg(BaseStream* S) { TextStream.reset(S); }

StreamMsg::~StreamMsg() {
  // The stream belongs to the caller: give it up without freeing it.
  (void)TextStream.release();
}

bool StreamMsg::OpenBase(const std::string&) { RunError(217); }
bool StreamMsg::CreateBase(const std::string&) { RunError(217); }
bool StreamMsg::BaseExists(const std::string&) { RunError(217); }
void StreamMsg::CloseBase() { RunError(217); }
bool StreamMsg::MsgExists(int32_t) { RunError(217); }
int32_t StreamMsg::GetMsgLoc() { RunError(217); }
void StreamMsg::SetMsgLoc(int32_t) { RunError(217); }
bool StreamMsg::OpenMsg() { RunError(217); }
bool StreamMsg::OpenMsgHeader() { RunError(217); }
bool StreamMsg::CloseMsg() { RunError(217); }
int32_t StreamMsg::GetHighMsgNum() { RunError(217); }
int32_t StreamMsg::GetMsgCount() { RunError(217); }
std::string StreamMsg::GetFrom() { RunError(217); }
std::string StreamMsg::GetTo() { RunError(217); }
std::string StreamMsg::GetSubj() { RunError(217); }
void StreamMsg::GetOrigAddr(FidoAddr&) { RunError(217); }
void StreamMsg::GetDestAddr(FidoAddr&) { RunError(217); }
void StreamMsg::GetOrigDestAddr(FidoAddr&, FidoAddr&) { RunError(217); }
void StreamMsg::SetFrom(const std::string&) { RunError(217); }
void StreamMsg::SetTo(const std::string&) { RunError(217); }
void StreamMsg::SetSubj(const std::string&) { RunError(217); }
bool StreamMsg::IsAttr(uint32_t) { RunError(217); }
void StreamMsg::SetAttr(uint32_t, bool) { RunError(217); }
void StreamMsg::GetDateWritten(DateTimeRec&) { RunError(217); }
void StreamMsg::GetDateArrived(DateTimeRec&) { RunError(217); }
void StreamMsg::SetDateWritten(const DateTimeRec&) { RunError(217); }
void StreamMsg::SetDateArrived(const DateTimeRec&) { RunError(217); }
bool StreamMsg::WriteMsg() { RunError(217); }
bool StreamMsg::RewriteHeader() { RunError(217); }
bool StreamMsg::StartNewMsg() { RunError(217); }
bool StreamMsg::DeleteMsg() { RunError(217); }
int32_t StreamMsg::GetLastRead(int32_t) { RunError(217); }
void StreamMsg::SetLastRead(int32_t, int32_t) { RunError(217); }

bool MsgBase::ReleaseText() {
  if (!TextStream) return false;
  // Only a plain memory stream (not a descendant that may behave differently)
  // is kept.
  const BaseStream* Stream = TextStream.get();
  if (typeid(*Stream) == typeid(MemoryStream)) {
    SpareText = std::move(TextStream);
  } else {
    SetTextStream(nullptr);
  }
  return true;
}

void MsgBase::StartText() {
  if (SpareText) {
    static_cast<MemoryStream&>(*SpareText).Clear();
    SetTextStream(std::move(SpareText));
  } else {
    SetTextStream(NewMemoryStream(65536));
  }
}

std::unique_ptr<MsgBase> MsgBase::NewReader() { return nullptr; }
