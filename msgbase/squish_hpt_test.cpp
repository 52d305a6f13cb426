// Squish bases written by an independent tosser (hpt), checked message by message
// against an independent dump of their fields; and proof that reading a base
// never changes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "msgbase/base_factory.h"
#include "msgbase/squish_base.h"
#include "support/streams.h"
#include "tests/support/e2e.h"
#include "tests/support/squish_fixture.h"

namespace {

const std::string kHpt = std::string(NORVEL_TEST_DATA) + "/squish/hpt/";
const char* const kBases[] = {"test.one", "ru.test", "local.chat"};

// One row of expected.tsv, columns in field order. IndexNo counts index records from zero, so the
// test can turn it into a byte position in the .sqi file.
struct Expected {
  std::string Base;
  int32_t IndexNo = 0, Uid = 0;
  std::string From, To, Subj, Written, Arrived;
  int32_t TextSize = 0;
  uint32_t TextHash = 0, IndexHash = 0;
};

// Starts with one empty field and adds another at each tab, so empty columns keep their place:
// "a\t\tb" gives "a", "", "b". An empty subject therefore does not shift the columns after it.
std::vector<std::string> SplitTabs(const std::string& Line) {
  std::vector<std::string> Out(1);
  for (char C : Line) {
    if (C == '\t')
      Out.emplace_back();
    else
      Out.back() += C;
  }
  return Out;
}

std::vector<Expected> LoadExpected() {
  std::vector<Expected> Out;
  std::istringstream In(sqfix::ReadFile(kHpt + "expected.tsv"));
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.empty() || Line[0] == '#') continue;
    const auto F = SplitTabs(Line);
    // EXPECT rather than ASSERT, because ASSERT can only return from a void function. A bad row is
    // reported and left out, and the row count checked by the caller then falls short too.
    EXPECT_EQ(F.size(), 11u) << Line;
    if (F.size() != 11) continue;
    Expected E;
    E.Base = F[0];
    E.IndexNo = std::stoi(F[1]);
    E.Uid = std::stoi(F[2]);
    E.From = F[3];
    E.To = F[4];
    E.Subj = F[5];
    E.Written = F[6];
    E.Arrived = F[7];
    E.TextSize = std::stoi(F[8]);
    // Hashes are written in hexadecimal and use all 32 bits; std::stoi would throw for values
    // above 7FFFFFFFh.
    E.TextHash = static_cast<uint32_t>(std::stoul(F[9], nullptr, 16));
    E.IndexHash = static_cast<uint32_t>(std::stoul(F[10], nullptr, 16));
    Out.push_back(E);
  }
  return Out;
}

std::string DateText(const DateTimeRec& D) {
  char B[64];
  std::snprintf(B, sizeof B, "%04u-%02u-%02u %02u:%02u:%02u", D.Year, D.Month, D.Day, D.Hour, D.Min, D.Sec);
  return B;
}

// FNV-1a, 32 bits wide: XOR first, then multiply with unsigned wrap-around. The loop variable is
// unsigned char so that bytes from 80h up are not sign-extended into the hash.
uint32_t Fnv1a(const std::string& S) {
  uint32_t H = 0x811C9DC5u;
  for (unsigned char C : S) H = (H ^ C) * 0x01000193u;
  return H;
}

// Needs an open message. Read takes a 16-bit count, so the text comes in pieces of at most 65535
// bytes: 70000 bytes are read as 65535 and then 4465. The stream is rewound at both ends, leaving
// it at the start for the next reader.
std::string TextOf(MsgBase& B) {
  BaseStream* S = B.GetTextStream();
  std::string Out(static_cast<size_t>(S->GetSize()), '\0');
  S->Seek(0);
  for (size_t Done = 0; Done < Out.size();) {
    const uint16_t N = static_cast<uint16_t>(std::min<size_t>(Out.size() - Done, 65535));
    S->Read(Out.data() + Done, N);
    Done += N;
  }
  S->Seek(0);
  return Out;
}

// Copies the hpt bases into Dir, so that nothing under tests/data is ever opened
// for writing.
void CopyBases(const e2e::TempDir& Dir) {
  // No .sql file is copied, so a last-read lookup in these directories finds nothing to open.
  for (const char* B : kBases)
    for (const char* Ext : {".sqd", ".sqi"}) Dir.Write(std::string(B) + Ext, sqfix::ReadFile(kHpt + B + Ext));
}

