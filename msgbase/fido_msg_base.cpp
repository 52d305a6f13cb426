// The *.MSG directory base. Opening the base scans the directory for *.MSG names
// whose part before the first "." is a positive number and keeps a table of the
// numbers found; a message is loaded from its file on demand.
#include "msgbase/fido_msg_base.h"

#include <algorithm>
#include <cstring>

#include "support/bytes.h"
#include "support/helpers.h"
#include "support/text.h"

namespace {

constexpr size_t kTableBytes = (kFidoMaxMsgNum + 1) / 8;  // 7680
constexpr int32_t kScratchSize = 65536;
// Header lines of OpenMsgHeader may be this long (the zero included).
constexpr uint16_t kHeaderLineBuf = KludgeBufSize;
// Pieces in which a message text is moved from its file into memory.
constexpr size_t kTextChunk = 32768;

bool BitOf(const std::vector<uint8_t>& T, int32_t N) {
  return (T[static_cast<size_t>(N) >> 3] >> (N & 7)) & 1;
}

void PutBit(std::vector<uint8_t>& T, int32_t N, bool On) {
  uint8_t& B = T[static_cast<size_t>(N) >> 3];
  const uint8_t M = static_cast<uint8_t>(1u << (N & 7));
  B = On ? static_cast<uint8_t>(B | M) : static_cast<uint8_t>(B & ~M);
}

bool SameIgnoringAsciiCase(const std::string& A, const char* B) {
  const size_t L = std::strlen(B);
  if (A.size() != L) return false;
  for (size_t I = 0; I < L; ++I) {
    if (LowerChar(static_cast<unsigned char>(A[I])) != LowerChar(static_cast<unsigned char>(B[I])))
      return false;
  }
  return true;
}

// The stored FTS-0001 attribute bit of a common attribute code, or 0 when the
// code has none (attrScanned, the type codes, combinations).
uint16_t MapAttr(uint32_t Code) {
  switch (Code) {
    case attrPrivate:
    case attrCrash:
    case attrReceived:
    case attrSent:
    case attrFileAttach:
    case attrInTransit:
    case attrOrphan:
    case attrKillSent:
    case attrLocal:
    case attrHold:
      return static_cast<uint16_t>(Code);
    case attrFileRequest:
      return 0x0800;
    case attrReturnReceiptRequest:
      return 0x1000;
    case attrIsReturnReceipt:
      return 0x2000;
    case attrAuditRequest:
      return 0x4000;
    case attrFileUpdateRequest:
      return 0x8000;
    default:
      return 0;
  }
}

template <size_t W>
void PutField(std::array<unsigned char, W>& Field, const std::string& S) {
  Field.fill(0);
  const size_t N = std::min(S.size(), W - 1);  // the zero must fit
  std::memcpy(Field.data(), S.data(), N);
}

}  // namespace

// ---- Header record ----

void DecodeFidoMsgHdr(const unsigned char* Bytes, FidoMsgHdr& Hdr) {
  std::memcpy(Hdr.FromName.data(), Bytes + 0, 36);
  std::memcpy(Hdr.ToName.data(), Bytes + 36, 36);
  std::memcpy(Hdr.Subject.data(), Bytes + 72, 72);
  std::memcpy(Hdr.MsgDateText.data(), Bytes + 144, 20);
  Hdr.TimesRead = GetU16LE(Bytes + 164);
  Hdr.DestNode = GetS16LE(Bytes + 166);
  Hdr.OrigNode = GetS16LE(Bytes + 168);
  Hdr.Cost = GetU16LE(Bytes + 170);
  Hdr.OrigNet = GetS16LE(Bytes + 172);
  Hdr.DestNet = GetS16LE(Bytes + 174);
  Hdr.DateWritten = GetU32LE(Bytes + 176);
  Hdr.DateArrived = GetU32LE(Bytes + 180);
  Hdr.ReplyTo = GetU16LE(Bytes + 184);
  Hdr.MsgAttr = GetU16LE(Bytes + 186);
  Hdr.NextReply = GetU16LE(Bytes + 188);
}

