// Writing a JAM base: creating one, a new message (its subfields made from the
// text's kludge lines), rewriting a header, deleting a message, the last-read
// records.
#include "msgbase/jam_base.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/bytes.h"
#include "support/helpers.h"
#include "support/text.h"

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Opens the header, index, text and last-read files in that order, each only when the one before
// it succeeded. The first failure picks the error code, and the files opened so far are given up
// together, so a failed call leaves no half-open base.
bool JamBase::CreateBase(const std::string& P) {
  if (HdrFile) CloseBase();
  const std::string name = JamBaseName(P);
  SetPath(name);
  ForceDirs(ExtractDir(P));
  const int32_t mode = StreamMode(stOpenCreate, stShareDenyWrite);
  int32_t error = 0;
  HdrFile = NewFileStream(name + "JHR", mode);
  if (!HdrFile || HdrFile->Status != 0) {
    error = kJamErrHdrCreate;
  } else {
    IdxFile = NewFileStream(name + "JDX", mode);
    if (!IdxFile || IdxFile->Status != 0) {
      error = kJamErrIdxCreate;
    } else {
      TxtFile = NewFileStream(name + "JDT", mode);
      if (!TxtFile || TxtFile->Status != 0) {
        error = kJamErrTxtCreate;
      } else {
        LrdFile = NewFileStream(name + "JLR", mode);
        if (!LrdFile || LrdFile->Status != 0) error = kJamErrLrdOpen;
      }
    }
  }
  if (error != 0) {
    FreeFiles();
    SetError(error);
    return false;
  }
  ResetFiles();
  BaseHdr = JamBaseHeader{};
  std::memcpy(BaseHdr.Signature.data(), kJamSignature, 4);
  DateTimeRec now;
  GetNow(now);
  DateTimeToUnix(now, BaseHdr.DateCreated);
  BaseHdr.ModCounter = 0;
  BaseHdr.ActiveMsgs = 0;
  BaseHdr.PasswordCRC = 0xFFFFFFFFu;
  // Index entry i belongs to message BaseMsgNum + i, so the first message of a new base is number
  // 1.
  BaseHdr.BaseMsgNum = 1;
  unsigned char b[kJamBaseHdrSize];
  EncodeJamBaseHeader(BaseHdr, b);
  HdrFile->Seek(0);
  HdrFile->Write(b, static_cast<uint16_t>(kJamBaseHdrSize));
  // The header has just been written directly, so no change is pending.
  BaseHdrChanged = false;
  IndexCount = 0;
  DropWindows();
  ResetFiles();
  SetOpen(true);
  return true;
}

// Appends one subfield to the header buffer behind those already there: id, a zero word, the text
// length, then the text without a terminator. In an empty area a 5-byte text takes 8 + 5 = 13
// bytes, so SubfieldLen becomes 13 and the next subfield starts there. Nothing reaches the disk
// before WriteMsg.
void JamBase::AddSubfield(uint16_t Id, const std::string& Text) {
  TakeNames();
  if (MsgHdr.SubfieldLen < 0) return;
  const size_t pos = static_cast<size_t>(MsgHdr.SubfieldLen);
  const size_t need = kJamSubfieldHeadSize + Text.size();
  // A subfield that does not fit is dropped silently. Testing pos first keeps the unsigned
  // subtraction from wrapping.
  if (pos > kJamSubfieldAreaSize || need > kJamSubfieldAreaSize - pos) return;
  unsigned char* p = HdrBuf.get() + kJamMsgHdrSize + pos;
  PutU16LE(p, Id);
  PutU16LE(p + 2, 0);
  PutU32LE(p + 4, static_cast<uint32_t>(Text.size()));
  std::memcpy(p + kJamSubfieldHeadSize, Text.data(), Text.size());
  MsgHdr.SubfieldLen = static_cast<int32_t>(pos + need);
  HdrDirty = std::max(HdrDirty, kJamMsgHdrSize + pos + need);
  // The recorded offset counts from the start of the subfield area and points at the text, past
  // the 8-byte head.
  Subfields.push_back({Id, static_cast<uint32_t>(pos + kJamSubfieldHeadSize),
                       static_cast<uint32_t>(Text.size())});
}

// ---- Writing side ----

bool JamBase::StartNewMsg() {
  ResetFiles();
  if (!FilesOpen()) return false;
  // Only the counts in memory grow here; WriteMsg writes the index record, at the IdxPos taken
  // below.
  BaseHdr.ActiveMsgs += 1;
  BaseHdrChanged = true;
  IndexCount += 1;
  // The new message takes the number of the appended index entry.
  SetMsgNum(GetHighMsgNum() - 1);
  MsgHdr = JamMsgHeader{};
  NamesInHdr = 0;
  std::memset(HdrBuf.get(), 0, kHdrBufSize);
  HdrDirty = 0;
  Subfields.clear();
  ClearAddr(OrigAddr);
  ClearAddr(DestAddr);
  MsgFrom.clear();
  MsgTo.clear();
  MsgSubj.clear();
  IdxRec.UserCRC = 0xFFFFFFFFu;
  std::memcpy(MsgHdr.Signature.data(), kJamSignature, 4);
  MsgHdr.Revision = 1;
  IdxPos = IdxFile->GetSize();
  // All ones stands for an absent MSGID or REPLY; WriteMsg replaces it when the text has such a
  // line.
  MsgHdr.MSGIDcrc = 0xFFFFFFFFu;
  MsgHdr.REPLYcrc = 0xFFFFFFFFu;
  MsgHdr.PasswordCRC = 0xFFFFFFFFu;
  MsgHdr.MsgNum = GetMsgNum();
  SetTextStream(NewMemoryStream(65536));
  SetDatesNow();
  return true;
}

