/*
 * Gives numbered-position streams over files, over offset reads of an already open file and over
 * chained memory blocks, with a directory search beside them. FileStream and FileView keep the
 * first error in Status; until Reset, reads then give zeros, positions and sizes give -1 and the
 * rest does nothing. The transfer helpers near the end build on that: they clear Status, run a
 * chain of calls and look at it once. Streams are made through three registered factory pointers,
 * which must be set before the first New call.
 */
#include "support/streams.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "support/flavour.h"
#include "support/run_error.h"
#include "support/text.h"

namespace {

constexpr int32_t kAbstractCall = 217;

}  // namespace

// ---- BaseStream ----------------------------------------------------------

BaseStream::BaseStream(std::string_view name, int32_t mode) : Mode(mode), Name(name) {}
BaseStream::~BaseStream() = default;

// Moves Count bytes in pieces of at most 1024, so 2500 go as 1024, 1024 and 452. Status is not
// looked at here: a failed FileStream source supplies zeros, which are still written, so the
// caller checks both streams afterwards.
void BaseStream::CopyFrom(BaseStream& Src, int32_t Count) {
  unsigned char buffer[1024];
  while (Count > 0) {
    uint16_t n = static_cast<uint16_t>(std::min<int32_t>(Count, sizeof buffer));
    Src.Read(buffer, n);
    Write(buffer, n);
    Count -= n;
  }
}

// RunError does not return, which is why the bodies with a result below have no return statement.
void BaseStream::Read(void*, uint16_t) { RunError(kAbstractCall); }
void BaseStream::Write(const void*, uint16_t) { RunError(kAbstractCall); }
void BaseStream::Seek(int32_t) { RunError(kAbstractCall); }
int32_t BaseStream::GetPos() { RunError(kAbstractCall); }
int32_t BaseStream::GetSize() { RunError(kAbstractCall); }
void BaseStream::Flush() { RunError(kAbstractCall); }
void BaseStream::Truncate() { RunError(kAbstractCall); }
void BaseStream::Reset() { RunError(kAbstractCall); }

// ---- FileStream ----------------------------------------------------------

std::unique_ptr<FileStream> FileStream::Create(std::string_view name, int32_t mode) {
  // The low byte of mode is the access code. It is checked before construction, so the default
  // case in the constructor can only mean stOpenWrite.
  switch (mode & 0xFF) {
    case stOpenCreate:
    case stOpenReadWrite:
    case stOpenRead:
    case stOpenWrite:
      return std::unique_ptr<FileStream>(new FileStream(name, mode));
    default:
      return nullptr;
  }
}

FileStream::FileStream(std::string_view name, int32_t mode) : BaseStream(name, mode) {
  platform::Access access = platform::Access::Read;
  switch (mode & 0xFF) {
    case stOpenCreate: access = platform::Access::Create; break;
    case stOpenReadWrite: access = platform::Access::ReadWrite; break;
    case stOpenRead: access = platform::Access::Read; break;
    default: access = platform::Access::Write; break;
  }
  // Remains in force when a created file carries a sharing byte that has no case below.
  platform::Share share = platform::Share::DenyNone;
  switch ((mode >> 8) & 0xFF) {
    case stShareCompat:
      share = ShareZeroDeniesAll() ? platform::Share::DenyAll : platform::Share::DenyNone;
      break;
    case stShareDenyAll: share = platform::Share::DenyAll; break;
    case stShareDenyWrite: share = platform::Share::DenyWrite; break;
    case stShareDenyRead: share = platform::Share::DenyRead; break;
    case stShareDenyNone: share = platform::Share::DenyNone; break;
    case stShareYieldToWriters: share = platform::Share::YieldToWriters; break;
    default:
      // A sharing byte outside the table is refused as an invalid access code;
      // a created file does not use the sharing byte.
      if (access != platform::Access::Create) {
        Status = stErrBadShare;
        return;
      }
  }
  int error = 0;
  Handle = platform::OpenFile(name, access, share, &error);
  // Status must not stay 0 without a handle, even if the platform layer reports no error number.
  if (!Handle) Status = error != 0 ? error : stErrNoHandle;
}