void EncodeFidoMsgHdr(const FidoMsgHdr& Hdr, unsigned char* Bytes) {
  std::memcpy(Bytes + 0, Hdr.FromName.data(), 36);
  std::memcpy(Bytes + 36, Hdr.ToName.data(), 36);
  std::memcpy(Bytes + 72, Hdr.Subject.data(), 72);
  std::memcpy(Bytes + 144, Hdr.MsgDateText.data(), 20);
  PutU16LE(Bytes + 164, Hdr.TimesRead);
  PutS16LE(Bytes + 166, Hdr.DestNode);
  PutS16LE(Bytes + 168, Hdr.OrigNode);
  PutU16LE(Bytes + 170, Hdr.Cost);
  PutS16LE(Bytes + 172, Hdr.OrigNet);
  PutS16LE(Bytes + 174, Hdr.DestNet);
  PutU32LE(Bytes + 176, Hdr.DateWritten);
  PutU32LE(Bytes + 180, Hdr.DateArrived);
  PutU16LE(Bytes + 184, Hdr.ReplyTo);
  PutU16LE(Bytes + 186, Hdr.MsgAttr);
  PutU16LE(Bytes + 188, Hdr.NextReply);
}

// ---- Life cycle ----

FidoMsgBase::FidoMsgBase()
    : Present(kTableBytes, 0), PlainExt(static_cast<size_t>(kFidoMaxMsgNum) + 1, 0) {}

FidoMsgBase::~FidoMsgBase() {
  if (MsgFile) CloseMsg();
  CloseBase();
}

std::unique_ptr<MsgBase> NewFidoMsgBase() { return std::make_unique<FidoMsgBase>(); }

// ---- Base ----

namespace {
std::string WithSeparator(const std::string& P) {
  if (!P.empty() && (P.back() == '\\' || P.back() == '/')) return P;
  return P + "\\";
}
}  // namespace

bool FidoMsgBase::OpenBase(const std::string& P) {
  SetOpen(false);
  SetPath(WithSeparator(P));
  // An empty path would name the root of the file system: no base there.
  if (P.empty() || !DirExists(P)) {
    SetError(kFidoErrNoDir);
    return false;
  }
  ScanDir();
  SetOpen(true);
  return true;
}

bool FidoMsgBase::CreateBase(const std::string& P) {
  SetOpen(false);
  SetPath(WithSeparator(P));
  ForceDirs(GetPath());
  ScanDir();
  SetOpen(true);
  return true;
}

bool FidoMsgBase::BaseExists(const std::string& P) { return DirExists(P); }

void FidoMsgBase::CloseBase() {
  SetPath("");
  SetOpen(false);
}

void FidoMsgBase::SetPresent(int32_t N, bool On) {
  if (N < 1 || N > kFidoMaxMsgNum) return;
  PutBit(Present, N, On);
  PresentCount += On ? 1 : -1;
}

void FidoMsgBase::ScanDir() {
  std::fill(Present.begin(), Present.end(), 0);
  std::fill(PlainExt.begin(), PlainExt.end(), 0);
  PlainExts.clear();
  OtherName.clear();
  PresentCount = 0;
  HighNum = 0;
  std::unique_ptr<DirSearch> Search = NewDirSearch();
  // Read-only and archive files.
  bool Found = Search->FindFirst(GetPath() + "*.MSG", 33);
  for (; Found; Found = Search->FindNext()) {
    // A file shorter than a message header is one a tosser is still writing (it
    // creates the file empty, then writes the message): not a message yet. It
    // neither counts nor raises the highest number; a later scan finds it whole.
    if (Search->Size < static_cast<int32_t>(FidoMsgHdr::kSize)) continue;
    const std::string& Name = Search->Name;
    const size_t Dot = Name.find('.');
    const std::string Stem = Name.substr(0, Dot);
    const int32_t N = StrToInt32(Stem);
    // Numbers past the table stay out of it and leave HighNum alone, so one
    // stray huge number cannot make the walk probe every number below it.
    if (N > 0 && N <= kFidoMaxMsgNum) {
      SetPresent(N, true);
      if (N > HighNum) HighNum = N;
      const std::string Ext = Dot == std::string::npos ? std::string() : Name.substr(Dot);
      if (Stem == IntToStr(N) && SameIgnoringAsciiCase(Ext, ".MSG")) {
        // Of two spellings (1.MSG and 1.msg) the first in byte order, which is
        // the exact one when it is there.
        const uint8_t Old = PlainExt[static_cast<size_t>(N)];
        if (Old == 0 || Ext < PlainExts[Old - 1u]) PlainExt[static_cast<size_t>(N)] = ExtIndex(Ext);
      } else {
        // Another spelling of the number (0007.MSG): remember the first such
        // name in byte order to load the message from.
        auto It = OtherName.find(N);
        if (It == OtherName.end()) {
          OtherName.emplace(N, Name);
        } else if (Name < It->second) {
          It->second = Name;
        }
      }
    }
  }
  Search->FindClose();
}

