// The Squish message base (its files and records in squish_format.h). The class
// is written in three files by job: squish_base.cpp opens and closes the base and
// holds the accessors, squish_read.cpp walks the index and loads messages,
// squish_write.cpp creates bases and writes, rewrites and deletes messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/read_ahead.h"
#include "msgbase/squish_format.h"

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
  // Others may read the base's files while we hold them, not write them.
  static constexpr int32_t kShare = stShareDenyWrite << 8;
  // Index read-ahead: a whole number of records that fits one stream read.
  static constexpr int32_t kIndexChunk =
      static_cast<int32_t>((65535 / kSqIndexRecSize) * kSqIndexRecSize);
  static constexpr int32_t kFrameAndHeader =
      static_cast<int32_t>(kSqFrameHeaderSize + kSqMsgHeaderSize);

  enum class IndexRead { Ok, Partial, Beyond };
  IndexRead ReadIndexRec(int32_t Pos, SqIndexRec& Rec);
  // Reads the index record at IndexPos into IndexRec and makes its message the
  // current one: none when the record is cut short, none and back to the start
  // when it lies beyond the index.
  void StepToIndexRec();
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
  // The 256 header bytes (zeros when the data file cannot give them all; then
  // false) and the index file's size.
  bool ReadBaseState(std::array<unsigned char, kSqBaseHeaderSize>& Raw, int64_t& SqiSize);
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
  int64_t SqiExtent = -1;        // opened beside writers: the index's size then; -1 = none
  ReadAhead SqdWindow;           // read-ahead over the data file, dropped with SqdSize
  // Read-ahead over the index file: bytes [IdxStart, IdxStart + IdxBuf.size()).
  std::vector<unsigned char> IdxBuf;
  int32_t IdxStart = 0;
  // The kludge lines of the message being loaded, kept for the next message.
  std::vector<unsigned char> CtrlLines;
};

// A Squish base object, no file touched.
std::unique_ptr<MsgBase> NewSquishBase();
