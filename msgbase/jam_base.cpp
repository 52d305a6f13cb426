#include "msgbase/jam_base.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "support/bytes.h"
#include "support/helpers.h"
#include "support/text.h"

namespace {

// Stream mode: access code in the low byte, sharing in the high byte.
constexpr int32_t Mode(int32_t access, int32_t share) { return access | (share << 8); }

// The platform's code for an open refused for lack of permission.
constexpr int32_t kStatusAccessDenied = 5;

// Index entries read ahead in one piece (32 KB).
constexpr int64_t kIndexWindow = 4096;
// Last-read records read in one piece (32 KB).
constexpr int64_t kLastReadChunk = 2048;
// Body text is moved in pieces of this size.
constexpr int64_t kCopyPiece = 32768;

constexpr size_t kHdrBufSize = kJamMsgHdrSize + kJamSubfieldAreaSize;

// Bytes of the next message's header, and of the text after a loaded one, asked
// into the cache while a message is worked on.
constexpr size_t kHeaderLookAhead = 768;
constexpr size_t kTextLookAhead = 2048;

const unsigned char kJamSignature[4] = {'J', 'A', 'M', 0};

std::string BaseName(const std::string& P) {
  if (!P.empty() && P.back() == '.') return P;
  return P + ".";
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

constexpr unsigned char kLF = 0x0A;
// What the origin's MSGID line is searched by, and how it is rebuilt.
constexpr std::string_view kMsgIdKey = "\x01MSGID:";
constexpr std::string_view kMsgIdPrefix = "\x01MSGID: ";

// "\x01MSGID: ", the address text, a blank and the serial at O (no line end);
// returns the length written.
size_t PutMsgIdText(char* O, const char* AddrText, size_t AddrLen, std::string_view Serial) {
  size_t b = 0;
  std::memcpy(O, kMsgIdPrefix.data(), kMsgIdPrefix.size());
  b += kMsgIdPrefix.size();
  std::memcpy(O + b, AddrText, AddrLen);
  b += AddrLen;
  O[b++] = ' ';
  if (!Serial.empty()) std::memcpy(O + b, Serial.data(), Serial.size());
  return b + Serial.size();
}

// The text line a kludge-like subfield becomes; empty when the kind gives none.
constexpr std::string_view LinePrefix(uint16_t kind) {
  switch (kind) {
    case jsfMsgId: return "\x01MSGID: ";
    case jsfReplyId: return "\x01REPLY: ";
    case jsfPid: return "\x01PID: ";
    case jsfFtsKludge: return "\x01";
    case jsfFlags: return "\x01" "FLAGS: ";
    case jsfTrace: return "\x01Via ";
    case jsfSeenBy2D: return "SEEN-BY: ";
    case jsfPath2D: return "\x01PATH: ";
    default: return {};
  }
}

// A line prefix in 16 bytes, so that it is copied with one fixed-size move.
struct PaddedPrefix {
  char Text[16] = {};
  size_t Len = 0;
};

constexpr PaddedPrefix Pad(std::string_view s) {
  PaddedPrefix p;
  for (size_t i = 0; i < s.size(); ++i) p.Text[i] = s[i];
  p.Len = s.size();
  return p;
}

const PaddedPrefix kPrefixes[] = {
    Pad(LinePrefix(jsfMsgId)), Pad(LinePrefix(jsfReplyId)), Pad(LinePrefix(jsfPid)),
    Pad(LinePrefix(jsfFtsKludge)), Pad(LinePrefix(jsfFlags)), Pad(LinePrefix(jsfTrace)),
    Pad(LinePrefix(jsfSeenBy2D)), Pad(LinePrefix(jsfPath2D)), Pad({})};

const PaddedPrefix& PrefixOf(uint16_t kind) {
  switch (kind) {
    case jsfMsgId: return kPrefixes[0];
    case jsfReplyId: return kPrefixes[1];
    case jsfPid: return kPrefixes[2];
    case jsfFtsKludge: return kPrefixes[3];
    case jsfFlags: return kPrefixes[4];
    case jsfTrace: return kPrefixes[5];
    case jsfSeenBy2D: return kPrefixes[6];
    case jsfPath2D: return kPrefixes[7];
    default: return kPrefixes[8];
  }
}

// Whether P[0, N) holds a CR or a zero byte (either ends a text line), eight
// bytes at a time.
bool HasLineEnd(const char* P, size_t N) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= N; i += 8) {
    uint64_t w;
    std::memcpy(&w, P + i, 8);
    const uint64_t x = w ^ (kOnes * 0x0D);
    if ((((w - kOnes) & ~w) | ((x - kOnes) & ~x)) & kHigh) return true;
  }
  for (; i < N; ++i) {
    if (P[i] == '\r' || P[i] == 0) return true;
  }
  return false;
}

// The N-th word (from 1) of S, words being maximal runs of characters other than
// a blank: ExtractWord(N, S, " ") without the copy.
std::string_view SpaceWord(int N, std::string_view S) {
  int count = 0;
  size_t i = 0;
  while (i < S.size()) {
    while (i < S.size() && S[i] == ' ') ++i;
    if (i == S.size()) break;
    const size_t start = i;
    while (i < S.size() && S[i] != ' ') ++i;
    if (++count == N) return S.substr(start, i - start);
  }
  return {};
}

}  // namespace

// ---- Record codecs ----

bool DecodeJamBaseHeader(const unsigned char* p, size_t n, JamBaseHeader& H) {
  unsigned char b[kJamBaseHdrSize] = {};
  std::memcpy(b, p, std::min(n, kJamBaseHdrSize));
  std::memcpy(H.Signature.data(), b, 4);
  H.DateCreated = GetS32LE(b + 4);
  H.ModCounter = GetS32LE(b + 8);
  H.ActiveMsgs = GetS32LE(b + 12);
  H.PasswordCRC = GetU32LE(b + 16);
  H.BaseMsgNum = GetS32LE(b + 20);
  std::memcpy(H.Reserved.data(), b + 24, H.Reserved.size());
  return n >= kJamBaseHdrSize;
}