bool FidoMsgBase::MsgExists(int32_t Num) {
  if (Num < 1 || Num > kFidoMaxMsgNum) return false;
  return BitOf(Present, Num);
}

uint8_t FidoMsgBase::ExtIndex(const std::string& Ext) {
  for (size_t I = 0; I < PlainExts.size(); ++I) {
    if (PlainExts[I] == Ext) return static_cast<uint8_t>(I + 1);
  }
  // At most eight letter-case spellings of ".MSG" exist.
  PlainExts.push_back(Ext);
  return static_cast<uint8_t>(PlainExts.size());
}

std::string FidoMsgBase::MsgFileName(int32_t Num) const {
  if (Num >= 1 && Num <= kFidoMaxMsgNum) {
    const uint8_t K = PlainExt[static_cast<size_t>(Num)];
    if (K != 0) return Path + IntToStr(Num) + PlainExts[K - 1u];
    auto It = OtherName.find(Num);
    if (It != OtherName.end()) return Path + It->second;
  }
  return Path + IntToStr(Num) + ".MSG";
}

int32_t FidoMsgBase::GetMsgLoc() { return GetMsgNum(); }

void FidoMsgBase::SetMsgLoc(int32_t Loc) { SetMsgNum(Loc); }

int32_t FidoMsgBase::GetHighMsgNum() { return HighNum; }

int32_t FidoMsgBase::GetMsgCount() { return PresentCount; }

// ---- Loading ----

bool FidoMsgBase::OpenMsgFile() {
  if (!MsgExists(GetMsgNum())) {
    SetError(kFidoErrNoMsg);
    return false;
  }
  if (MsgFile) CloseMsg();
  const std::string Name = MsgFileName(GetMsgNum());
  ReadOnly = false;
  // A message that may be read but not written is still read; writing
  // operations on it then fail.
  MsgFile = OpenReadWriteElseRead(Name, stShareCompat, &ReadOnly);
  if (!MsgFile) {
    SetError(kFidoErrOpenMsg);
    return false;
  }
  SetTextStream(NewMemoryStream(kScratchSize));
  if (!TextStream || TextStream->Status != 0) {
    MsgFile.reset();
    SetTextStream(nullptr);
    SetError(kFidoErrOpenMsg);
    return false;
  }
  MsgFileSize = std::max(0, MsgFile->GetSize());
  Hdr = FidoMsgHdr{};
  // A file shorter than the header gives an all-zero header and no text.
  if (MsgFileSize >= static_cast<int32_t>(FidoMsgHdr::kSize)) {
    unsigned char Raw[FidoMsgHdr::kSize];
    MsgFile->Seek(0);
    MsgFile->Read(Raw, static_cast<uint16_t>(FidoMsgHdr::kSize));
    if (MsgFile->Status == 0) DecodeFidoMsgHdr(Raw, Hdr);
  }
  return true;
}

bool FidoMsgBase::OpenMsg() {
  if (!OpenMsgFile()) return false;
  // The text is everything after the header; a zero byte that ends the file is
  // the stored terminator and is left out (tossers write files with and
  // without it, so a last byte that is not zero is text).
  int32_t Left = MsgFileSize - static_cast<int32_t>(FidoMsgHdr::kSize);
  if (Left > 0) {
    ReadBuf.resize(std::min(static_cast<size_t>(Left), kTextChunk));
    while (Left > 0) {
      const int32_t N = std::min(Left, static_cast<int32_t>(ReadBuf.size()));
      MsgFile->Read(ReadBuf.data(), static_cast<uint16_t>(N));
      if (MsgFile->Status != 0) break;  // the file shrank under us: keep what was read
      Left -= N;
      int32_t Keep = N;
      if (Left == 0 && ReadBuf[static_cast<size_t>(N) - 1] == 0) --Keep;
      if (Keep > 0) TextStream->Write(ReadBuf.data(), static_cast<uint16_t>(Keep));
    }
  }
  TextStream->Seek(0);
  return true;
}

bool FidoMsgBase::OpenMsgHeader() {
  if (!OpenMsgFile()) return false;
  if (MsgFileSize > static_cast<int32_t>(FidoMsgHdr::kSize)) {
    ReadBuf.resize(kHeaderLineBuf);
    char* Line = reinterpret_cast<char*>(ReadBuf.data());
    MsgFile->Seek(static_cast<int32_t>(FidoMsgHdr::kSize));
    StreamMsg Reader(MsgFile.get());
    // The leading run of kludge lines; one ordinary line in front of them (an
    // area line) is passed over.
    Reader.GetTextLine(Line, kHeaderLineBuf);
    if (Line[0] == 0x01) PutTextLine(Line);
    Reader.GetTextLine(Line, kHeaderLineBuf);
    while (Line[0] == 0x01) {
      PutTextLine(Line);
      Reader.GetTextLine(Line, kHeaderLineBuf);
    }
  }
  TextStream->Seek(0);
  return true;
}

