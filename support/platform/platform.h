// The operating-system layer. Every call into the operating system goes through
// these functions; no other folder includes an OS header. One implementation file
// per operating system (platform_posix.cpp, later platform_win32.cpp).
//
// Paths: "\" and "/" both separate directories on every platform. Existing names
// are found without regard to ASCII letter case: an exact match is tried first,
// then each path component is looked up ignoring case (exact spelling wins, else
// the first matching name in byte order). A created file keeps the name as given,
// inside the existing directory found that way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// ---- Files -----------------------------------------------------------------

// Access part of a stream mode code (low byte).
// CreateNew creates a file that does not exist yet and is refused (access
// denied) when one does, never touching it.
enum class Access { Create, CreateNew, ReadWrite, Read, Write };

// What other openers may do while the file is open (high byte of the mode code).
enum class Share {
  DenyAll,    // 10h: others may not open it
  DenyWrite,  // 20h: others may read, not write
  DenyRead,   // 30h: others may write, not read
  DenyNone,   // 40h: others may read and write
  // For reading beside writers: the open is refused while another opener holds
  // the file against writing, and nothing is held once it is open, so that a
  // writer is never kept waiting. POSIX: refused while another opener holds a
  // write lock on any part of the file (File::WriterHolds tells later whether
  // one has taken one since). Windows: as DenyWrite, the sharing lasting until
  // the handle is closed.
  YieldToWriters,
};

// An open file. Every Read and Write is one system call; nothing is buffered.
class File {
 public:
  virtual ~File() = default;
  // Returns the number of bytes transferred, or -1 on an error.
  virtual int64_t Read(void* buf, size_t count) = 0;
  virtual int64_t Write(const void* buf, size_t count) = 0;
  virtual bool Seek(int64_t pos) = 0;
  virtual int64_t Tell() = 0;   // -1 on an error
  virtual int64_t Size() = 0;   // -1 on an error
  virtual bool Truncate() = 0;  // cut the file at the current position
  virtual bool Flush() = 0;
  // Asks the system to put the file's data on the disk before it returns (so that
  // a rename that follows cannot outlive the data after a power cut).
  virtual bool Sync() = 0;
  // Reads up to count bytes from byte pos on, in one system call, without moving
  // the position that Read, Write, Seek and Tell use. It may run on another
  // thread while this thread goes on with the file's other operations (never
  // with its destruction). Returns the number of bytes read (0 at or past the
  // end), or -1 on an error.
  virtual int64_t ReadAt(void* buf, size_t count, int64_t pos) = 0;
  // True when another opener now holds a write lock on some part of the file (a
  // writer at work). Windows: always false (the sharing of an open that yields
  // to writers keeps them out while the handle is open).
  virtual bool WriterHolds() = 0;
};

// The OS-independent error codes of the file and directory operations (the DOS
// codes); any other value is the one the OS gave.
constexpr int kErrFileNotFound = 2;
constexpr int kErrPathNotFound = 3;
constexpr int kErrTooManyOpenFiles = 4;
constexpr int kErrAccessDenied = 5;
constexpr int kErrSharingViolation = 32;

// Opens (or, for Access::Create, creates or empties) a file with a sharing mode.
// Returns nullptr on failure, with one of the error codes above in *error.
std::unique_ptr<File> OpenFile(std::string_view path, Access access, Share share,
                               int* error);

// ---- Directories -----------------------------------------------------------

// DOS attribute bits.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrVolume = 0x08;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;

struct FindEntry {
  std::string Name;     // the entry's name, without its directory
  uint32_t Attr = 0;    // DOS attribute bits
  uint32_t Time = 0;    // DosStamp of the modification time, local time (time word low)
  int64_t Size = 0;
};

// A directory search by DOS pattern ("*", "?"; "*.*" matches every name) and
// attribute mask: an entry with none of the hidden, system, volume and directory
// bits always matches; an entry with any of them only when the mask has it.
class DirFind {
 public:
  virtual ~DirFind() = default;
  virtual bool First(std::string_view pattern, uint32_t attrMask, FindEntry* out) = 0;
  virtual bool Next(FindEntry* out) = 0;
  virtual void Close() = 0;
};
std::unique_ptr<DirFind> NewDirFind();

// File attributes of an existing file or directory. On failure returns false and
// sets *error (kErrFileNotFound or kErrPathNotFound, kErrAccessDenied, ...).
bool GetFileAttr(std::string_view path, uint32_t* attr, int* error);
bool MakeDirectory(std::string_view path);
bool DeleteFile(std::string_view path);
// Replaces `to` by `from` (rename over an existing file).
bool RenameReplace(std::string_view from, std::string_view to);
// Moves `from` to `to` only when no file of that name exists (found without
// regard to letter case, as every name): an existing file is never replaced, not
// even by another program that creates it at the same moment. False when `to`
// exists or the move fails.
bool RenameNoReplace(std::string_view from, std::string_view to);
// Expands a path against the current directory; the path need not exist.
// Separators in the result are the platform's own.
std::string FullPath(std::string_view path);
// The platform's directory separator character.
char PathSeparator();

// ---- Console ---------------------------------------------------------------

// Writes bytes to standard output unchanged.
void ConsoleWrite(std::string_view bytes);
// Writes bytes to standard error unchanged.
void ErrorWrite(std::string_view bytes);
// True when standard output is a terminal (the spinner draws only then).
bool ConsoleIsTerminal();
// Moves the cursor one column left (after a spinner frame).
void ConsoleCursorBack();

// ---- Clock -----------------------------------------------------------------

struct LocalTime {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Min = 0, Sec = 0, Sec100 = 0;
};
// The local date and time with hundredths.
LocalTime Now();
// The local time's offset from UTC at this moment, in minutes: positive east of
// Greenwich (Moscow 180), negative west of it (New York -300 or -240).
int UtcOffsetMinutes();

// ---- Command line ------------------------------------------------------------

// Argument `index` of the command line that main received (0 = the program), or
// "" when there is none, as a single-byte text in the code page the file
// functions read: on Windows the C runtime hands arguments over in the ANSI code
// page, and they are converted to the OEM code page here.
std::string ProgramArgument(int argc, char** argv, int index);

// ---- Process ---------------------------------------------------------------

[[noreturn]] void ExitProcess(int code);

// The number of processors this process may run on (its affinity mask: a
// program started under taskset or in a container limited to two cores gets 2),
// at least 1. Where the system cannot tell, the number of processors in the
// machine.
unsigned UsableProcessors();

// The value of an environment variable (name compared as the OS does), or
// nothing when it is not set.
std::optional<std::string> GetEnv(std::string_view name);

// ---- Memory ----------------------------------------------------------------

// The size of a large page where the system has them; memory aligned to it and
// advised with AdviseLargePages may be backed by large pages.
constexpr size_t kLargePageBytes = size_t{2} * 1024 * 1024;

// Asks the system to back the whole large pages inside [at, at + bytes) of this
// process's own memory with large pages, which cost fewer address translations
// when the memory is reached at random. Only a hint: it may do nothing, and it
// never changes the memory's contents.
void AdviseLargePages(void* at, size_t bytes);

}  // namespace platform