void EncodeJamBaseHeader(const JamBaseHeader& H, unsigned char* out) {
  std::memcpy(out, H.Signature.data(), 4);
  PutS32LE(out + 4, H.DateCreated);
  PutS32LE(out + 8, H.ModCounter);
  PutS32LE(out + 12, H.ActiveMsgs);
  PutU32LE(out + 16, H.PasswordCRC);
  PutS32LE(out + 20, H.BaseMsgNum);
  std::memcpy(out + 24, H.Reserved.data(), H.Reserved.size());
}

bool DecodeJamMsgHeader(const unsigned char* p, size_t n, JamMsgHeader& H) {
  // Fewer bytes than the fixed part read as zeros past them.
  unsigned char padded[kJamMsgHdrSize];
  const unsigned char* b = p;
  if (n < kJamMsgHdrSize) {
    std::memset(padded, 0, sizeof padded);
    if (n > 0) std::memcpy(padded, p, n);
    b = padded;
  }
  std::memcpy(H.Signature.data(), b, 4);
  H.Revision = GetU16LE(b + 4);
  H.ReservedWord = GetU16LE(b + 6);
  H.SubfieldLen = GetS32LE(b + 8);
  H.TimesRead = GetS32LE(b + 12);
  H.MSGIDcrc = GetU32LE(b + 16);
  H.REPLYcrc = GetU32LE(b + 20);
  H.ReplyTo = GetS32LE(b + 24);
  H.Reply1st = GetS32LE(b + 28);
  H.ReplyNext = GetS32LE(b + 32);
  H.DateWritten = GetS32LE(b + 36);
  H.DateReceived = GetS32LE(b + 40);
  H.DateProcessed = GetS32LE(b + 44);
  H.MsgNum = GetS32LE(b + 48);
  H.Attribute = GetU32LE(b + 52);
  H.Attribute2 = GetU32LE(b + 56);
  H.TxtOffset = GetS32LE(b + 60);
  H.TxtLen = GetS32LE(b + 64);
  H.PasswordCRC = GetU32LE(b + 68);
  H.Cost = GetS32LE(b + 72);
  return n >= kJamMsgHdrSize;
}

void EncodeJamMsgHeader(const JamMsgHeader& H, unsigned char* out) {
  std::memcpy(out, H.Signature.data(), 4);
  PutU16LE(out + 4, H.Revision);
  PutU16LE(out + 6, H.ReservedWord);
  PutS32LE(out + 8, H.SubfieldLen);
  PutS32LE(out + 12, H.TimesRead);
  PutU32LE(out + 16, H.MSGIDcrc);
  PutU32LE(out + 20, H.REPLYcrc);
  PutS32LE(out + 24, H.ReplyTo);
  PutS32LE(out + 28, H.Reply1st);
  PutS32LE(out + 32, H.ReplyNext);
  PutS32LE(out + 36, H.DateWritten);
  PutS32LE(out + 40, H.DateReceived);
  PutS32LE(out + 44, H.DateProcessed);
  PutS32LE(out + 48, H.MsgNum);
  PutU32LE(out + 52, H.Attribute);
  PutU32LE(out + 56, H.Attribute2);
  PutS32LE(out + 60, H.TxtOffset);
  PutS32LE(out + 64, H.TxtLen);
  PutU32LE(out + 68, H.PasswordCRC);
  PutS32LE(out + 72, H.Cost);
}

bool DecodeJamIndexRec(const unsigned char* p, size_t n, JamIndexRec& R) {
  ByteReader r(p, n);
  R.UserCRC = r.U32();
  R.HdrOffset = r.S32();
  return !r.Failed();
}

void EncodeJamIndexRec(const JamIndexRec& R, unsigned char* out) {
  PutU32LE(out, R.UserCRC);
  PutS32LE(out + 4, R.HdrOffset);
}

bool DecodeJamLastRead(const unsigned char* p, size_t n, JamLastRead& R) {
  ByteReader r(p, n);
  R.UserCRC = r.U32();
  R.UserID = r.S32();
  R.LastReadMsg = r.S32();
  R.HighReadMsg = r.S32();
  return !r.Failed();
}

void EncodeJamLastRead(const JamLastRead& R, unsigned char* out) {
  PutU32LE(out, R.UserCRC);
  PutS32LE(out + 4, R.UserID);
  PutS32LE(out + 8, R.LastReadMsg);
  PutS32LE(out + 12, R.HighReadMsg);
}

std::vector<JamSubfieldRef> WalkJamSubfields(const unsigned char* area, size_t held,
                                             int32_t SubfieldLen) {
  std::vector<JamSubfieldRef> out;
  WalkJamSubfields(area, held, SubfieldLen, out);
  return out;
}

void WalkJamSubfields(const unsigned char* area, size_t held, int32_t SubfieldLen,
                      std::vector<JamSubfieldRef>& out) {
  out.clear();
  const size_t limit = std::min(held, kJamSubfieldAreaSize);
  size_t pos = 0;
  while (SubfieldLen > 0 && pos < static_cast<size_t>(SubfieldLen)) {
    if (limit - pos < kJamSubfieldHeadSize) break;
    const uint16_t lo = GetU16LE(area + pos);
    const int32_t len = GetS32LE(area + pos + 4);
    if (len < 0) break;
    if (static_cast<size_t>(len) > limit - pos - kJamSubfieldHeadSize) break;
    out.push_back({lo, static_cast<uint32_t>(pos + kJamSubfieldHeadSize),
                   static_cast<uint32_t>(len)});
    pos += kJamSubfieldHeadSize + static_cast<size_t>(len);
  }
}

uint32_t NameCrc(std::string_view S) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : S) crc = Crc32Byte(LowerChar(c), crc);
  return crc;
}