TEST(SquishHpt, EveryMessageMatchesItsDump) {
  RegisterStreamFactories();
  e2e::TempDir Dir;
  CopyBases(Dir);
  const std::vector<Expected> All = LoadExpected();
  // Stops before any comparison when rows are missing, since the checks below take the list as
  // complete.
  ASSERT_EQ(All.size(), 63u);
  std::map<std::string, int> Seen;
  for (const char* Name : kBases) {
    std::vector<Expected> Want;
    for (const Expected& E : All)
      if (E.Base == Name) Want.push_back(E);
    std::unique_ptr<MsgBase> B;
    ASSERT_TRUE(OpenMsgBase("S" + Dir.PathOf(Name), B)) << Name;
    EXPECT_EQ(B->GetMsgCount(), static_cast<int32_t>(Want.size())) << Name;
    // The expected value is the last row's unique identifier, not a message count; identifiers
    // rise along the index, so the last one is the highest.
    EXPECT_EQ(B->GetHighMsgNum(), Want.back().Uid) << Name;
    // The raw index bytes, so that the stored hash can be checked without going through the open
    // base.
    const std::string Sqi = Dir.Read(std::string(Name) + ".sqi");
    size_t I = 0;
    for (B->SeekFirst(0); B->SeekFound(); B->SeekNext(), ++I) {
      // Guards Want[I] when the base yields more messages than the dump; too few are caught by the
      // count after the loop.
      ASSERT_LT(I, Want.size()) << Name;
      const Expected& E = Want[I];
      SCOPED_TRACE(std::string(Name) + " #" + std::to_string(E.Uid));
      EXPECT_EQ(B->GetMsgNum(), E.Uid);
      // The location is a byte offset into the index, at 12 bytes a record: record 3 lies at 36.
      EXPECT_EQ(B->GetMsgLoc(), 12 * E.IndexNo);
      ASSERT_TRUE(B->OpenMsg());
      EXPECT_EQ(B->GetFrom(), E.From);
      EXPECT_EQ(B->GetTo(), E.To);
      EXPECT_EQ(B->GetSubj(), E.Subj);
      DateTimeRec D;
      B->GetDateWritten(D);
      EXPECT_EQ(DateText(D), E.Written);
      B->GetDateArrived(D);
      EXPECT_EQ(DateText(D), E.Arrived);
      EXPECT_EQ(B->GetTextSize(), E.TextSize);
      EXPECT_EQ(Fnv1a(TextOf(*B)), E.TextHash);
      // The tosser's recipient hash in the index is the one this base computes.
      SqIndexRec R;
      ASSERT_TRUE(DecodeSqIndexRec(
          std::span(reinterpret_cast<const unsigned char*>(Sqi.data()), Sqi.size()).subspan(12 * I, 12), R));
      EXPECT_EQ(R.Hash, E.IndexHash);
      EXPECT_EQ(SquishHash(B->GetTo()), E.IndexHash);
      B->CloseMsg();
    }
    EXPECT_EQ(I, Want.size()) << Name;
    EXPECT_TRUE(CloseMsgBase(B));
  }
}

// ---- A reading run never changes a base ------------------------------------------

int gWrites = 0;  // writes and truncations asked of any file stream

// A file stream that counts the calls that could change its file.
class RecordingStream : public BaseStream {
 public:
  // The BaseStream part is initialised before Inner, so F->Name and F->Mode are read before F is
  // moved from. Status is copied so that a failed open shows on the wrapper as well.
  explicit RecordingStream(std::unique_ptr<FileStream> F) : BaseStream(F->Name, F->Mode), Inner(std::move(F)) {
    Status = Inner->Status;
  }
  void Read(void* Buf, uint16_t Count) override { Inner->Read(Buf, Count); Sync(); }
  // Counted before the call is passed on, so an attempt that fails counts too.
  void Write(const void* Buf, uint16_t Count) override { ++gWrites; Inner->Write(Buf, Count); Sync(); }
  void Seek(int32_t Pos) override { Inner->Seek(Pos); Sync(); }
  int32_t GetPos() override { const int32_t P = Inner->GetPos(); Sync(); return P; }
  int32_t GetSize() override { const int32_t S = Inner->GetSize(); Sync(); return S; }
  void Flush() override { Inner->Flush(); Sync(); }
  void Truncate() override { ++gWrites; Inner->Truncate(); Sync(); }
  void Reset() override { Inner->Reset(); Sync(); }

 private:
  // Status is a plain field that callers read directly, so it has to be copied from the inner
  // stream after each forwarded call.
  void Sync() { Status = Inner->Status; }
  std::unique_ptr<FileStream> Inner;
};

