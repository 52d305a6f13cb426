// The Squish message base: a data file (.SQD: base header, then frames holding the
// messages), an index file (.SQI: one 12-byte record per message, in message
// order) and a last-read file (.SQL: 4 bytes per user), sharing one base name.
// Message numbers are the unique identifiers kept in the index records.
//
// Every on-disk record is decoded field by field from a byte span; all numbers
// are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/read_ahead.h"

constexpr int32_t kSqBaseHeaderSize = 256;
constexpr int32_t kSqFrameHeaderSize = 28;
constexpr int32_t kSqMsgHeaderSize = 238;
constexpr int32_t kSqIndexRecSize = 12;
constexpr uint32_t kSqFrameSignature = 0xAFAE4453;
constexpr uint16_t kSqFrameMessage = 0;
constexpr uint16_t kSqFrameFree = 1;
// The control information is read into a buffer of its length plus one byte,
// which must stay at or below this size.
constexpr int32_t kSqMaxControlBuffer = 65520;

// Error codes kept in the base (GetError).
constexpr int32_t kSqErrNoSqd = 0x3000;        // OpenBase: no .SQD file
constexpr int32_t kSqErrNoSqi = 0x3001;        // OpenBase: no .SQI file
constexpr int32_t kSqErrOpenSqd = 0x3002;      // OpenBase: .SQD cannot be opened
constexpr int32_t kSqErrOpenSqi = 0x3003;      // OpenBase: .SQI cannot be opened
constexpr int32_t kSqErrBadFrame = 0x3007;     // wrong signature, not a message frame,
                                               // control information too long
constexpr int32_t kSqErrFrameIo = 0x3008;      // frame header not positioned to, read
                                               // or written
constexpr int32_t kSqErrCreateSqd = 0x3009;    // CreateBase: .SQD not created
constexpr int32_t kSqErrCreateSqi = 0x300A;    // CreateBase: .SQI not created

// Base header: the first 256 bytes of the data file.
struct SqBaseHeader {
  uint16_t Len = 0;          // 0: size of this header, 256
  uint16_t Reserved = 0;     // 2
  int32_t NumMsg = 0;        // 4: number of messages
  int32_t HighMsg = 0;       // 8: highest message number in the ordinal sense
  int32_t SkipMsg = 0;       // 12: messages to skip
  int32_t HighWater = 0;     // 16: high-water mark
  int32_t Uid = 0;           // 20: next unique identifier to hand out
  std::array<unsigned char, 80> Base{};  // 24: base name, zero-terminated
  int32_t BeginFrame = 0;    // 104: first message frame (0 = none)
  int32_t LastFrame = 0;     // 108: last message frame
  int32_t FreeFrame = 0;     // 112: first free frame
  int32_t LastFreeFrame = 0; // 116: last free frame
  int32_t EndFrame = 0;      // 120: end of the used file area
  int32_t MaxMsg = 0;        // 124: maximum number of messages
  uint16_t KeepDays = 0;     // 128: days to keep messages
  uint16_t SzSqhdr = 0;      // 130: size of the message header, 238
  std::array<unsigned char, 124> Rsvd{};  // 132: reserved
};

// Frame header at the start of every frame.
struct SqFrameHeader {
  uint32_t Id = 0;           // 0: signature AFAE4453h
  int32_t NextFrame = 0;     // 4: next frame of its chain (0 = none)
  int32_t PrevFrame = 0;     // 8: previous frame of its chain (0 = none)
  int32_t FrameLength = 0;   // 12: length of the frame after this header
  int32_t MsgLength = 0;     // 16: message header + control information + text
  int32_t CLen = 0;          // 20: length of the control information
  uint16_t FrameType = 0;    // 24: 0 = message, 1 = free
  uint16_t Rsvd = 0;         // 26
};

// Message header, directly after the frame header.
struct SqMsgHeader {
  uint32_t Attr = 0;                        // 0: attribute bits
  std::array<unsigned char, 36> From{};     // 4: sender, zero-terminated
  std::array<unsigned char, 36> To{};       // 40: recipient, zero-terminated
  std::array<unsigned char, 72> Subj{};     // 76: subject, zero-terminated
  FidoAddr Orig;                            // 148: zone, net, node, point (signed 16)
  FidoAddr Dest;                            // 156
  uint32_t DateWritten = 0;                 // 164: date word low, time word high
  uint32_t DateArrived = 0;                 // 168
  int16_t UtcOfs = 0;                       // 172: offset from UTC
  int32_t ReplyTo = 0;                      // 174
  std::array<int32_t, 9> Replies{};         // 178
  int32_t UMsgId = 0;                       // 214: unique identifier of this message
  std::array<unsigned char, 20> FtscDate{}; // 218: "DD Mon YY  HH:MM:SS", zero-terminated
};

