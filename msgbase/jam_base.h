// The JAM message base (its files and records in jam_format.h). The class is
// written in three files by job: jam_base.cpp opens and closes the base and holds
// the accessors, jam_read.cpp walks the index and loads messages, jam_write.cpp
// creates bases and writes, rewrites and deletes messages.
//
// A loaded message's text is rebuilt FidoNet-style: kludge lines made from the
// MSGID, REPLYID, PID, FTSKLUDGE and FLAGS subfields (in subfield order), the body
// as stored, then the Via, SEEN-BY and PATH lines, with the MSGID line rewritten
// from the OADDRESS subfield.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/jam_format.h"
#include "msgbase/msg_base.h"
#include "msgbase/read_ahead.h"

// ---- Error codes (GetError) ----
constexpr int32_t kJamErrHdrMissing = 0x2000;      // .JHR file missing
constexpr int32_t kJamErrIdxMissing = 0x2001;      // .JDX file missing
constexpr int32_t kJamErrTxtMissing = 0x2002;      // .JDT file missing
constexpr int32_t kJamErrHdrOpen = 0x2003;         // .JHR failed to open
constexpr int32_t kJamErrIdxOpen = 0x2004;         // .JDX failed to open
constexpr int32_t kJamErrTxtOpen = 0x2005;         // .JDT failed to open
constexpr int32_t kJamErrRead = 0x2006;            // seek or read error on .JDX or .JHR
constexpr int32_t kJamErrBadHdrOffset = 0x2007;    // index entry holds no usable header offset
constexpr int32_t kJamErrBadTxtOffset = 0x2008;    // text offset negative or past the .JDT end
constexpr int32_t kJamErrHdrCreate = 0x200A;       // .JHR failed to be created
constexpr int32_t kJamErrIdxCreate = 0x200B;       // .JDX failed to be created
constexpr int32_t kJamErrTxtCreate = 0x200C;       // .JDT failed to be created
constexpr int32_t kJamErrLrdMissing = 0x200D;      // .JLR file missing (reserved; not an open failure)
constexpr int32_t kJamErrLrdOpen = 0x200F;         // .JLR failed to open or to be created

class JamBase : public MsgBase {
 public:
  JamBase();
  ~JamBase() override;

  bool OpenBase(const std::string& P) override;
  bool CreateBase(const std::string& P) override;
  bool BaseExists(const std::string& P) override;
  void CloseBase() override;
  bool MsgExists(int32_t Num) override;
  // The walk steps only over numbers the index can hold (BaseMsgNum on), so a
  // base numbered from 2,000,000,000 is not probed from 1 up number by number.
  void SeekNext() override;
  void SeekPrior() override;
  int32_t GetMsgLoc() override;
  void SetMsgLoc(int32_t Loc) override;
  bool OpenMsg() override;
  bool OpenMsgHeader() override;
  bool CloseMsg() override;
  int32_t GetHighMsgNum() override;
  int32_t GetMsgCount() override;
  std::string GetFrom() override;
  std::string GetTo() override;
  std::string GetSubj() override;
  // The three names copied straight into the caller's strings.
  void GetNames(std::string& From, std::string& To, std::string& Subj) override;
  std::unique_ptr<MsgBase> NewReader() override;
  void GetOrigAddr(FidoAddr& Addr) override;
  void GetDestAddr(FidoAddr& Addr) override;
  void GetOrigDestAddr(FidoAddr& Orig, FidoAddr& Dest) override;
  void SetFrom(const std::string& S) override;
  void SetTo(const std::string& S) override;
  void SetSubj(const std::string& S) override;
  bool IsAttr(uint32_t Attr) override;
  void SetAttr(uint32_t Attr, bool On) override;
  void GetDateWritten(DateTimeRec& D) override;
  void GetDateArrived(DateTimeRec& D) override;
  void SetDateWritten(const DateTimeRec& D) override;
  void SetDateArrived(const DateTimeRec& D) override;
  bool WriteMsg() override;
  bool RewriteHeader() override;
  bool StartNewMsg() override;
  bool DeleteMsg() override;
  int32_t GetLastRead(int32_t User) override;
  void SetLastRead(int32_t User, int32_t Num) override;

  // The Index-th subfield (from 1) of the loaded header: its kind and its data cut
  // to 255 characters. False when there are fewer subfields.
  bool GetSubfield(int32_t Index, uint16_t& Id, std::string& Text);
  // Appends a subfield (HiID 0) after the present ones and adds 8 + length to
  // SubfieldLen; one that would not fit in the 12288-byte area is not added.
  void AddSubfield(uint16_t Id, const std::string& Text);
  // Clears any error status of the four streams.
  void ResetFiles();

  // Read access for tests and tools.
  const JamBaseHeader& BaseHeader() const { return BaseHdr; }
  const JamMsgHeader& MsgHeader() const { return MsgHdr; }
  int32_t GetIndexCount() const { return IndexCount; }
  bool HasLastReadFile() const { return LrdFile != nullptr; }

 private:
  // The fixed part of a message header and the whole subfield area.
  static constexpr size_t kHdrBufSize = kJamMsgHdrSize + kJamSubfieldAreaSize;

