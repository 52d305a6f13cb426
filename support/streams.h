// The stream family: BaseStream, FileStream over a disk file, FileView (a
// reading view of an open FileStream for another thread), MemoryStream held in
// memory, and DirSearch over a directory. Everything above the OS layer obtains
// them only through the factories below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "support/platform/platform.h"

// Access codes (low byte of a FileStream mode).
constexpr int32_t stOpenCreate = 1;
constexpr int32_t stOpenReadWrite = 2;
constexpr int32_t stOpenRead = 4;
constexpr int32_t stOpenWrite = 8;
// Sharing codes (high byte).
constexpr int32_t stShareCompat = 0x00;    // by flavour: W32 deny all, OS2 deny none
constexpr int32_t stShareDenyAll = 0x10;
constexpr int32_t stShareDenyWrite = 0x20;
constexpr int32_t stShareDenyRead = 0x30;
constexpr int32_t stShareDenyNone = 0x40;
// Reading beside writers: the open is refused while a writer holds the file, and
// holds nothing itself (platform::Share::YieldToWriters; on Windows as 20h).
constexpr int32_t stShareYieldToWriters = 0x80;
// A FileStream mode from an access code and a sharing code.
constexpr int32_t StreamMode(int32_t Access, int32_t Share) { return Access | (Share << 8); }

// Status of a stream: 0 while no error happened; the error code of the OS layer
// when the file could not be opened (the first four below, or the OS's own);
// one of the others after a failed operation.
constexpr int32_t stErrFileNotFound = platform::kErrFileNotFound;
constexpr int32_t stErrPathNotFound = platform::kErrPathNotFound;
constexpr int32_t stErrAccessDenied = platform::kErrAccessDenied;
constexpr int32_t stErrSharingViolation = platform::kErrSharingViolation;
constexpr int32_t stErrNoHandle = 6;    // the file was never opened
constexpr int32_t stErrBadShare = 12;   // unknown sharing byte
constexpr int32_t stErrSeek = 25;       // seek, position, size or truncate failed
constexpr int32_t stErrRead = 100;      // a read got fewer bytes than asked
constexpr int32_t stErrWrite = 101;     // a write put fewer bytes than asked
constexpr int32_t kMemBlockSize = 8192;

class BaseStream {
 public:
  BaseStream(std::string_view name, int32_t mode);  // Init
  virtual ~BaseStream();                            // Done
  virtual void CopyFrom(BaseStream& Src, int32_t Count);
  virtual void Read(void* Buf, uint16_t Count);
  virtual void Write(const void* Buf, uint16_t Count);
  virtual void Seek(int32_t Pos);
  virtual int32_t GetPos();
  virtual int32_t GetSize();
  virtual void Flush();
  virtual void Truncate();
  virtual void Reset();
  // Whether another program now holds a write lock on the file (see
  // platform::File::WriterHolds); false for a stream that is no open file.
  virtual bool WriterHolds() { return false; }

  int32_t Status = 0;
  int32_t Mode = 0;
  std::string Name;
};

class FileStream : public BaseStream {
 public:
  // Mode: access code in the low byte, sharing in the high byte. An unknown access
  // code makes Create() return nullptr; a file that cannot be opened leaves Status
  // not 0 (the object exists and must still be disposed).
  static std::unique_ptr<FileStream> Create(std::string_view name, int32_t mode);
  ~FileStream() override;
  void Read(void* Buf, uint16_t Count) override;
  void Write(const void* Buf, uint16_t Count) override;
  void Seek(int32_t Pos) override;
  int32_t GetPos() override;
  int32_t GetSize() override;
  void Flush() override;
  void Truncate() override;
  void Reset() override;
  bool WriterHolds() override;
  // Up to Count bytes from byte Pos on, in one system call, leaving the stream's
  // position and Status alone (Status is neither read nor set): the number of
  // bytes read, 0 at or past the end, -1 on an error or without an open file.
  // Safe on another thread while this one goes on with the stream's other
  // operations, though never while the stream is being destroyed.
  int64_t ReadAt(int64_t Pos, void* Buf, size_t Count);

 private:
  FileStream(std::string_view name, int32_t mode);
  std::unique_ptr<platform::File> Handle;
};

// A reading view of an open FileStream, for another thread: its own position and
// Status, its reads made by position through the file's ReadAt (so the file's own
// position and Status are never touched), its size the file's size when the view
// was made (the file is held against writers while views of it live). Reads
// behave as the file's own: a read that gets fewer bytes than asked fills the
// buffer with zeros and sets Status 100. Writing and truncating fail (Status
// 101); Flush does nothing. The file must outlive the view.
class FileView : public BaseStream {
 public:
  explicit FileView(FileStream& File);
  ~FileView() override;
  void Read(void* Buf, uint16_t Count) override;
  void Write(const void* Buf, uint16_t Count) override;
  void Seek(int32_t Pos) override;
  int32_t GetPos() override;
  int32_t GetSize() override;
  void Flush() override;
  void Truncate() override;
  void Reset() override;

 private:
  FileStream& file_;
  int64_t pos_ = 0;
  int32_t size_ = -1;  // -1: the size could not be had
};

class MemoryStream : public BaseStream {
 public:
  MemoryStream();
  ~MemoryStream() override;
  void CopyFrom(BaseStream& Src, int32_t Count) override;
  void Read(void* Buf, uint16_t Count) override;
  void Write(const void* Buf, uint16_t Count) override;
  void Seek(int32_t Pos) override { Position = Pos; }
  int32_t GetPos() override { return Position; }
  int32_t GetSize() override { return Size; }
  void Flush() override;
  void Truncate() override;
  // No Reset: calling it stops the program with run-time error 217.