std::unique_ptr<BaseStream> RecordingFile(std::string_view Name, int32_t Mode) {
  auto F = FileStream::Create(Name, Mode);
  if (!F) return nullptr;
  return std::make_unique<RecordingStream>(std::move(F));
}
// LoadMsg writes straight into the stream's memory only when its type is exactly MemoryStream; a
// wrapper here would send it down the other path.
std::unique_ptr<BaseStream> PlainMemory(int32_t) { return std::make_unique<MemoryStream>(); }
std::unique_ptr<DirSearch> PlainDirSearch() { return std::make_unique<DirSearch>(); }

// Compares bytes and modification times before and after the run. The write counter adds what
// these could miss, such as a rewrite with identical bytes within one clock step.
TEST(SquishHpt, AFullReadingRunChangesNoByteAndNoTime) {
  e2e::TempDir Dir;
  CopyBases(Dir);
  struct Snapshot {
    std::string Bytes;
    std::filesystem::file_time_type Time;
  };
  std::map<std::string, Snapshot> Before;
  for (const auto& E : std::filesystem::directory_iterator(Dir.Path()))
    Before[E.path().string()] = {sqfix::ReadFile(E.path().string()), std::filesystem::last_write_time(E.path())};
  // Three bases with two files each.
  ASSERT_EQ(Before.size(), 6u);

  SetStreamFactories(RecordingFile, PlainMemory, PlainDirSearch);
  gWrites = 0;
  int Loaded = 0;
  for (const char* Name : kBases) {
    std::unique_ptr<MsgBase> B;
    ASSERT_TRUE(OpenMsgBase("S" + Dir.PathOf(Name), B));
    B->GetHighMsgNum();
    for (B->SeekFirst(0); B->SeekFound(); B->SeekNext()) {
      if (B->OpenMsg()) {
        ++Loaded;
        DateTimeRec D;
        // The results are dropped on purpose: the calls only have to run, to show that none of
        // them writes.
        B->GetDateWritten(D);
        B->GetDateArrived(D);
        B->GetFrom();
        B->GetTo();
        B->GetSubj();
        B->GetTextSize();
        while (!B->EndOfText()) B->GetString();
        FidoAddr O;
        B->GetOrigAddr(O);
      }
      B->CloseMsg();
    }
    B->GetHighMsgNum();
    // There is no last-read file here; the lookup must not create one, which the file count below
    // checks.
    B->GetLastRead(0);
    // Closing comes before the counter is checked, so that writes made while closing are counted
    // too.
    EXPECT_TRUE(CloseMsgBase(B));
  }
  RegisterStreamFactories();
  // Shows that messages really were loaded; otherwise zero writes would prove nothing.
  EXPECT_EQ(Loaded, 63);
  // The header is not written back at all when nothing changed it.
  EXPECT_EQ(gWrites, 0);

  std::map<std::string, Snapshot> After;
  for (const auto& E : std::filesystem::directory_iterator(Dir.Path()))
    After[E.path().string()] = {sqfix::ReadFile(E.path().string()), std::filesystem::last_write_time(E.path())};
  ASSERT_EQ(After.size(), Before.size());  // no .SQL file or anything else appeared
  for (const auto& [Name, S] : Before) {
    // A file that has gone missing gets an empty entry from After[Name] and so shows up as a
    // mismatch.
    EXPECT_EQ(After[Name].Bytes, S.Bytes) << Name;
    EXPECT_TRUE(After[Name].Time == S.Time) << Name;
  }
}

// ---- Read-only access ----------------------------------------------------------

int32_t gRefusal = 0;  // the Status a read-write open of a base file gets

// Stands for a failed open: the opener gets a stream object, but with an error in Status.
class RefusedStream : public BaseStream {
 public:
  RefusedStream(std::string_view FileName, int32_t OpenMode, int32_t Code) : BaseStream(FileName, OpenMode) {
    Status = Code;
  }
};

std::unique_ptr<BaseStream> RefusingWrites(std::string_view Name, int32_t Mode) {
  // Only the low byte of Mode is compared, so flags combined in above it do not matter. Opens in
  // other modes reach the real file.
  if ((Mode & 0xFF) == stOpenReadWrite) return std::make_unique<RefusedStream>(Name, Mode, gRefusal);
  return FileStream::Create(Name, Mode);
}