  bool FilesOpen() const;
  void FreeFiles();
  // The first 1024 bytes of the .JHR (zeros past its end) and the .JDX's size.
  void ReadBaseState(unsigned char* Hdr, int32_t& IdxSize);
  // The index entry at position Pos (0-based) through a read-ahead window.
  bool ReadIndexEntry(int64_t Pos, JamIndexRec& R);
  void DropWindows();
  // Count bytes of the .JHR file at Pos (Pos + Count within FileSize) through the
  // read-ahead window; nullptr on a seek or read error.
  const unsigned char* FetchHeaderBytes(int32_t Pos, size_t Count, int32_t FileSize);
  bool LoadHeader(bool WithBody);
  // Text lines made from subfields, gathered before they are written to the text
  // in one piece.
  struct LineBuf {
    std::unique_ptr<char[]> Data;
    size_t Size = 0;
    size_t Cap = 0;
    // Room for N more bytes at Data + Size.
    char* Room(size_t N) { return Size + N <= Cap ? Data.get() + Size : Grow(N); }
    char* Grow(size_t N);
    void Replace(size_t At, size_t Count, const char* P, size_t N);
  };
  // Adds the line a subfield of kind Kind becomes (its prefix and the data, cut to
  // 255 characters together, then a CR) to B; returns its length without the CR.
  // Prefix: PrefixLen characters in 16 bytes. The bytes from Data up to End may
  // be read (at least Len).
  static size_t PutLine(LineBuf& B, const char* Prefix, size_t PrefixLen, const unsigned char* Data,
                        uint32_t Len, const unsigned char* End);
  // The trace, SEEN-BY and PATH lines into Trail, kind after kind.
  void PutTrailLines(const unsigned char* Area, const unsigned char* End);
  void WriteLines(const LineBuf& B);
  // Copies the fixed part and the taken subfields (Used bytes) into HdrBuf.
  void KeepHeader(const unsigned char* Src, size_t Used);
  // The MSGID line that SetOrigAddr(OrigAddr, False) would rebuild, rebuilt in
  // Text before the text is written; see LoadHeader. False when the effect is
  // not known in advance (the general SetOrigAddr must run over the text).
  bool RebuildMsgIdLine(size_t At, size_t Len, int Next, const char* AddrText, size_t AddrLen);
  // The MSGID line that SetOrigAddr adds when the text has none, added to
  // Text; False when that is not known in advance.
  bool AddMsgIdLine(int64_t BodyLen, const unsigned char* First, const char* AddrText,
                    size_t AddrLen);
  // Count bytes of the body from the header's text offset, First being the first
  // piece already fetched (nullptr: the file could not give it).
  void CopyBody(int64_t Count, const unsigned char* First);
  // The size of a base file as last asked (Known), asked again after a write.
  static int32_t SizeOf(BaseStream& File, int32_t& Known);

  std::unique_ptr<BaseStream> LrdFile;
  int32_t NewTxtPos = 0;
  int32_t NewTxtLen = 0;
  JamBaseHeader BaseHdr;
  bool BaseHdrChanged = false;  // a writing operation of this process changed BaseHdr
  int32_t HdrPos = 0;
  JamIndexRec IdxRec;
  int32_t IdxPos = 0;
  FidoAddr OrigAddr;
  FidoAddr DestAddr;
  std::string MsgFrom;
  std::string MsgTo;
  std::string MsgSubj;
  // A loaded message's names stay in HdrBuf, where their subfields lie, until
  // something needs them as strings or HdrBuf changes: bit 0 From, 1 To, 2 Subj
  // set when the name is the view in NameView rather than the string.
  std::string_view NameView[3];
  unsigned NamesInHdr = 0;
  // The names still in HdrBuf made strings, before HdrBuf changes.
  void TakeNames();
  JamMsgHeader MsgHdr;
  // The fixed part as read (76 bytes) followed by the 12288-byte subfield area.
  std::unique_ptr<unsigned char[]> HdrBuf;
  size_t HdrDirty = 0;                    // bytes of HdrBuf that may be non-zero
  // The walk over the subfield area. Every subfield takes at least 8 of the 12288
  // bytes, so the list never holds more than 1536; its room is taken once.
  class SubfieldList {
   public:
    SubfieldList() : Items(new JamSubfieldRef[kJamSubfieldAreaSize / kJamSubfieldHeadSize]) {}
    void push_back(const JamSubfieldRef& R) { Items[Count++] = R; }
    void clear() { Count = 0; }
    bool empty() const { return Count == 0; }
    size_t size() const { return Count; }
    const JamSubfieldRef& back() const { return Items[Count - 1]; }
    const JamSubfieldRef& operator[](size_t I) const { return Items[I]; }
    const JamSubfieldRef* begin() const { return Items.get(); }
    const JamSubfieldRef* end() const { return Items.get() + Count; }

   private:
    std::unique_ptr<JamSubfieldRef[]> Items;
    size_t Count = 0;
  };
  SubfieldList Subfields;
  std::unique_ptr<BaseStream> HdrFile;
  std::unique_ptr<BaseStream> IdxFile;
  std::unique_ptr<BaseStream> TxtFile;
  int32_t IndexCount = 0;

  // Read-ahead window over the .JDX file (entries [WinFirst, WinFirst + WinCount)).
  std::vector<unsigned char> IdxWindow;
  int64_t WinFirst = 0;
  int64_t WinCount = 0;
  // Read-ahead over the .JHR and .JDT files, and their sizes as last asked (-1:
  // ask again). Dropped by every write, with the index window.
  ReadAhead HdrAhead;
  ReadAhead TxtAhead;
  int32_t HdrSizeSeen = -1;
  int32_t TxtSizeSeen = -1;
  LineBuf Built;  // the text of the message being loaded, its kludge lines first
  LineBuf Trail;  // its trace, SEEN-BY and PATH lines
};

// A JAM base object, no file touched.
std::unique_ptr<MsgBase> NewJamBase();