// Splits the text into subfields and body, then appends the index record, the header and the body
// to their files. StartNewMsg must have run before, since it sets IdxPos and the text stream.
bool JamBase::WriteMsg() {
  ResetFiles();
  if (!FilesOpen() || !GetTextStream()) return false;
  TakeNames();
  MsgHdr.SubfieldLen = 0;
  Subfields.clear();
  std::vector<char> buf(KludgeBufSize);
  auto body = NewMemoryStream(65536);

  GetOrigDestAddr(OrigAddr, DestAddr);
  AddSubfield(jsfSenderName, MsgFrom);
  AddSubfield(jsfOAddress, AddrToStr4D(OrigAddr));
  AddSubfield(jsfReceiverName, MsgTo);
  const FidoAddr none;
  // A destination equal to a default address counts as unset, and the origin address is stored
  // instead.
  AddSubfield(jsfDAddress, AddrToStr4D(CompareAddr(DestAddr, none) == 0 ? OrigAddr : DestAddr));
  if (!MsgSubj.empty()) AddSubfield(jsfSubject, MsgSubj);
  if (IsAttr(attrFileAttach)) AddSubfield(jsfEnclosedFile, MsgSubj);
  if (IsAttr(attrFileRequest)) AddSubfield(jsfEnclosedFreq, MsgSubj);

  SetTextPos(0);
  while (!EndOfText()) {
    GetTextLine(buf.data(), KludgeBufSize);
    const std::string_view raw(buf.data(), std::strlen(buf.data()));
    // The prefix tests and subfields use the CutText form, while the body receives the raw line.
    const std::string line = CutText(raw);
    auto rest = [&](std::string_view prefix) { return line.substr(prefix.size()); };
    if (StartsWith(line, "\x01MSGID: ")) {
      AddSubfield(jsfMsgId, rest("\x01MSGID: "));
      MsgHdr.MSGIDcrc = NameCrc(rest("\x01MSGID: "));
    } else if (StartsWith(line, "\x01REPLY: ")) {
      AddSubfield(jsfReplyId, rest("\x01REPLY: "));
      MsgHdr.REPLYcrc = NameCrc(rest("\x01REPLY: "));
    } else if (StartsWith(line, "\x01PID: ")) {
      AddSubfield(jsfPid, rest("\x01PID: "));
    } else if (StartsWith(line, "\x01" "FLAGS: ")) {
      // The literal is in two pieces because the hex escape would otherwise take the F as another
      // digit.
      AddSubfield(jsfFlags, rest("\x01" "FLAGS: "));
    } else if (StartsWith(line, "\x01Via ")) {
      AddSubfield(jsfTrace, rest("\x01Via "));
    } else if (StartsWith(line, "SEEN-BY: ")) {
      AddSubfield(jsfSeenBy2D, rest("SEEN-BY: "));
    } else if (StartsWith(line, "\x01PATH: ")) {
      AddSubfield(jsfPath2D, rest("\x01PATH: "));
    } else if (StartsWith(line, "\x01INTL") || StartsWith(line, "\x01" "FMPT") ||
               StartsWith(line, "\x01TOPT")) {
      // not stored: the addresses live in subfields
    } else if (StartsWith(line, "\x01")) {
      // Catches the remaining kludges, without their leading 01h byte. It has to follow the named
      // prefixes, which would otherwise all end up here.
      AddSubfield(jsfFtsKludge, rest("\x01"));
    } else {
      // Every body line gets a CR, even a last one that had none: a text of just "Hi" is stored as
      // 3 bytes.
      body->Write(raw.data(), static_cast<uint16_t>(raw.size()));
      const char cr = '\r';
      body->Write(&cr, 1);
    }
  }
  body->Seek(0);
  // The flags are those of SetMailType: type 1 sets flag 2 alone, which turns the echo attribute
  // on and the other two off.
  SetAttr(attrTypeEcho, TestFlag(2));
  SetAttr(attrTypeNet, TestFlag(1));
  SetAttr(attrTypeLocal, TestFlag(4));

  HdrPos = HdrFile->GetSize();
  IdxRec.UserCRC = NameCrc(MsgTo);
  IdxRec.HdrOffset = HdrPos;
  unsigned char e[kJamIndexRecSize];
  EncodeJamIndexRec(IdxRec, e);
  IdxFile->Seek(IdxPos);
  IdxFile->Write(e, static_cast<uint16_t>(kJamIndexRecSize));
  DropWindows();

  NewTxtPos = TxtFile->GetSize();
  NewTxtLen = body->GetSize();
  MsgHdr.TxtOffset = NewTxtPos;
  MsgHdr.TxtLen = NewTxtLen;
  BaseHdr.ModCounter += 1;
  BaseHdrChanged = true;

  // Encoded last, when lengths, offsets and CRCs are final. It fills the front of the buffer that
  // already holds the subfields, so one write stores both.
  EncodeJamMsgHeader(MsgHdr, HdrBuf.get());
  HdrFile->Seek(HdrPos);
  HdrFile->Write(HdrBuf.get(), static_cast<uint16_t>(kJamMsgHdrSize + MsgHdr.SubfieldLen));
  TxtFile->Seek(MsgHdr.TxtOffset);
  TxtFile->CopyFrom(*body, NewTxtLen);
  const bool ok = HdrFile->Status == 0 && IdxFile->Status == 0 && TxtFile->Status == 0;
  IdxFile->Flush();
  HdrFile->Flush();
  TxtFile->Flush();
  if (LrdFile) LrdFile->Flush();
  return ok;
}