FileStream::~FileStream() = default;

// All or nothing: with 40 bytes left, a request for 100 fills the whole buffer with zeros and sets
// stErrRead. The platform file may have moved on by those 40, so seek again after Reset.
void FileStream::Read(void* Buf, uint16_t Count) {
  // Reset clears Status even on a stream that never opened. This test, repeated in the operations
  // below, brings the error back before the null Handle is used.
  if (Status == 0 && !Handle) Status = stErrNoHandle;
  if (Status != 0) {
    std::memset(Buf, 0, Count);
    return;
  }
  int64_t n = Handle->Read(Buf, Count);
  if (n != Count) {
    std::memset(Buf, 0, Count);
    Status = stErrRead;
  }
}

void FileStream::Write(const void* Buf, uint16_t Count) {
  if (Status == 0 && !Handle) Status = stErrNoHandle;
  if (Status != 0) return;
  // A short write counts as a failure too, though the bytes already transferred stay in the file.
  if (Handle->Write(Buf, Count) != Count) Status = stErrWrite;
}

void FileStream::Seek(int32_t Pos) {
  if (Status == 0 && !Handle) Status = stErrNoHandle;
  if (Status != 0) return;
  if (!Handle->Seek(Pos < 0 ? 0 : Pos)) Status = stErrSeek;
}

int32_t FileStream::GetPos() {
  if (Status == 0 && !Handle) Status = stErrNoHandle;
  if (Status != 0) return -1;
  int64_t p = Handle->Tell();
  // Seek takes 32 bits, but transfers can carry the position past 2147483647; that becomes an
  // error instead of a wrapped number.
  if (p < 0 || p > std::numeric_limits<int32_t>::max()) {
    Status = stErrSeek;
    return -1;
  }
  return static_cast<int32_t>(p);
}

int32_t FileStream::GetSize() {
  if (Status == 0 && !Handle) Status = stErrNoHandle;
  if (Status != 0) return -1;
  // A file beyond the reach of a signed 32-bit size is reported as an error
  // rather than as a wrong size.
  int64_t s = Handle->Size();
  if (s < 0 || s > std::numeric_limits<int32_t>::max()) {
    Status = stErrSeek;
    return -1;
  }
  return static_cast<int32_t>(s);
}

void FileStream::Flush() {
  if (Status == 0 && !Handle) Status = stErrNoHandle;
  if (Status != 0) return;
  if (!Handle->Flush()) Status = stErrWrite;
}

void FileStream::Truncate() {
  if (Status == 0 && !Handle) Status = stErrNoHandle;
  if (Status != 0) return;
  if (!Handle->Truncate()) Status = stErrWrite;
}

void FileStream::Reset() { Status = 0; }

bool FileStream::WriterHolds() { return Handle && Handle->WriterHolds(); }

// Goes past Status and the stream's own position, neither of which it changes. That lets several
// FileViews read through one handle.
int64_t FileStream::ReadAt(int64_t Pos, void* Buf, size_t Count) {
  return Handle ? Handle->ReadAt(Buf, Count, Pos) : -1;
}

// ---- FileView ------------------------------------------------------------

FileView::FileView(FileStream& File) : BaseStream(File.Name, File.Mode), file_(File) {
  // An old error would make GetSize return -1, so Status is cleared for the question and put back
  // afterwards. The size is taken once: later growth of the file does not show in it. The view
  // keeps a reference, so File must outlive it.
  const int32_t kept = File.Status;
  File.Reset();
  size_ = File.GetSize();
  File.Status = kept;
}

FileView::~FileView() = default;