bool FidoMsgBase::CloseMsg() {
  if (!MsgFile) {
    SetError(kFidoErrNotLoaded);
    return false;
  }
  MsgFile.reset();
  SetTextStream(nullptr);
  ReadOnly = false;
  return true;
}

// ---- Header fields ----

std::string FidoMsgBase::GetFrom() { return FixedText(Hdr.FromName.data(), Hdr.FromName.size()); }

std::string FidoMsgBase::GetTo() { return FixedText(Hdr.ToName.data(), Hdr.ToName.size()); }

std::string FidoMsgBase::GetSubj() { return FixedText(Hdr.Subject.data(), Hdr.Subject.size()); }

void FidoMsgBase::SetFrom(const std::string& S) { PutField(Hdr.FromName, S); }

void FidoMsgBase::SetTo(const std::string& S) { PutField(Hdr.ToName, S); }

void FidoMsgBase::SetSubj(const std::string& S) { PutField(Hdr.Subject, S); }

// The header holds net and node only; zone and point come from kludge lines,
// and a zone still unknown after them is 2.
void FidoMsgBase::GetOrigAddr(FidoAddr& Addr) {
  ClearAddr(Addr);
  Addr.Net = Hdr.OrigNet;
  Addr.Node = Hdr.OrigNode;
  ScanOrigAddr(Addr);
  if (Addr.Zone == 0) Addr.Zone = 2;
}

void FidoMsgBase::GetDestAddr(FidoAddr& Addr) {
  ClearAddr(Addr);
  Addr.Net = Hdr.DestNet;
  Addr.Node = Hdr.DestNode;
  ScanDestAddr(Addr);
  if (Addr.Zone == 0) Addr.Zone = 2;
}

void FidoMsgBase::GetOrigDestAddr(FidoAddr& Orig, FidoAddr& Dest) {
  ClearAddr(Orig);
  ClearAddr(Dest);
  Orig.Net = Hdr.OrigNet;
  Orig.Node = Hdr.OrigNode;
  Dest.Net = Hdr.DestNet;
  Dest.Node = Hdr.DestNode;
  ScanOrigDestAddr(Orig, Dest);
  if (Orig.Zone == 0) Orig.Zone = 2;
  if (Dest.Zone == 0) Dest.Zone = 2;
}

void FidoMsgBase::SetOrigAddr(const FidoAddr& Addr, bool NewMsgId) {
  MsgBase::SetOrigAddr(Addr, NewMsgId);
  Hdr.OrigNet = Addr.Net;
  Hdr.OrigNode = Addr.Node;
}

void FidoMsgBase::SetDestAddr(const FidoAddr& Addr) {
  MsgBase::SetDestAddr(Addr);
  Hdr.DestNet = Addr.Net;
  Hdr.DestNode = Addr.Node;
}

void FidoMsgBase::SetOrigDestAddr(const FidoAddr& Orig, const FidoAddr& Dest, bool NewMsgId) {
  MsgBase::SetOrigDestAddr(Orig, Dest, NewMsgId);
  Hdr.OrigNet = Orig.Net;
  Hdr.OrigNode = Orig.Node;
  Hdr.DestNet = Dest.Net;
  Hdr.DestNode = Dest.Node;
}

// Codes without a stored bit would be looked up as keywords of a ^AFLAGS line;
// no keyword is defined for any of them, so they read as not set.
bool FidoMsgBase::IsAttr(uint32_t Attr) {
  const uint16_t Bit = MapAttr(Attr);
  return Bit != 0 && (Hdr.MsgAttr & Bit) != 0;
}

void FidoMsgBase::SetAttr(uint32_t Attr, bool On) {
  const uint16_t Bit = MapAttr(Attr);
  if (Bit == 0) return;
  Hdr.MsgAttr =
      On ? static_cast<uint16_t>(Hdr.MsgAttr | Bit) : static_cast<uint16_t>(Hdr.MsgAttr & ~Bit);
}

// The written date comes from the date text, not from the stamp.
void FidoMsgBase::GetDateWritten(DateTimeRec& D) {
  ParseMsgDate(FixedText(Hdr.MsgDateText.data(), Hdr.MsgDateText.size()), D);
}