// Index record: one per message, identifiers rising.
struct SqIndexRec {
  int32_t Ofs = 0;      // frame offset in the data file
  int32_t UMsgId = 0;   // unique identifier
  uint32_t Hash = 0;    // SquishHash of the recipient name
};

// Decoders return False when the span holds fewer bytes than the record.
bool DecodeSqBaseHeader(std::span<const unsigned char> B, SqBaseHeader& H);
bool DecodeSqFrameHeader(std::span<const unsigned char> B, SqFrameHeader& F);
bool DecodeSqMsgHeader(std::span<const unsigned char> B, SqMsgHeader& M);
bool DecodeSqIndexRec(std::span<const unsigned char> B, SqIndexRec& R);
void EncodeSqBaseHeader(const SqBaseHeader& H, std::span<unsigned char, kSqBaseHeaderSize> B);
void EncodeSqFrameHeader(const SqFrameHeader& F, std::span<unsigned char, kSqFrameHeaderSize> B);
void EncodeSqMsgHeader(const SqMsgHeader& M, std::span<unsigned char, kSqMsgHeaderSize> B);
void EncodeSqIndexRec(const SqIndexRec& R, std::span<unsigned char, kSqIndexRecSize> B);

// Hash of a recipient name as kept in the index: only A-Z are lowered.
uint32_t SquishHash(std::string_view Name);

// Splits stored control information into kludge lines: a line starts at every 01h
// byte, zero bytes are left out, each line is ended by a CR and holds at most
// KludgeBufSize - 1 bytes (the rest of a longer kludge is dropped). Bytes before a
// first 01h form a line of their own; a line with no byte at all is not written.
std::string SplitControlInfo(std::span<const unsigned char> Ctrl);
// The same lines stored at Out, which must hold 2 * Ctrl.size() + 16 bytes;
// returns how many bytes were stored. Readable: how many bytes from Ctrl.data()
// on may be read (bytes past Ctrl are looked at only to read in larger steps).
size_t SplitControlInfoInto(std::span<const unsigned char> Ctrl, unsigned char* Out, size_t Readable = 0);

class SquishBase : public MsgBase {
 public:
  SquishBase();
  ~SquishBase() override;

  bool OpenBase(const std::string& BasePath) override;
  bool CreateBase(const std::string& BasePath) override;
  bool BaseExists(const std::string& BasePath) override;
  void CloseBase() override;
  bool MsgExists(int32_t Num) override;
  void SeekFirst(int32_t Num) override;
  void SeekNext() override;
  void SeekPrior() override;
  bool SeekFound() override;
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

  // The files were opened read-only (read-write access was refused); every
  // writing operation then fails.
  bool IsReadOnly() const { return ReadOnly; }

 private:
  enum class IndexRead { Ok, Partial, Beyond };
  IndexRead ReadIndexRec(int32_t Pos, SqIndexRec& Rec);
  bool SearchIndex(int32_t Num, bool AtLeast, SqIndexRec& Rec, int32_t& Pos);
  void DropIndexCache();
  bool LoadMsg(bool WithText);
  int64_t DataSize(int64_t Need);
  void ReleaseStreams();
  // Writing side.
  bool CanWrite();
  bool ReadFrameAt(int32_t Ofs, SqFrameHeader& F);
  bool WriteFrameAt(int32_t Ofs, const SqFrameHeader& F);
  bool WriteBaseHeader();
  bool UnlinkMsgFrame(int32_t Ofs, const SqFrameHeader& F);
  bool AppendFreeFrame(int32_t Ofs, SqFrameHeader F);
  bool TakeFreeFrame(int32_t Need, int32_t& Ofs, SqFrameHeader& F);
  bool FindMsgRecord(int32_t& Pos);
  int32_t MaxChainSteps();

  SqIndexRec IndexRec;
  SqFrameHeader Frame;
  int32_t FrameOfs = 0;
  bool NewMsg = false;
  SqBaseHeader BaseHeader;
  SqMsgHeader MsgHeader;
  int32_t IndexPos = 0;
  std::unique_ptr<BaseStream> SqdStream;
  std::unique_ptr<BaseStream> SqiStream;

  bool ReadOnly = false;
  bool HeaderComplete = false;  // all 256 header bytes were read at open
  bool HeaderDirty = false;     // a writing operation changed the header in memory
  bool MsgLoaded = false;       // MsgHeader and Frame hold a loaded or new message
  int32_t MsgUid = 0;           // identifier of that message
  int64_t SqdSize = -1;          // the data file's size as last asked; -1 = unknown
  ReadAhead SqdWindow;           // read-ahead over the data file, dropped with SqdSize
  // Read-ahead over the index file: bytes [IdxStart, IdxStart + IdxBuf.size()).
  std::vector<unsigned char> IdxBuf;
  int32_t IdxStart = 0;
  // The kludge lines of the message being loaded, kept for the next message.
  std::vector<unsigned char> CtrlLines;
};