void FileView::Read(void* Buf, uint16_t Count) {
  if (Status != 0) {
    std::memset(Buf, 0, Count);
    return;
  }
  auto* out = static_cast<unsigned char*>(Buf);
  size_t got = 0;
  // A short transfer is continued from where it stopped. Zero (end of file) or a negative result
  // ends the loop, and both then become stErrRead.
  while (got < Count) {
    const int64_t n = file_.ReadAt(pos_ + static_cast<int64_t>(got), out + got, Count - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  pos_ += static_cast<int64_t>(got);
  if (got != Count) {
    std::memset(Buf, 0, Count);
    Status = stErrRead;
  }
}

void FileView::Write(const void*, uint16_t) {
  // A view is read-only; an error that is already set is kept.
  if (Status == 0) Status = stErrWrite;
}

void FileView::Seek(int32_t Pos) {
  if (Status != 0) return;
  pos_ = Pos < 0 ? 0 : Pos;
}

int32_t FileView::GetPos() {
  if (Status != 0) return -1;
  if (pos_ > std::numeric_limits<int32_t>::max()) {
    Status = stErrSeek;
    return -1;
  }
  return static_cast<int32_t>(pos_);
}

int32_t FileView::GetSize() {
  if (Status != 0) return -1;
  // A size that the constructor could not get is turned into an error only when it is asked for.
  if (size_ < 0) Status = stErrSeek;
  return size_;
}

void FileView::Flush() {}

void FileView::Truncate() {
  if (Status == 0) Status = stErrWrite;
}

void FileView::Reset() { Status = 0; }

// ---- MemoryStream --------------------------------------------------------

namespace {
// The largest end of a write that the capacity arithmetic can hold.
constexpr int64_t kMaxMemEnd = std::numeric_limits<int32_t>::max() - 2 * kMemBlockSize;
}  // namespace

// The chain always has a first block, even while it holds no bytes; SetCapacity and Write follow
// it without a null test.
MemoryStream::MemoryStream() : BaseStream("", 0), Blocks(std::make_unique<Block>()) {}

MemoryStream::~MemoryStream() {
  // Free the chain iteratively so a long chain does not recurse deeply.
  std::unique_ptr<Block> b = std::move(Blocks);
  while (b) b = std::move(b->Next);
}

int32_t MemoryStream::BlockCount() const {
  int32_t n = 0;
  for (const Block* b = Blocks.get(); b != nullptr; b = b->Next.get()) ++n;
  return n;
}

void MemoryStream::SetCapacity(int32_t N) {
  // The block cached by FindSpan may be freed or get new data below.
  SpanBlock = nullptr;
  // Rounds to the next multiple strictly above N: 0 gives one block, and exactly kMemBlockSize
  // gives two.
  N = (N / kMemBlockSize + 1) * kMemBlockSize;
  Block* last = Blocks.get();
  while (last->Next) last = last->Next.get();
  // New block bytes lie past Ready (Ready never passes the capacity): they are
  // zeroed when first reached, not here.
  if (N > Capacity) {
    while (Capacity < N) {
      int32_t K = std::min(N - Capacity, kMemBlockSize);
      // A last block below K is enlarged by copying before any new one is added. Pointers that
      // FindSpan gave into it are then no longer valid.
      if (last->Size < K) {
        std::unique_ptr<unsigned char[]> data(new unsigned char[static_cast<size_t>(K)]);
        if (last->Size > 0) std::memcpy(data.get(), last->Data.get(), static_cast<size_t>(last->Size));
        Capacity += K - last->Size;
        last->Data = std::move(data);
        last->Size = K;
      } else {
        last->Next = std::make_unique<Block>();
        last = last->Next.get();
        last->Data.reset(new unsigned char[static_cast<size_t>(K)]);
        last->Size = K;
        Capacity += K;
      }
    }
  } else if (N < Capacity) {
    while (Capacity > N) {
      int32_t D = Capacity - N;
      // After rounding, N is at least one block, so the first block is never the one freed here
      // and the search for prev always ends.
      if (D > last->Size) {
        // Free the last block and its record; the one before becomes last.
        Block* prev = Blocks.get();
        while (prev->Next.get() != last) prev = prev->Next.get();
        Capacity -= last->Size;
        prev->Next.reset();
        last = prev;
      } else {
        // When D equals the block's size, keep is 0 and an empty block stays in the chain. Cutting
        // three full blocks to one frees the third and empties the second; the next growth fills
        // it again.
        int32_t keep = last->Size - D;
        std::unique_ptr<unsigned char[]> data;
        if (keep > 0) {
          data = std::make_unique<unsigned char[]>(static_cast<size_t>(keep));
          std::memcpy(data.get(), last->Data.get(), static_cast<size_t>(keep));
        }
        last->Data = std::move(data);
        last->Size = keep;
        Capacity -= D;
      }
    }
  }
  Capacity = N;
  if (Ready > Capacity) Ready = Capacity;
}

// Bytes below Ready have been written or zeroed; those above may still be raw memory. This zeroes
// from Ready up to To, but not past Capacity, and must run before such bytes are read or skipped
// over.
void MemoryStream::MakeReady(int32_t To) {
  To = std::min(To, Capacity);
  if (To <= Ready) return;
  int32_t p = Ready;
  Block* b = Blocks.get();
  while (b != nullptr && p >= b->Size) {
    p -= b->Size;
    b = b->Next.get();
  }
  int32_t left = To - Ready;
  while (b != nullptr && left > 0) {
    const int32_t n = std::min(left, b->Size - p);
    std::memset(b->Data.get() + p, 0, static_cast<size_t>(n));
    left -= n;
    p = 0;
    b = b->Next.get();
  }
  Ready = To;
}

// Gives the bytes from Pos that lie together in one block, with their number in Count; a caller
// goes on at Pos + Count. Outside 0 to Size - 1 the result is null with Count 0. The pointer holds
// until the capacity changes.
const unsigned char* MemoryStream::FindSpan(int32_t Pos, int32_t& Count) const {
  Count = 0;
  if (Pos < 0 || Pos >= Size) return nullptr;
  int32_t p = Pos;
  const Block* b = Blocks.get();
  // A forward walk resumes at the block found last time instead of at the head. A Pos before
  // SpanStart has to begin at the head again, since the chain links only forward.
  if (SpanBlock != nullptr && Pos >= SpanStart) {
    p = Pos - SpanStart;
    b = SpanBlock;
  }
  while (b != nullptr && p >= b->Size) {
    p -= b->Size;
    b = b->Next.get();
  }
  if (b == nullptr) return nullptr;
  SpanBlock = b;
  // The stream offset of the block's first byte: if Pos 250 lies 50 bytes into its block,
  // SpanStart is 200.
  SpanStart = Pos - p;
  Count = std::min(b->Size - p, Size - Pos);
  return b->Data.get() + p;
}

// Sets no error. The limit is Capacity, not Size: bytes between the two read as zeros, and
// Position advances only over bytes that the blocks hold.
void MemoryStream::Read(void* Buf, uint16_t Count) {
  auto* out = static_cast<unsigned char*>(Buf);
  size_t done = 0;
  if (Position >= 0) {
    MakeReady(static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(Position) + Count, Capacity)));
    // Find the block that holds Position.
    int32_t p = Position;
    const Block* b = Blocks.get();
    while (b != nullptr && p >= b->Size) {
      p -= b->Size;
      b = b->Next.get();
    }
    while (b != nullptr && done < Count) {
      size_t n = std::min<size_t>(Count - done, static_cast<size_t>(b->Size - p));
      std::memcpy(out + done, b->Data.get() + p, n);
      done += n;
      p = 0;
      b = b->Next.get();
    }
    Position += static_cast<int32_t>(done);
  }
  // What lies beyond the blocks reads as zero bytes rather than as whatever the
  // caller's buffer held.
  if (done < Count) std::memset(out + done, 0, Count - done);
}