uint32_t JamAttrBit(uint32_t Attr) {
  switch (Attr) {
    case attrPrivate: return 0x4;
    case attrCrash: return 0x100;
    case attrReceived: return 0x8;
    case attrSent: return 0x10;
    case attrFileAttach: return 0x2000;
    case attrInTransit: return 0x2;
    case attrOrphan: return 0x40000;
    case attrKillSent: return 0x20;
    case attrLocal: return 0x1;
    case attrHold: return 0x80;
    case attrFileRequest: return 0x1000;
    case attrReturnReceiptRequest: return 0x10000;
    case attrAuditRequest: return 0x20000;
    case attrTypeLocal: return 0x800000;
    case attrTypeEcho: return 0x1000000;
    case attrTypeNet: return 0x2000000;
    default: return 0;
  }
}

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

std::unique_ptr<BaseStream> JamBase::OpenBaseFile(const std::string& Name, int32_t Share) {
  auto s = NewFileStream(Name, Mode(stOpenReadWrite, Share));
  if (s && s->Status == kStatusAccessDenied) {
    // No write permission: read the base read-only with the same sharing. On a
    // read-only open a deny-all sharing becomes the strongest lock such an open
    // allows (others may still read).
    auto r = NewFileStream(Name, Mode(stOpenRead, Share));
    if (r && r->Status == 0) return r;
  }
  return s;
}

bool JamBase::BaseExists(const std::string& P) {
  const std::string name = BaseName(P);
  return FileExists(name + "JHR") && FileExists(name + "JDX") && FileExists(name + "JDT") &&
         FileExists(name + "JLR");
}