// Overwrites only the fixed part of the header at HdrPos. The subfields behind it stay as stored,
// so changed names or addresses are not saved by this.
bool JamBase::RewriteHeader() {
  if (!HdrFile) return false;
  ResetFiles();
  unsigned char b[kJamMsgHdrSize];
  EncodeJamMsgHeader(MsgHdr, b);
  DropWindows();
  HdrFile->Seek(HdrPos);
  HdrFile->Write(b, static_cast<uint16_t>(kJamMsgHdrSize));
  return HdrFile->Status == 0;
}

// Frees the index entry only; header and text stay in their files, and other messages keep their
// numbers.
bool JamBase::DeleteMsg() {
  ResetFiles();
  // Only an existing message is deleted: an unpositioned base (number 0) or a free
  // entry leaves the index alone.
  if (!MsgExists(GetMsgNum())) return false;
  // With BaseMsgNum 1, message 3 has its record at (3 - 1) * 8 = 16.
  IdxPos = static_cast<int32_t>((static_cast<int64_t>(GetMsgNum()) - BaseHdr.BaseMsgNum) *
                                static_cast<int64_t>(kJamIndexRecSize));
  const JamIndexRec freed{0xFFFFFFFFu, -1};
  unsigned char e[kJamIndexRecSize];
  EncodeJamIndexRec(freed, e);
  IdxFile->Seek(IdxPos);
  IdxFile->Write(e, static_cast<uint16_t>(kJamIndexRecSize));
  DropWindows();
  const bool ok = IdxFile->Status == 0;
  BaseHdr.ActiveMsgs -= 1;
  BaseHdrChanged = true;
  // Steps back so that SeekNext, which increments before it tests, goes on behind the deleted
  // message: after deleting 3 it tries 3, now free, then 4.
  SetMsgNum(GetMsgNum() - 1);
  return ok;
}

// Updates the first record with this UserID, or appends one when none matches. Both read marks are
// set to Num, even when it is lower than before.
void JamBase::SetLastRead(int32_t User, int32_t Num) {
  ResetFiles();
  if (!FilesOpen()) return;
  if (!LrdFile) {
    LrdFile = NewFileStream(GetPath() + "JLR", StreamMode(stOpenCreate, stShareCompat));
    if (!LrdFile || LrdFile->Status != 0) {
      LrdFile.reset();
      SetError(kJamErrLrdOpen);
      return;
    }
  }
  const int32_t size = LrdFile->GetSize();
  // Division drops an incomplete record at the end: 40 bytes give 2 records of 16, and a new one
  // would go to offset 32.
  const int64_t records = size > 0 ? size / static_cast<int32_t>(kJamLastReadSize) : 0;
  unsigned char b[kJamLastReadSize];
  LrdFile->Seek(0);
  for (int64_t i = 0; i < records; ++i) {
    LrdFile->Read(b, static_cast<uint16_t>(kJamLastReadSize));
    if (LrdFile->Status != 0) break;
    JamLastRead r;
    DecodeJamLastRead(b, sizeof b, r);
    if (r.UserID == User) {
      r.LastReadMsg = Num;
      r.HighReadMsg = Num;
      EncodeJamLastRead(r, b);
      // The read moved the position past this record, so the write has to seek back to it.
      LrdFile->Seek(static_cast<int32_t>(i * static_cast<int64_t>(kJamLastReadSize)));
      LrdFile->Write(b, static_cast<uint16_t>(kJamLastReadSize));
      LrdFile->Flush();
      return;
    }
  }
  // The loop may have ended on a failed read that left Status nonzero.
  LrdFile->Reset();
  const JamLastRead r{static_cast<uint32_t>(User), User, Num, Num};
  EncodeJamLastRead(r, b);
  LrdFile->Seek(static_cast<int32_t>(records * static_cast<int64_t>(kJamLastReadSize)));
  LrdFile->Write(b, static_cast<uint16_t>(kJamLastReadSize));
  LrdFile->Flush();
}