TEST(SquishHpt, ReadOnlyAccessStillReadsTheBase) {
  e2e::TempDir Dir;
  CopyBases(Dir);
  SetStreamFactories(RefusingWrites, PlainMemory, PlainDirSearch);

  gRefusal = 5;  // access denied
  SquishBase B;
  ASSERT_TRUE(B.OpenBase(Dir.PathOf("ru.test")));
  EXPECT_TRUE(B.IsReadOnly());
  int Count = 0;
  for (B.SeekFirst(0); B.SeekFound(); B.SeekNext()) Count += B.OpenMsg() ? 1 : 0;
  EXPECT_EQ(Count, 20);
  EXPECT_FALSE(B.StartNewMsg());  // writing operations fail
  // Puts the base on an existing message, so that DeleteMsg does not fail merely for want of one.
  B.SeekFirst(0);
  EXPECT_FALSE(B.DeleteMsg());
  B.CloseBase();

  gRefusal = 32;  // a sharing violation is not a lack of permission
  EXPECT_FALSE(B.OpenBase(Dir.PathOf("ru.test")));
  EXPECT_EQ(B.GetError(), kSqErrOpenSqd);
  RegisterStreamFactories();
}

// The same with real file permissions. Root ignores them, so as root the check runs
// in a child process of this test program under an unprivileged user.
bool CanOpenForWriting(const std::string& Path) {
  // "r+b" neither creates nor truncates, so the probe leaves the file as it was. A missing file
  // also gives false.
  std::FILE* F = std::fopen(Path.c_str(), "r+b");
  if (F) std::fclose(F);
  return F != nullptr;
}

void CheckReadOnlyBase(const std::string& Path) {
  std::unique_ptr<MsgBase> B;
  ASSERT_TRUE(OpenMsgBase("S" + Path, B));
  int Count = 0;
  for (B->SeekFirst(0); B->SeekFound(); B->SeekNext()) Count += B->OpenMsg() ? 1 : 0;
  EXPECT_EQ(Count, 20);
  EXPECT_FALSE(B->StartNewMsg());
  EXPECT_TRUE(CloseMsgBase(B));
}

TEST(SquishHpt, ReadOnlyFilesAreStillRead) {
  namespace fs = std::filesystem;
  e2e::TempDir Dir;
  CopyBases(Dir);
  // The unprivileged child must be able to enter and list the directory, while the owner keeps
  // full rights to it.
  fs::permissions(Dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  for (const char* Ext : {".sqd", ".sqi"})
    fs::permissions(Dir.PathOf(std::string("ru.test") + Ext),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  RegisterStreamFactories();
  if (!CanOpenForWriting(Dir.PathOf("ru.test.sqd"))) {
    CheckReadOnlyBase(Dir.PathOf("ru.test"));
    return;
  }
  // Privileged: run the check as nobody.
  E2E_REQUIRE_CHILD_PROCESS();
  std::error_code Ec;
  const fs::path Self = fs::read_symlink("/proc/self/exe", Ec);
  if (Ec) GTEST_SKIP() << "cannot find this test program to run it unprivileged";
  e2e::RunOptions Opt;
  // Clearing the supplementary groups as well keeps the child from retaining access through a
  // group of the parent.
  Opt.Prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  Opt.Env = {{"NORVEL_READONLY_SQUISH", Dir.PathOf("ru.test")}};
  const e2e::RunResult R = e2e::Run(Self.string(), {"--gtest_filter=SquishReadOnlyChild.*"}, Dir.Path(), Opt);
  // Without this line the child test never started, for instance because setpriv is not available,
  // so the result says nothing about the base.
  if (R.Out.find("[ RUN      ] SquishReadOnlyChild.") == std::string::npos)
    GTEST_SKIP() << "could not run the check as an unprivileged user: " << R.Out << R.Err;
  // A skipped test also exits with 0, so the output must in addition report one passed test and no
  // skipped one.
  EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
  EXPECT_NE(R.Out.find("[  PASSED  ] 1 test"), std::string::npos) << R.Out << R.Err;
  EXPECT_EQ(R.Out.find("SKIPPED"), std::string::npos) << R.Out;
}

TEST(SquishReadOnlyChild, ReadsRefusedBase) {
  const char* Path = std::getenv("NORVEL_READONLY_SQUISH");
  if (!Path) GTEST_SKIP() << "runs only as the child of SquishHpt.ReadOnlyFilesAreStillRead";
  RegisterStreamFactories();
  // If the user change had no effect, the check would prove nothing. The parent looks for SKIPPED
  // in the output, so this skip makes it fail.
  if (CanOpenForWriting(std::string(Path) + ".sqd")) GTEST_SKIP() << "still privileged";
  CheckReadOnlyBase(Path);
}

}  // namespace