bool JamBase::OpenBase(const std::string& P) {
  if (HdrFile) CloseBase();
  const std::string name = BaseName(P);
  SetPath(name);
  if (!FileExists(name + "JHR")) return SetError(kJamErrHdrMissing), false;
  if (!FileExists(name + "JDX")) return SetError(kJamErrIdxMissing), false;
  if (!FileExists(name + "JDT")) return SetError(kJamErrTxtMissing), false;
  // A base without a .JLR file (hpt writes none) opens all the same; the last-read
  // operations then work without it.
  const bool haveLrd = FileExists(name + "JLR");

  int32_t error = 0;
  HdrFile = OpenBaseFile(name + "JHR", stShareDenyWrite);
  if (!HdrFile || HdrFile->Status != 0) {
    error = kJamErrHdrOpen;
  } else {
    IdxFile = OpenBaseFile(name + "JDX", stShareDenyWrite);
    if (!IdxFile || IdxFile->Status != 0) {
      error = kJamErrIdxOpen;
    } else {
      TxtFile = OpenBaseFile(name + "JDT", stShareDenyWrite);
      if (!TxtFile || TxtFile->Status != 0) {
        error = kJamErrTxtOpen;
      } else if (haveLrd) {
        LrdFile = OpenBaseFile(name + "JLR", stShareCompat);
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
  unsigned char b[kJamBaseHdrSize] = {};
  const int32_t hdrSize = HdrFile->GetSize();
  const size_t n = hdrSize > 0 ? std::min(static_cast<size_t>(hdrSize), kJamBaseHdrSize) : 0;
  HdrFile->Seek(0);
  if (n > 0) HdrFile->Read(b, static_cast<uint16_t>(n));
  HdrFile->Reset();
  DecodeJamBaseHeader(b, kJamBaseHdrSize, BaseHdr);
  BaseHdrChanged = false;

  const int32_t idxSize = IdxFile->GetSize();
  IndexCount = idxSize > 0 ? idxSize / static_cast<int32_t>(kJamIndexRecSize) : 0;
  DropWindows();
  SetOpen(true);
  return true;
}

bool JamBase::CreateBase(const std::string& P) {
  if (HdrFile) CloseBase();
  const std::string name = BaseName(P);
  SetPath(name);
  ForceDirs(ExtractDir(P));
  const int32_t mode = Mode(stOpenCreate, stShareDenyWrite);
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
  BaseHdr.BaseMsgNum = 1;
  unsigned char b[kJamBaseHdrSize];
  EncodeJamBaseHeader(BaseHdr, b);
  HdrFile->Seek(0);
  HdrFile->Write(b, static_cast<uint16_t>(kJamBaseHdrSize));
  BaseHdrChanged = false;
  IndexCount = 0;
  DropWindows();
  ResetFiles();
  SetOpen(true);
  return true;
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

int32_t JamBase::SizeOf(BaseStream& File, int32_t& Known) {
  if (Known < 0) Known = File.GetSize();
  return Known;
}

bool JamBase::ReadIndexEntry(int64_t Pos, JamIndexRec& R) {
  if (!IdxFile || Pos < 0 || Pos >= IndexCount) return false;
  if (Pos < WinFirst || Pos >= WinFirst + WinCount) {
    // Only the index window moves: the header and text windows go on.
    WinFirst = 0;
    WinCount = 0;
    const int64_t first = Pos - Pos % kIndexWindow;
    const int64_t count = std::min<int64_t>(kIndexWindow, IndexCount - first);
    IdxWindow.resize(static_cast<size_t>(count) * kJamIndexRecSize);
    IdxFile->Reset();
    IdxFile->Seek(static_cast<int32_t>(first * static_cast<int64_t>(kJamIndexRecSize)));
    IdxFile->Read(IdxWindow.data(), static_cast<uint16_t>(IdxWindow.size()));
    if (IdxFile->Status != 0) {
      // The file no longer holds the whole window: fall back to the one entry.
      IdxFile->Reset();
      DropWindows();
      unsigned char e[kJamIndexRecSize];
      IdxFile->Seek(static_cast<int32_t>(Pos * static_cast<int64_t>(kJamIndexRecSize)));
      IdxFile->Read(e, static_cast<uint16_t>(kJamIndexRecSize));
      const bool ok = IdxFile->Status == 0;
      IdxFile->Reset();
      return ok && DecodeJamIndexRec(e, sizeof e, R);
    }
    WinFirst = first;
    WinCount = count;
  }
  const size_t off = static_cast<size_t>(Pos - WinFirst) * kJamIndexRecSize;
  return DecodeJamIndexRec(IdxWindow.data() + off, kJamIndexRecSize, R);
}

const unsigned char* JamBase::FetchHeaderBytes(int32_t Pos, size_t Count, int32_t FileSize) {
  if (Count == 0) return HdrBuf.get();
  return HdrAhead.Fetch(*HdrFile, Pos, Count, FileSize);
}

bool JamBase::MsgExists(int32_t Num) {
  JamIndexRec r;
  if (!ReadIndexEntry(static_cast<int64_t>(Num) - BaseHdr.BaseMsgNum, r)) return false;
  return r.HdrOffset != -1;
}

void JamBase::SeekNext() {
  // Below BaseMsgNum the index holds nothing: go straight to the number before it.
  const int64_t before = static_cast<int64_t>(BaseHdr.BaseMsgNum) - 1;
  if (GetMsgNum() < before && before < GetHighMsgNum()) SetMsgNum(static_cast<int32_t>(before));
  // The walk of MsgBase::SeekNext; an entry inside the index window is tested
  // there in place, any other through MsgExists.
  for (;;) {
    if (CurMsg >= GetHighMsgNum()) {
      CurMsg = 0;
      return;
    }
    ++CurMsg;
    const int64_t pos = static_cast<int64_t>(CurMsg) - BaseHdr.BaseMsgNum;
    if (IdxFile && pos >= WinFirst && pos < WinFirst + WinCount && pos >= 0 && pos < IndexCount) {
      const size_t off = static_cast<size_t>(pos - WinFirst) * kJamIndexRecSize;
      if (GetS32LE(IdxWindow.data() + off + 4) != -1) return;
    } else if (MsgExists(CurMsg)) {
      return;
    }
  }
}

void JamBase::SeekPrior() {
  const int64_t low = std::max<int64_t>(1, BaseHdr.BaseMsgNum);
  int64_t n = std::min<int64_t>(GetMsgNum(), static_cast<int64_t>(GetHighMsgNum()) + 1);
  for (;;) {
    if (n <= low) {  // no number below low exists
      SetMsgNum(0);
      return;
    }
    --n;
    if (MsgExists(static_cast<int32_t>(n))) {
      SetMsgNum(static_cast<int32_t>(n));
      return;
    }
  }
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

bool JamBase::OpenMsg() { return LoadHeader(true); }

bool JamBase::OpenMsgHeader() { return LoadHeader(false); }

// The line a subfield becomes: the prefix and the data cut to 255, then cut to
// 255 as a whole (no prefix is that long), and a CR, added to B; returns its
// length without the CR. The prefix goes in as one 16-byte move, the data in
// 16-byte moves where the bytes read past it still lie before End.
[[gnu::always_inline]] inline size_t JamBase::PutLine(LineBuf& B, const char* Prefix,
                                                      size_t PrefixLen, const unsigned char* Data,
                                                      uint32_t Len, const unsigned char* End) {
  const size_t d = std::min<size_t>(Len, kMaxText - PrefixLen);
  char* o = B.Room(16 + kMaxText + 16 + 1);
  std::memcpy(o, Prefix, 16);
  if (static_cast<size_t>(End - Data) >= (d + 15) / 16 * 16) {
    for (size_t i = 0; i < d; i += 16) std::memcpy(o + PrefixLen + i, Data + i, 16);
  } else {
    std::memcpy(o + PrefixLen, Data, d);
  }
  o[PrefixLen + d] = '\r';
  B.Size += PrefixLen + d + 1;
  return PrefixLen + d;
}

// Loading a message. The text is the kludge lines made from subfields, the body
// and the trace, SEEN-BY and PATH lines, after which SetOrigAddr(OrigAddr, False)
// rebuilds the MSGID line from the OADDRESS address. When the effect of that
// rebuild is known in advance (see RebuildMsgIdLine), the lines are built with it
// applied and the text is written once; otherwise the text is written as built
// and the general SetOrigAddr and SetDestAddr run over it.
bool JamBase::LoadHeader(bool WithBody) {
  CloseMsg();
  ResetFiles();
  if (!FilesOpen()) return SetError(kJamErrRead), false;
  MsgHdr = JamMsgHeader{};
  Subfields.clear();
  // The header buffer holds nothing of the previous message once this one is
  // loaded or has failed (zeroed here on failure, overwritten on success).
  const auto fail = [this](int32_t Code) {
    TakeNames();
    std::memset(HdrBuf.get(), 0, HdrDirty);
    HdrDirty = 0;
    SetError(Code);
    return false;
  };

  const int64_t pos = static_cast<int64_t>(GetMsgNum()) - BaseHdr.BaseMsgNum;
  if (!ReadIndexEntry(pos, IdxRec)) return fail(kJamErrRead);
  IdxPos = static_cast<int32_t>(pos * static_cast<int64_t>(kJamIndexRecSize));

  const int32_t hdrSize = SizeOf(*HdrFile, HdrSizeSeen);
  if (IdxRec.HdrOffset < 0 || IdxRec.HdrOffset > hdrSize) return fail(kJamErrBadHdrOffset);
  HdrPos = IdxRec.HdrOffset;
  // At most 76 bytes of fixed part and 12288 of subfields, as far as the file goes.
  const size_t n = std::min(static_cast<size_t>(hdrSize - HdrPos), kHdrBufSize);
  const unsigned char* src = FetchHeaderBytes(HdrPos, n, hdrSize);
  if (!src) return fail(kJamErrRead);
  // A header cut short by the end of the file reads as zeros past it, never as
  // fields of the previous message.
  DecodeJamMsgHeader(src, std::min(n, kJamMsgHdrSize), MsgHdr);
  const unsigned char* area = src + kJamMsgHdrSize;
  const size_t held = n > kJamMsgHdrSize ? n - kJamMsgHdrSize : 0;
  const unsigned char* const end = src + n;  // the bytes fetched

  const int32_t txtSize = SizeOf(*TxtFile, TxtSizeSeen);
  if (MsgHdr.TxtOffset < 0 || MsgHdr.TxtOffset > txtSize) {
    // The subfields stay readable (GetSubfield); the names are those of before.
    for (const JamSubfieldRef& r : WalkJamSubfields(area, held, MsgHdr.SubfieldLen)) Subfields.push_back(r);
    size_t used = std::min(n, kJamMsgHdrSize);
    if (!Subfields.empty()) used = kJamMsgHdrSize + Subfields.back().DataOffset + Subfields.back().DatLen;
    TakeNames();
    KeepHeader(src, used);
    SetError(kJamErrBadTxtOffset);
    return false;
  }

  // While this message is worked on, the next one's header (where the next index
  // entry puts it) and the text after this one (most often the next text) come
  // into the cache, as far as the read-ahead windows hold them already.
  {
    const int64_t nextPos = pos + 1;
    if (nextPos >= WinFirst && nextPos < WinFirst + WinCount) {
      const int32_t nextHdr = GetS32LE(IdxWindow.data() + static_cast<size_t>(nextPos - WinFirst) * kJamIndexRecSize + 4);
      if (const unsigned char* h = HdrAhead.Held(*HdrFile, nextHdr, kHeaderLookAhead)) {
        PrefetchBytes<kHeaderLookAhead>(h);
      }
    }
    if (WithBody) {
      const int64_t textEnd =
          MsgHdr.TxtOffset + std::clamp<int64_t>(MsgHdr.TxtLen, 0, static_cast<int64_t>(txtSize) - MsgHdr.TxtOffset);
      if (const unsigned char* t = TxtAhead.Held(*TxtFile, textEnd, kTextLookAhead)) {
        PrefetchBytes<kTextLookAhead>(t);
      }
    }
  }

  ClearAddr(OrigAddr);
  ClearAddr(DestAddr);
  // The names as views of the subfields' bytes where KeepHeader puts them.
  NamesInHdr = 7;
  NameView[0] = NameView[1] = NameView[2] = std::string_view();
  Built.Size = 0;
  Trail.Size = 0;
  // Netmail gets INTL and FMPT lines from the general SetOrigAddr: its effect is
  // not built in advance. DestAddr serves only SetDestAddr, which acts on netmail
  // alone.
  const bool net = TestFlag(1);
  // OrigAddr as AddrToStr writes it, when that is the text of the OADDRESS
  // subfield it was read from.
  std::string_view origText;
  bool origIsText = false;
  // The first line of Built that the search for "\x01MSGID:" stops at, and
  // whether a line up to it ends early at a CR or zero byte inside its data.
  size_t msgIdAt = 0, msgIdLen = 0;
  bool msgIdFound = false, broken = false;
  // Trace, SEEN-BY and PATH subfields met kind after kind go to Trail at once.
  int trailRank = 0;
  bool trailInOrder = true;

  // Where bytes of the fetched header lie once KeepHeader has copied them.
  const auto kept = [&](const unsigned char* Data, size_t Len) {
    return std::string_view(reinterpret_cast<const char*>(HdrBuf.get()) + (Data - src), Len);
  };
  const auto kludge = [&](const PaddedPrefix& P, const unsigned char* Data, uint32_t Len) {
    const size_t start = Built.Size;
    const size_t lineLen = PutLine(Built, P.Text, P.Len, Data, Len, end);
    if (msgIdFound || broken) return;
    const char* line = Built.Data.get() + start;
    if (HasLineEnd(line + P.Len, lineLen - P.Len)) {
      broken = true;
    } else if (lineLen >= kMsgIdKey.size() && std::memcmp(line, kMsgIdKey.data(), kMsgIdKey.size()) == 0) {
      msgIdFound = true;
      msgIdAt = start;
      msgIdLen = lineLen;
    }
  };
  const auto trail = [&](int Rank, const PaddedPrefix& P, const unsigned char* Data, uint32_t Len) {
    if (!WithBody) return;
    if (Rank < trailRank) trailInOrder = false;
    trailRank = Rank;
    if (trailInOrder) PutLine(Trail, P.Text, P.Len, Data, Len, end);
  };

  // The subfield walk of WalkJamSubfields, each subfield handled as it is met.
  const size_t limit = std::min(held, kJamSubfieldAreaSize);
  const int32_t sfLen = MsgHdr.SubfieldLen;
  size_t at = 0;
  while (sfLen > 0 && at < static_cast<size_t>(sfLen)) {
    if (limit - at < kJamSubfieldHeadSize) break;
    const uint16_t kind = GetU16LE(area + at);
    const int32_t len = GetS32LE(area + at + 4);
    if (len < 0 || static_cast<size_t>(len) > limit - at - kJamSubfieldHeadSize) break;
    const uint32_t datLen = static_cast<uint32_t>(len);
    const unsigned char* data = area + at + kJamSubfieldHeadSize;
    Subfields.push_back({kind, static_cast<uint32_t>(at + kJamSubfieldHeadSize), datLen});
    at += kJamSubfieldHeadSize + datLen;
    const std::string_view text(reinterpret_cast<const char*>(data), std::min<size_t>(datLen, kMaxText));
    switch (kind) {
      case jsfOAddress:
        origIsText = ParseCanonicalAddr(text, OrigAddr);
        if (origIsText) {
          origText = text;
        } else {
          StrToAddr(text, OrigAddr);
        }
        break;
      case jsfDAddress:
        if (net) StrToAddr(text, DestAddr);
        break;
      case jsfSenderName: NameView[0] = kept(data, text.size()); break;
      case jsfReceiverName: NameView[1] = kept(data, text.size()); break;
      case jsfSubject: NameView[2] = kept(data, text.size()); break;
      case jsfEnclosedFile:
        if (IsAttr(attrFileAttach)) NameView[2] = kept(data, text.size());
        break;
      case jsfEnclosedFreq:
        if (IsAttr(attrFileRequest)) NameView[2] = kept(data, text.size());
        break;
      case jsfMsgId: kludge(kPrefixes[0], data, datLen); break;
      case jsfReplyId: kludge(kPrefixes[1], data, datLen); break;
      case jsfPid: kludge(kPrefixes[2], data, datLen); break;
      case jsfFtsKludge: kludge(kPrefixes[3], data, datLen); break;
      case jsfFlags: kludge(kPrefixes[4], data, datLen); break;
      case jsfTrace: trail(0, kPrefixes[5], data, datLen); break;
      case jsfSeenBy2D: trail(1, kPrefixes[6], data, datLen); break;
      case jsfPath2D: trail(2, kPrefixes[7], data, datLen); break;
      default: break;
    }
  }
  if (!trailInOrder) PutTrailLines(area, end);
  KeepHeader(src, Subfields.empty() ? std::min(n, kJamMsgHdrSize) : kJamMsgHdrSize + at);

  // The stored body, as far as the file holds it after TxtOffset; its first piece
  // is fetched now, as the byte after the kludge lines may matter below.
  int64_t bodyLen = 0;
  const unsigned char* first = nullptr;
  if (WithBody) {
    bodyLen = std::clamp<int64_t>(MsgHdr.TxtLen, 0, static_cast<int64_t>(txtSize) - MsgHdr.TxtOffset);
    if (bodyLen > 0) {
      first = TxtAhead.Fetch(*TxtFile, MsgHdr.TxtOffset,
                             static_cast<size_t>(std::min(bodyLen, kCopyPiece)), txtSize);
    }
  }

  bool general = net;
  if (!general && OrigAddr.Zone != 0) {
    // The byte of the text after the kludge lines: -1 at the end of the text.
    int next = -1;
    if (first != nullptr) {
      next = first[0];
    } else if (Trail.Size > 0) {
      next = static_cast<unsigned char>(Trail.Data[0]);
    }
    std::string formatted;
    if (!origIsText) {
      formatted = AddrToStr(OrigAddr);
      origText = formatted;
    }
    const char* addr = origText.data();
    const size_t addrLen = origText.size();
    if (broken) {
      general = true;
    } else if (msgIdFound) {
      general = !RebuildMsgIdLine(msgIdAt, msgIdLen, next, addr, addrLen);
    } else {
      general = !AddMsgIdLine(bodyLen, first, addr, addrLen);
    }
  }

  // The whole text goes to the stream in one write; a long body is copied on its
  // own, piece by piece.
  const bool inOne = bodyLen <= kCopyPiece;
  StartText();
  BaseStream& T = *GetTextStream();
  T.Seek(0);
  // Most often the kludge lines, the body and the trail lines go straight into the
  // first block of the kept stream.
  const size_t bodyIn = first != nullptr && inOne ? static_cast<size_t>(bodyLen) : 0;
  const size_t whole = Built.Size + bodyIn + (inOne ? Trail.Size : 0);
  unsigned char* room = nullptr;
  if (inOne && whole <= static_cast<size_t>(INT32_MAX) && typeid(T) == typeid(MemoryStream)) {
    room = static_cast<MemoryStream&>(T).Room(static_cast<int32_t>(whole));
  }
  if (room != nullptr) {
    if (Built.Size > 0) std::memcpy(room, Built.Data.get(), Built.Size);
    if (bodyIn > 0) std::memcpy(room + Built.Size, first, bodyIn);
    if (Trail.Size > 0) std::memcpy(room + Built.Size + bodyIn, Trail.Data.get(), Trail.Size);
    static_cast<MemoryStream&>(T).Wrote(static_cast<int32_t>(whole));
  } else if (inOne) {
    if (bodyIn > 0) {
      std::memcpy(Built.Room(bodyIn), first, bodyIn);
      Built.Size += bodyIn;
    }
    if (Trail.Size > 0) {
      std::memcpy(Built.Room(Trail.Size), Trail.Data.get(), Trail.Size);
      Built.Size += Trail.Size;
    }
    WriteLines(Built);
  } else {
    WriteLines(Built);
    if (first != nullptr) CopyBody(bodyLen, first);
    WriteLines(Trail);
  }
  if (general) {
    if (OrigAddr.Zone != 0) SetOrigAddr(OrigAddr, false);
    if (DestAddr.Zone != 0) SetDestAddr(DestAddr);
  }
  GetTextStream()->Seek(0);
  return true;
}

// SetOrigAddr(OrigAddr, False) finds the first line of the text that begins with
// "\x01MSGID:" (reading at most 254 of its characters), takes the third blank-
// separated word of what it read as the serial and puts "\x01MSGID: ", the address,
// a blank and the serial in place of the line and its terminator. Here that line
// is the one at At (Len characters) in Built, every line before it a whole line,
// so the search stops there in the text as well; its terminator is the CR after
// it, and an LF right after that CR (Next, the byte after the kludge lines, when the line
// is the last one) would belong to it: that case is left to the general path.
bool JamBase::RebuildMsgIdLine(size_t At, size_t Len, int Next, const char* AddrText,
                               size_t AddrLen) {
  if (At + Len + 1 == Built.Size && Next == kLF) return false;
  const char* line = Built.Data.get() + At;
  KludgeStart = static_cast<int32_t>(At);
  KludgeEnd = static_cast<int32_t>(At + Len + 1);
  // Most often the line already reads so: "\x01MSGID: ", the address, a blank and
  // a serial without blanks, all of it read.
  const size_t pre = kMsgIdPrefix.size();
  if (Len < kMaxText && Len > pre + AddrLen &&
      std::memcmp(line, kMsgIdPrefix.data(), pre) == 0 &&
      std::memcmp(line + pre, AddrText, AddrLen) == 0 && line[pre + AddrLen] == ' ' &&
      std::memchr(line + pre + AddrLen + 1, ' ', Len - pre - AddrLen - 1) == nullptr) {
    return true;
  }
  const std::string_view read(line, std::min<size_t>(Len, kMaxText - 1));
  const std::string_view serial = SpaceWord(3, read);
  char built[kMsgIdPrefix.size() + 32 + 1 + kMaxText];
  const size_t b = PutMsgIdText(built, AddrText, AddrLen, serial);
  if (b != Len || std::memcmp(built, line, Len) != 0) Built.Replace(At, Len, built, b);
  return true;
}

// Without a "\x01MSGID:" line anywhere in the text, SetOrigAddr(OrigAddr, False)
// adds "\x01MSGID: ", the address, a blank and a new serial as a line where the
// kludge lines at the start of the text end. Here every line of Built (the kludge lines) is a whole
// kludge line; the rest of the text is the body (when its first piece is all of
// it) and Trail: a body without a byte 01h holds no kludge line and begins with
// none, and Trail holds no such line when the key does not occur in it at all.
// So the line goes right after the kludge lines, unless an LF right after them would
// belong to their last line or the text goes on with Trail alone (which may begin
// with a kludge line): those cases, and the others, are left to the general path.
bool JamBase::AddMsgIdLine(int64_t BodyLen, const unsigned char* First, const char* AddrText,
                           size_t AddrLen) {
  if (Built.Size == 0) return false;
  if (BodyLen > 0) {
    if (First == nullptr || BodyLen > kCopyPiece || First[0] == kLF) return false;
    if (std::memchr(First, 0x01, static_cast<size_t>(BodyLen)) != nullptr) return false;
    if (std::string_view(Trail.Data.get(), Trail.Size).find(kMsgIdKey) != std::string_view::npos) {
      return false;
    }
  } else if (Trail.Size > 0) {
    return false;
  }
  const std::string serial = NewSerial();
  char* o = Built.Room(kMsgIdPrefix.size() + AddrLen + 1 + serial.size() + 1);
  size_t b = PutMsgIdText(o, AddrText, AddrLen, serial);
  o[b++] = '\r';
  Built.Size += b;
  return true;
}

char* JamBase::LineBuf::Grow(size_t N) {
  const size_t cap = std::max<size_t>({Cap * 2, Size + N, 4096});
  std::unique_ptr<char[]> d(new char[cap]);
  if (Size > 0) std::memcpy(d.get(), Data.get(), Size);
  Data = std::move(d);
  Cap = cap;
  return Data.get() + Size;
}

void JamBase::LineBuf::Replace(size_t At, size_t Count, const char* P, size_t N) {
  const size_t rest = Size - At - Count;
  if (N > Count) Room(N - Count);
  char* d = Data.get();
  std::memmove(d + At + N, d + At + Count, rest);
  std::memcpy(d + At, P, N);
  Size = At + N + rest;
}

void JamBase::PutTrailLines(const unsigned char* Area, const unsigned char* End) {
  Trail.Size = 0;
  for (const uint16_t kind : {jsfTrace, jsfSeenBy2D, jsfPath2D}) {
    for (const JamSubfieldRef& s : Subfields) {
      if (s.LoID == kind) PutLine(Trail, PrefixOf(kind).Text, PrefixOf(kind).Len, Area + s.DataOffset, s.DatLen, End);
    }
  }
}

void JamBase::WriteLines(const LineBuf& B) {
  BaseStream& T = *GetTextStream();
  for (size_t i = 0; i < B.Size; i += 65535) {
    const size_t n = std::min<size_t>(65535, B.Size - i);
    T.Write(B.Data.get() + i, static_cast<uint16_t>(n));
  }
}

void JamBase::KeepHeader(const unsigned char* Src, size_t Used) {
  std::memcpy(HdrBuf.get(), Src, Used);
  if (HdrDirty > Used) std::memset(HdrBuf.get() + Used, 0, HdrDirty - Used);
  HdrDirty = Used;
}

// Count bytes of the .JDT file from the header's text offset (Count within the
// file), through the read-ahead window in pieces of kCopyPiece.
void JamBase::CopyBody(int64_t Count, const unsigned char* First) {
  if (Count <= 0) return;
  BaseStream* text = GetTextStream();
  const int32_t size = SizeOf(*TxtFile, TxtSizeSeen);
  int64_t pos = MsgHdr.TxtOffset;
  const unsigned char* p = First;
  while (Count > 0) {
    const int64_t n = std::min(Count, kCopyPiece);
    if (p == nullptr) p = TxtAhead.Fetch(*TxtFile, pos, static_cast<size_t>(n), size);
    if (p == nullptr) break;  // the file shrank under us: keep what was read
    text->Write(p, static_cast<uint16_t>(n));
    p = nullptr;
    pos += n;
    Count -= n;
  }
}

bool JamBase::GetSubfield(int32_t Index, uint16_t& Id, std::string& Text) {
  if (Index < 1 || static_cast<size_t>(Index) > Subfields.size()) return false;
  const JamSubfieldRef& s = Subfields[static_cast<size_t>(Index) - 1];
  Id = s.LoID;
  const char* d = reinterpret_cast<const char*>(HdrBuf.get() + kJamMsgHdrSize + s.DataOffset);
  Text = CutText(std::string_view(d, s.DatLen));
  return true;
}

void JamBase::AddSubfield(uint16_t Id, const std::string& Text) {
  TakeNames();
  if (MsgHdr.SubfieldLen < 0) return;
  const size_t pos = static_cast<size_t>(MsgHdr.SubfieldLen);
  const size_t need = kJamSubfieldHeadSize + Text.size();
  if (pos > kJamSubfieldAreaSize || need > kJamSubfieldAreaSize - pos) return;
  unsigned char* p = HdrBuf.get() + kJamMsgHdrSize + pos;
  PutU16LE(p, Id);
  PutU16LE(p + 2, 0);
  PutU32LE(p + 4, static_cast<uint32_t>(Text.size()));
  std::memcpy(p + kJamSubfieldHeadSize, Text.data(), Text.size());
  MsgHdr.SubfieldLen = static_cast<int32_t>(pos + need);
  HdrDirty = std::max(HdrDirty, kJamMsgHdrSize + pos + need);
  Subfields.push_back({Id, static_cast<uint32_t>(pos + kJamSubfieldHeadSize),
                       static_cast<uint32_t>(Text.size())});
}

void JamBase::TakeNames() {
  if (NamesInHdr == 0) return;
  if (NamesInHdr & 1) MsgFrom.assign(NameView[0]);
  if (NamesInHdr & 2) MsgTo.assign(NameView[1]);
  if (NamesInHdr & 4) MsgSubj.assign(NameView[2]);
  NamesInHdr = 0;
}

std::string JamBase::GetFrom() { return NamesInHdr & 1 ? std::string(NameView[0]) : MsgFrom; }
std::string JamBase::GetTo() { return NamesInHdr & 2 ? std::string(NameView[1]) : MsgTo; }
std::string JamBase::GetSubj() { return NamesInHdr & 4 ? std::string(NameView[2]) : MsgSubj; }
void JamBase::GetNames(std::string& From, std::string& To, std::string& Subj) {
  if (NamesInHdr & 1) From.assign(NameView[0]); else From = MsgFrom;
  if (NamesInHdr & 2) To.assign(NameView[1]); else To = MsgTo;
  if (NamesInHdr & 4) Subj.assign(NameView[2]); else Subj = MsgSubj;
}
// A reader over views of the header, index and text files (the last-read file
// is not needed to read messages); the base header and index size as this base
// read them at open.
std::unique_ptr<MsgBase> JamBase::NewReader() {
  if (!IsOpen() || !FilesOpen()) return nullptr;
  auto* const hdr = dynamic_cast<FileStream*>(HdrFile.get());
  auto* const idx = dynamic_cast<FileStream*>(IdxFile.get());
  auto* const txt = dynamic_cast<FileStream*>(TxtFile.get());
  if (hdr == nullptr || idx == nullptr || txt == nullptr) return nullptr;
  auto r = std::make_unique<JamBase>();
  r->SetPath(GetPath());
  r->HdrFile = std::make_unique<FileView>(*hdr);
  r->IdxFile = std::make_unique<FileView>(*idx);
  r->TxtFile = std::make_unique<FileView>(*txt);
  r->HdrAhead.Cap(kReaderWindow);
  r->TxtAhead.Cap(kReaderWindow);
  r->BaseHdr = BaseHdr;
  r->IndexCount = IndexCount;
  r->SetMsgNum(0);
  r->SetOpen(true);
  return r;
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

// ---- Writing side ----

bool JamBase::StartNewMsg() {
  ResetFiles();
  if (!FilesOpen()) return false;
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
  MsgHdr.MSGIDcrc = 0xFFFFFFFFu;
  MsgHdr.REPLYcrc = 0xFFFFFFFFu;
  MsgHdr.PasswordCRC = 0xFFFFFFFFu;
  MsgHdr.MsgNum = GetMsgNum();
  SetTextStream(NewMemoryStream(65536));
  SetDatesNow();
  return true;
}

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
  AddSubfield(jsfDAddress, AddrToStr4D(CompareAddr(DestAddr, none) == 0 ? OrigAddr : DestAddr));
  if (!MsgSubj.empty()) AddSubfield(jsfSubject, MsgSubj);
  if (IsAttr(attrFileAttach)) AddSubfield(jsfEnclosedFile, MsgSubj);
  if (IsAttr(attrFileRequest)) AddSubfield(jsfEnclosedFreq, MsgSubj);

  SetTextPos(0);
  while (!EndOfText()) {
    GetTextLine(buf.data(), KludgeBufSize);
    const std::string_view raw(buf.data(), std::strlen(buf.data()));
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
      AddSubfield(jsfFtsKludge, rest("\x01"));
    } else {
      body->Write(raw.data(), static_cast<uint16_t>(raw.size()));
      const char cr = '\r';
      body->Write(&cr, 1);
    }
  }
  body->Seek(0);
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

bool JamBase::DeleteMsg() {
  ResetFiles();
  // Only an existing message is deleted: an unpositioned base (number 0) or a free
  // entry leaves the index alone.
  if (!MsgExists(GetMsgNum())) return false;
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
  SetMsgNum(GetMsgNum() - 1);
  return ok;
}

int32_t JamBase::GetLastRead(int32_t User) {
  ResetFiles();
  if (!LrdFile) return 0;
  const int32_t size = LrdFile->GetSize();
  const int64_t records = size > 0 ? size / static_cast<int32_t>(kJamLastReadSize) : 0;
  std::vector<unsigned char> buf;
  LrdFile->Seek(0);
  for (int64_t first = 0; first < records; first += kLastReadChunk) {
    const int64_t count = std::min(kLastReadChunk, records - first);
    buf.resize(static_cast<size_t>(count) * kJamLastReadSize);
    LrdFile->Read(buf.data(), static_cast<uint16_t>(buf.size()));
    if (LrdFile->Status != 0) break;
    for (int64_t i = 0; i < count; ++i) {
      JamLastRead r;
      DecodeJamLastRead(buf.data() + i * kJamLastReadSize, kJamLastReadSize, r);
      if (r.UserID == User) return r.HighReadMsg;
    }
  }
  LrdFile->Reset();
  return 0;
}

void JamBase::SetLastRead(int32_t User, int32_t Num) {
  ResetFiles();
  if (!FilesOpen()) return;
  if (!LrdFile) {
    LrdFile = NewFileStream(GetPath() + "JLR", Mode(stOpenCreate, stShareCompat));
    if (!LrdFile || LrdFile->Status != 0) {
      LrdFile.reset();
      SetError(kJamErrLrdOpen);
      return;
    }
  }
  const int32_t size = LrdFile->GetSize();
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
      LrdFile->Seek(static_cast<int32_t>(i * static_cast<int64_t>(kJamLastReadSize)));
      LrdFile->Write(b, static_cast<uint16_t>(kJamLastReadSize));
      LrdFile->Flush();
      return;
    }
  }
  LrdFile->Reset();
  const JamLastRead r{static_cast<uint32_t>(User), User, Num, Num};
  EncodeJamLastRead(r, b);
  LrdFile->Seek(static_cast<int32_t>(records * static_cast<int64_t>(kJamLastReadSize)));
  LrdFile->Write(b, static_cast<uint16_t>(kJamLastReadSize));
  LrdFile->Flush();
}