  int32_t GetCapacity() const { return Capacity; }
  // Empties the stream for new contents, as a fresh stream would hold them, but
  // keeps its blocks: the next text written up to their size needs no allocation.
  void Clear() {
    Position = 0;
    Size = 0;
    Ready = 0;  // the old bytes read as zero again until written
    SpanBlock = nullptr;
    Status = 0;
  }
  int32_t BlockCount() const;
  // Direct writing at the end of what was written: room for Count bytes at the
  // position, or nullptr when they do not fit in the first block or the stream
  // holds bytes from the position on (then Write is the way). Nothing changes
  // until Wrote(N), N <= Count, which makes the first N bytes of the room part
  // of the stream as a Write of them would; the rest of the room stays unwritten.
  unsigned char* Room(int32_t Count) {
    const Block* b = Blocks.get();
    if (Position < 0 || Position != Ready || Count < 0 || Count > b->Size - Position) return nullptr;
    return b->Data.get() + Position;
  }
  void Wrote(int32_t N) {
    Position += N;
    Size = Position;
    Ready = Position;
  }
  // Direct reading for the text operations: the bytes held from Pos on inside the
  // block that holds Pos, never past Size. Count is set to how many there are;
  // nullptr (Count 0) when Pos is not below Size or is negative.
  const unsigned char* Span(int32_t Pos, int32_t& Count) const {
    // Most often within the block found last.
    if (SpanBlock != nullptr && Pos >= SpanStart && Pos - SpanStart < SpanBlock->Size && Pos < Size) {
      const int32_t p = Pos - SpanStart;
      Count = SpanBlock->Size - p < Size - Pos ? SpanBlock->Size - p : Size - Pos;
      return SpanBlock->Data.get() + p;
    }
    return FindSpan(Pos, Count);
  }

 private:
  struct Block {
    std::unique_ptr<unsigned char[]> Data;
    int32_t Size = 0;
    std::unique_ptr<Block> Next;
  };
  void SetCapacity(int32_t N);
  const unsigned char* FindSpan(int32_t Pos, int32_t& Count) const;
  // Block bytes at and past Ready have never been written or zeroed. They read as
  // zero: a read or a write that reaches past Ready zeroes them first (so a new
  // block is not cleared in full when a short text is all it will ever hold).
  void MakeReady(int32_t To);
  std::unique_ptr<Block> Blocks;
  int32_t Position = 0;
  int32_t Ready = 0;
  // The block Span found last and its first position, so that reading on from
  // there does not walk the chain again; forgotten whenever the blocks change.
  mutable const Block* SpanBlock = nullptr;
  mutable int32_t SpanStart = 0;
  int32_t Capacity = 0;
  int32_t Size = 0;
};

class DirSearch {
 public:
  DirSearch();
  virtual ~DirSearch();
  virtual bool FindFirst(std::string_view Pattern, uint32_t Attributes);
  virtual bool FindNext();
  virtual void FindClose();

  std::string Name;  // current match
  uint32_t Attr = 0;
  uint32_t Time = 0;  // DosStamp, packed (time word low)
  int32_t Size = 0;

 private:
  std::unique_ptr<platform::DirFind> Search;
};

// Opens an existing file through NewFileStream for reading and writing with the
// sharing code Share (stShare...); when that is refused for lack of permission
// (stErrAccessDenied), for reading only with the same sharing, and then sets
// *ReadOnly (when not null). The open stream, or nullptr when neither open
// succeeded. On a read-only open a deny-all sharing becomes the strongest lock
// such an open allows (others may still read). When neither open succeeded and
// the last was refused for another opener's sharing or lock
// (stErrSharingViolation: a writer at work), *Locked is set (when not null).
std::unique_ptr<BaseStream> OpenReadWriteElseRead(std::string_view Name, int32_t Share,
                                                  bool* ReadOnly = nullptr, bool* Locked = nullptr);

// Whole transfers over any stream, in pieces of at most 65535 bytes. The At forms
// position S at Pos (its error status cleared first) and return False when the
// stream reported an error or Pos lies outside 0 .. 2^31 - 1; the error status is
// cleared again before they return.
bool ReadStreamAt(BaseStream& S, int64_t Pos, unsigned char* Buf, size_t Count);
bool WriteStreamAt(BaseStream& S, int64_t Pos, const unsigned char* Buf, size_t Count);
// Count bytes written at the stream's position, whatever its status.
void WriteStreamAll(BaseStream& S, const unsigned char* Buf, size_t Count);
// The stream's size with its error status cleared before and after (-1 when the
// size cannot be had).
int64_t StreamSize(BaseStream& S);

// The factories. Before RegisterStreamFactories each stops the program with
// run-time error 217. NewMemoryStream ignores its argument.
using FileStreamFactory = std::unique_ptr<BaseStream> (*)(std::string_view name, int32_t mode);
using MemoryStreamFactory = std::unique_ptr<BaseStream> (*)(int32_t size);
using DirSearchFactory = std::unique_ptr<DirSearch> (*)();

std::unique_ptr<BaseStream> NewFileStream(std::string_view name, int32_t mode);
std::unique_ptr<BaseStream> NewMemoryStream(int32_t size);
std::unique_ptr<DirSearch> NewDirSearch();
void RegisterStreamFactories();
// Tests: put a recording or fake file layer in place of the real one.
void SetStreamFactories(FileStreamFactory f, MemoryStreamFactory m, DirSearchFactory d);