void MemoryStream::Write(const void* Buf, uint16_t Count) {
  // Most writes go on from what was written before and stay inside the first
  // block: no block to find, nothing to zero in between.
  {
    Block* b = Blocks.get();
    const int32_t at = Position;
    // Position up to Ready means no gap to zero. If it lies past the first block, b->Size - at is
    // negative and the test fails, leaving the work to the general path.
    if (at >= 0 && at <= Ready && Count > 0 && Count <= b->Size - at) {
      std::memcpy(b->Data.get() + at, Buf, Count);
      Position = at + Count;
      if (Position > Size) Size = Position;
      if (Position > Ready) Ready = Position;
      return;
    }
  }
  // A position before the start, or an end that the 32-bit capacity cannot
  // hold, writes nothing.
  int64_t end = static_cast<int64_t>(Position) + Count;
  // The sum is made in 64 bits so that it cannot wrap, and the limit leaves room for the rounding
  // up in SetCapacity.
  if (Position < 0 || end > kMaxMemEnd) return;
  if (end > Capacity) SetCapacity(static_cast<int32_t>(end));
  if (end > Size) Size = static_cast<int32_t>(end);
  // A gap between what was written and Position reads as zero bytes.
  MakeReady(Position);
  // The bytes from Position to end are overwritten below and need no zeroing. With Ready at 10,
  // four bytes written at 50 zero 10 to 49 and set Ready to 54.
  if (end > Ready) Ready = static_cast<int32_t>(end);
  const auto* in = static_cast<const unsigned char*>(Buf);
  int32_t p = Position;
  Block* b = Blocks.get();
  while (b != nullptr && p >= b->Size) {
    p -= b->Size;
    b = b->Next.get();
  }
  size_t done = 0;
  while (b != nullptr && done < Count) {
    size_t n = std::min<size_t>(Count - done, static_cast<size_t>(b->Size - p));
    std::memcpy(b->Data.get() + p, in + done, n);
    done += n;
    p = 0;
    b = b->Next.get();
  }
  Position += static_cast<int32_t>(done);
}