void FidoMsgBase::GetDateArrived(DateTimeRec& D) {
  UnpackMsgStamp(MsgStamp::FromPacked(Hdr.DateArrived), D);
}

void FidoMsgBase::SetDateWritten(const DateTimeRec& D) {
  PutField(Hdr.MsgDateText, FormatMsgDate(D));
  MsgStamp S;
  PackMsgStamp(D, S);
  Hdr.DateWritten = S.Packed();
}

void FidoMsgBase::SetDateArrived(const DateTimeRec& D) {
  MsgStamp S;
  PackMsgStamp(D, S);
  Hdr.DateArrived = S.Packed();
}

// ---- Writing ----

bool FidoMsgBase::WriteMsg() {
  if (!MsgFile || !TextStream || ReadOnly) return false;
  unsigned char Raw[FidoMsgHdr::kSize];
  EncodeFidoMsgHdr(Hdr, Raw);
  MsgFile->Reset();
  MsgFile->Seek(0);
  MsgFile->Write(Raw, static_cast<uint16_t>(FidoMsgHdr::kSize));
  TextStream->Seek(0);
  MsgFile->CopyFrom(*TextStream, TextStream->GetSize());
  const unsigned char Zero = 0;
  MsgFile->Write(&Zero, 1);
  MsgFile->Truncate();
  MsgFile->Flush();
  return MsgFile->Status == 0;
}

bool FidoMsgBase::RewriteHeader() {
  if (!MsgFile || ReadOnly) return false;
  unsigned char Raw[FidoMsgHdr::kSize];
  EncodeFidoMsgHdr(Hdr, Raw);
  MsgFile->Reset();
  MsgFile->Seek(0);
  MsgFile->Write(Raw, static_cast<uint16_t>(FidoMsgHdr::kSize));
  return MsgFile->Status == 0;
}

bool FidoMsgBase::StartNewMsg() {
  const int32_t N = GetHighMsgNum() + 1;
  // A number past the table could never be found again.
  if (N > kFidoMaxMsgNum) return false;
  SetMsgNum(N);
  HighNum = N;
  SetPresent(N, true);
  PlainExt[static_cast<size_t>(N)] = ExtIndex(".MSG");
  if (MsgFile) CloseMsg();
  MsgFile = NewFileStream(MsgFileName(N), stOpenCreate);
  if (!MsgFile || MsgFile->Status != 0) {
    MsgFile.reset();
    return false;
  }
  SetTextStream(NewMemoryStream(kScratchSize));
  if (!TextStream || TextStream->Status != 0) {
    MsgFile.reset();
    SetTextStream(nullptr);
    return false;
  }
  ReadOnly = false;
  Hdr = FidoMsgHdr{};
  SetDatesNow();
  return true;
}

bool FidoMsgBase::DeleteMsg() {
  const int32_t N = GetMsgNum();
  if (!MsgExists(N)) return false;
  // The loaded message's file is let go first: Windows deletes no file that is
  // still open without delete sharing.
  if (MsgFile) CloseMsg();
  if (!EraseFile(MsgFileName(N))) return false;
  SetPresent(N, false);
  PlainExt[static_cast<size_t>(N)] = 0;
  OtherName.erase(N);
  return true;
}

// ---- Last-read file: unsigned 16-bit numbers, entry i at byte 2 * i ----

int32_t FidoMsgBase::GetLastRead(int32_t User) {
  if (User < 0) return 0;
  std::unique_ptr<BaseStream> S = NewFileStream(GetPath() + "lastread", stOpenRead);
  if (!S || S->Status != 0) return 0;
  const int64_t Need = 2 * (static_cast<int64_t>(User) + 1);
  if (S->GetSize() < Need) return 0;
  unsigned char Raw[2];
  S->Seek(static_cast<int32_t>(2 * User));
  S->Read(Raw, 2);
  if (S->Status != 0) return 0;
  return GetU16LE(Raw);
}

void FidoMsgBase::SetLastRead(int32_t User, int32_t Num) {
  if (User < 0 || User > 0x3FFFFFFE) return;
  const std::string Name = GetPath() + "lastread";
  std::unique_ptr<BaseStream> S = NewFileStream(Name, stOpenWrite);
  if (!S || S->Status != 0) {
    S.reset();
    // Only a missing file is created: an existing one that could not be
    // opened for writing must not be emptied.
    if (!FileExists(Name)) S = NewFileStream(Name, stOpenCreate);
  }
  if (!S || S->Status != 0) return;
  unsigned char Raw[2];
  PutU16LE(Raw, static_cast<uint16_t>(Num));
  S->Seek(2 * User);
  S->Write(Raw, 2);
}
