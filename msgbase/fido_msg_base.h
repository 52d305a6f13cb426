// The *.MSG directory base: one file per message, named by its decimal number
// with the extension ".MSG", each holding a 190-byte stored-message header and
// then the message text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/msg_base.h"

// Stored-message header, 190 bytes, little-endian:
//   0 FromName[36]   36 ToName[36]   72 Subject[72]   144 MsgDateText[20]
//   164 TimesRead   166 DestNode   168 OrigNode   170 Cost   172 OrigNet
//   174 DestNet   176 DateWritten (MsgStamp)   180 DateArrived (MsgStamp)
//   184 ReplyTo   186 MsgAttr   188 NextReply
// The name, subject and date fields are zero-terminated within their width; the
// bytes after the zero are kept as read so that a header written back is unchanged.
struct FidoMsgHdr {
  static constexpr size_t kSize = 190;
  std::array<unsigned char, 36> FromName{};
  std::array<unsigned char, 36> ToName{};
  std::array<unsigned char, 72> Subject{};
  std::array<unsigned char, 20> MsgDateText{};
  uint16_t TimesRead = 0;
  int16_t DestNode = 0;
  int16_t OrigNode = 0;
  uint16_t Cost = 0;
  int16_t OrigNet = 0;
  int16_t DestNet = 0;
  uint32_t DateWritten = 0;
  uint32_t DateArrived = 0;
  uint16_t ReplyTo = 0;
  uint16_t MsgAttr = 0;
  uint16_t NextReply = 0;
};

void DecodeFidoMsgHdr(const unsigned char* Bytes, FidoMsgHdr& Hdr);  // 190 bytes
void EncodeFidoMsgHdr(const FidoMsgHdr& Hdr, unsigned char* Bytes);  // 190 bytes

// Error codes of the *.MSG base.
constexpr int32_t kFidoErrNoDir = 0x1000;      // directory missing
constexpr int32_t kFidoErrNoMsg = 0x1001;      // the current number names no message
constexpr int32_t kFidoErrOpenMsg = 0x1002;    // message file or text stream failed to open
constexpr int32_t kFidoErrNotLoaded = 0x1003;  // CloseMsg without a loaded message

// Message numbers 1 to 61439 fit the presence table.
constexpr int32_t kFidoMaxMsgNum = 61439;

class FidoMsgBase : public MsgBase {
 public:
  FidoMsgBase();
  ~FidoMsgBase() override;

  bool OpenBase(const std::string& P) override;
  bool CreateBase(const std::string& P) override;
  bool BaseExists(const std::string& P) override;
  void CloseBase() override;
  bool MsgExists(int32_t Num) override;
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
  void GetOrigAddr(FidoAddr& Addr) override;
  void GetDestAddr(FidoAddr& Addr) override;
  void GetOrigDestAddr(FidoAddr& Orig, FidoAddr& Dest) override;
  void SetFrom(const std::string& S) override;
  void SetTo(const std::string& S) override;
  void SetSubj(const std::string& S) override;
  void SetOrigAddr(const FidoAddr& Addr, bool NewMsgId) override;
  void SetDestAddr(const FidoAddr& Addr) override;
  void SetOrigDestAddr(const FidoAddr& Orig, const FidoAddr& Dest, bool NewMsgId) override;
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

  // The file name message Num is loaded from: the plain decimal name, or the
  // name the directory scan found when the plain one was not there.
  std::string MsgFileName(int32_t Num) const;
  // The loaded message's file was opened for reading only (writes refused).
  bool MsgReadOnly() const { return ReadOnly; }

 private:
  // Presence table: bit n set when message n exists (1 to 61439).
  void SetPresent(int32_t N, bool On);
  void ScanDir();
  uint8_t ExtIndex(const std::string& Ext);
  // Opens the current message's file and reads its header (first steps of
  // OpenMsg and OpenMsgHeader); false with ErrorCode set on failure.
  bool OpenMsgFile();

  std::vector<uint8_t> Present;  // 7680 bytes
  // Per number: 0 = no file with the plain decimal name was found; k = found,
  // with the extension spelled as PlainExts[k - 1] ("1.msg" is opened by its
  // own spelling, so the file system never has to look it up ignoring case).
  std::vector<uint8_t> PlainExt;
  std::vector<std::string> PlainExts;
  std::map<int32_t, std::string> OtherName;  // n -> first other name found for n
  int32_t PresentCount = 0;
  int32_t HighNum = 0;
  std::unique_ptr<BaseStream> MsgFile;
  bool ReadOnly = false;
  int32_t MsgFileSize = 0;
  FidoMsgHdr Hdr;
  std::vector<unsigned char> ReadBuf;  // reused while loading texts
};

// A *.MSG base object, no file touched.
std::unique_ptr<MsgBase> NewFidoMsgBase();