// Grows the chain once for the whole Count. An end that is too large is refused before Src is
// read, so Src keeps its position.
void MemoryStream::CopyFrom(BaseStream& Src, int32_t Count) {
  if (Count <= 0) return;
  int64_t end = static_cast<int64_t>(Position) + Count;
  if (Position < 0 || end > kMaxMemEnd) return;
  if (end > Capacity) SetCapacity(static_cast<int32_t>(end));
  if (end > Size) Size = static_cast<int32_t>(end);
  BaseStream::CopyFrom(Src, Count);
}

void MemoryStream::Flush() {}

// Makes Position the new size, whether that cuts or extends the stream.
void MemoryStream::Truncate() {
  if (Position < 0) Position = 0;
  Size = Position;
  // The bytes cut off read as zero again if a later write passes over them.
  if (Ready > Size) Ready = Size;
  SetCapacity(Position);
  MakeReady(Size);  // a stream cut past its written bytes holds zeros up to its size
}

// ---- DirSearch -----------------------------------------------------------

namespace {
void CopyEntry(const platform::FindEntry& e, DirSearch& d) {
  d.Name = CutText(e.Name);
  d.Attr = e.Attr;
  d.Time = e.Time;
  // A file of 3221225472 bytes is given as 2147483647, so that value means this size or more.
  d.Size = e.Size > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                         : static_cast<int32_t>(e.Size);
}
}  // namespace

DirSearch::DirSearch() : Search(platform::NewDirFind()) {}
DirSearch::~DirSearch() = default;

// When nothing matches, the fields keep what an earlier search left in them; FindNext does the
// same at the end.
bool DirSearch::FindFirst(std::string_view Pattern, uint32_t Attributes) {
  platform::FindEntry e;
  if (!Search->First(Pattern, Attributes, &e)) return false;
  CopyEntry(e, *this);
  return true;
}

bool DirSearch::FindNext() {
  platform::FindEntry e;
  if (!Search->Next(&e)) return false;
  CopyEntry(e, *this);
  return true;
}

void DirSearch::FindClose() { Search->Close(); }

// ---- Opening an existing file ----------------------------------------------

std::unique_ptr<BaseStream> OpenReadWriteElseRead(std::string_view Name, int32_t Share,
                                                  bool* ReadOnly, bool* Locked) {
  auto S = NewFileStream(Name, StreamMode(stOpenReadWrite, Share));
  if (S && S->Status == 0) return S;
  // Only a refused access leads to the read-only attempt. The two flags are only ever set to true,
  // so the caller must clear them beforehand.
  if (S && S->Status == stErrAccessDenied) {
    auto R = NewFileStream(Name, StreamMode(stOpenRead, Share));
    if (R && R->Status == 0) {
      if (ReadOnly != nullptr) *ReadOnly = true;
      return R;
    }
    // The second failure replaces the first, so a sharing violation met while opening for reading
    // still sets Locked.
    if (R) S = std::move(R);
  }
  if (S && S->Status == stErrSharingViolation && Locked != nullptr) *Locked = true;
  return nullptr;
}

// ---- Whole transfers -----------------------------------------------------

bool ReadStreamAt(BaseStream& S, int64_t Pos, unsigned char* Buf, size_t Count) {
  // An error left from before would turn the Seek and the reads into no-ops. Status is cleared
  // again at the end, so the result is the only sign of failure.
  S.Reset();
  if (Pos < 0 || Pos > std::numeric_limits<int32_t>::max()) return false;
  S.Seek(static_cast<int32_t>(Pos));
  while (S.Status == 0 && Count > 0) {
    // Read takes a 16-bit count: 100000 bytes go as 65535 and 34465.
    const uint16_t N = static_cast<uint16_t>(std::min<size_t>(Count, 65535));
    S.Read(Buf, N);
    Buf += N;
    Count -= N;
  }
  const bool Ok = S.Status == 0;
  S.Reset();
  return Ok;
}

// Stops at the first failed piece; the pieces before it stay written.
bool WriteStreamAt(BaseStream& S, int64_t Pos, const unsigned char* Buf, size_t Count) {
  S.Reset();
  if (Pos < 0 || Pos > std::numeric_limits<int32_t>::max()) return false;
  S.Seek(static_cast<int32_t>(Pos));
  while (S.Status == 0 && Count > 0) {
    const uint16_t N = static_cast<uint16_t>(std::min<size_t>(Count, 65535));
    S.Write(Buf, N);
    Buf += N;
    Count -= N;
  }
  const bool Ok = S.Status == 0;
  S.Reset();
  return Ok;
}

// Writes at the current position and neither clears nor tests Status, so an error remains there
// for the caller to find.
void WriteStreamAll(BaseStream& S, const unsigned char* Buf, size_t Count) {
  while (Count > 0) {
    const uint16_t N = static_cast<uint16_t>(std::min<size_t>(Count, 65535));
    S.Write(Buf, N);
    Buf += N;
    Count -= N;
  }
}

int64_t StreamSize(BaseStream& S) {
  S.Reset();
  const int32_t N = S.GetSize();
  S.Reset();
  return N;
}

// ---- Factories -----------------------------------------------------------

namespace {
// Plain pointers without a lock: set them before other threads make streams.
FileStreamFactory g_fileFactory = nullptr;
MemoryStreamFactory g_memoryFactory = nullptr;
DirSearchFactory g_dirFactory = nullptr;

std::unique_ptr<BaseStream> MakeFileStream(std::string_view name, int32_t mode) {
  return FileStream::Create(name, mode);
}
// The size is ignored, as a MemoryStream grows when written.
std::unique_ptr<BaseStream> MakeMemoryStream(int32_t) { return std::make_unique<MemoryStream>(); }
std::unique_ptr<DirSearch> MakeDirSearch() { return std::make_unique<DirSearch>(); }
}  // namespace

std::unique_ptr<BaseStream> NewFileStream(std::string_view name, int32_t mode) {
  if (g_fileFactory == nullptr) RunError(kAbstractCall);
  return g_fileFactory(name, mode);
}

std::unique_ptr<BaseStream> NewMemoryStream(int32_t size) {
  if (g_memoryFactory == nullptr) RunError(kAbstractCall);
  return g_memoryFactory(size);
}

std::unique_ptr<DirSearch> NewDirSearch() {
  if (g_dirFactory == nullptr) RunError(kAbstractCall);
  return g_dirFactory();
}

void RegisterStreamFactories() {
  SetStreamFactories(MakeFileStream, MakeMemoryStream, MakeDirSearch);
}

// Affects only streams made from now on. A null pointer makes the matching New function end the
// process.
void SetStreamFactories(FileStreamFactory f, MemoryStreamFactory m, DirSearchFactory d) {
  g_fileFactory = f;
  g_memoryFactory = m;
  g_dirFactory = d;
}
