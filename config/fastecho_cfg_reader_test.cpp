/*
 * Runs the FastEcho configuration reader on files built in a temporary directory and checks its
 * console text, the bases it gives the areas and what becomes of the busy flag. Tests of the
 * binary layout use FeConfig directly, while the others go through ReadFastEchoCfg by way of the
 * fixture's Run. One test puts a recording stream under the reader to see when it reads and
 * whether it writes. The permission test runs the whole program as a child process, since its
 * outcome depends on the user.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/reader_test_support.h"
#include "config/tosser_readers.h"
#include "support/bytes.h"
#include "support/streams.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLoading = "Loading echo definitions from FastEcho config... ";
constexpr const char* kBusy = "\r\nAnother copy of fastecho/feutil is working!\r\n";

using reader_test::FeFile;
using reader_test::FeRecord;

// A failed assertion here ends only this helper; the calling test goes on. Binary mode keeps the
// bytes as built, and an existing file is replaced.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

class FastEcho : public testing::Test {
 protected:
  void SetUp() override { RegisterStreamFactories(); }
  // A test may install its own stream factories; registering the usual ones again keeps them from
  // reaching the next test.
  void TearDown() override { RegisterStreamFactories(); }

  // Writes the configuration as fe.cfg and runs the reader over the areas.
  reader_test::Outcome Run(const std::string& bytes,
                           std::initializer_list<std::string_view> areas) {
    WriteFile(dir_.PathOf("fe.cfg"), bytes);
    auto list = reader_test::MakeAreas(areas);
    // Has to exist before the reader runs, and its text is taken while it is still alive.
    ConsoleCapture capture;
    ReadFastEchoCfg(*list, dir_.PathOf("fe.cfg"));
    return {capture.Text(), reader_test::Dump(*list)};
  }
  // Only names the directory. Tests that need it beforehand create it; otherwise the reader does.
  std::string FlagDir() const { return dir_.PathOf("flags"); }
  // Joined with a slash, whereas the reader puts a backslash between; the checks rely on both
  // naming the same file.
  std::string Flag() const { return dir_.PathOf("flags/febusy.0"); }

  e2e::TempDir dir_;
};

TEST_F(FastEcho, FirstAreaRecordFollowsExtensionAndNodeRecords) {
  // The numbers are the node count, the node record size and the extension size, in that order.
  const std::string bytes =
      FeFile(3, 300, 100, FlagDir(),
             {FeRecord("RU.FIDO", 2, "C:\\SQ\\RUFIDO"), FeRecord("LOCAL", 3, "D:\\JAM\\LOCAL")});
  WriteFile(dir_.PathOf("fe.cfg"), bytes);
  {
    // Kept in a block of its own so that this object is gone before Run writes fe.cfg again.
    FeConfig config(dir_.PathOf("fe.cfg"));
    ASSERT_EQ(config.State(), FeConfig::kGood);
    EXPECT_EQ(config.NodeCount(), 3);
    EXPECT_EQ(config.NodeRecordSize(), 300);
    EXPECT_EQ(config.ExtensionSize(), 100u);
    EXPECT_EQ(config.FlagDir(), FlagDir());
    // The 4644-byte header, 100 bytes of extension and 3 node records of 300 bytes: 4644 + 100 +
    // 900 = 5644.
    EXPECT_EQ(config.FirstAreaOffset(), 5644);
  }
  // OTHER has no record in the file and must keep the base it came with.
  const auto out = Run(bytes, {"RU.FIDO", "LOCAL", "OTHER=Mc:\\msg"});
  EXPECT_EQ(out.Console, std::string(kLoading) + "done.\r\n");
  EXPECT_EQ(out.Bases, "RU.FIDO=SC:\\SQ\\RUFIDO | LOCAL=JD:\\JAM\\LOCAL | OTHER=Mc:\\msg");
  EXPECT_FALSE(fs::exists(Flag()));
}

TEST_F(FastEcho, StorageTypesAndTagMatching) {
  // Only the low four bits of the storage byte count: E3h gives 3, hence J. Values 0, 5 and 15
  // give H. PASS, with 4, keeps its earlier base, and the lower-case tag leaves RU.FIDO empty
  // because tags are compared as stored.
  const auto out =
      Run(FeFile(0, 0, 0, FlagDir(),
                 {FeRecord("HUDSON", 0, "C:\\HMB"), FeRecord("MSG", 1, "C:\\MSG\\X"),
                  FeRecord("SQUISH", 2, "C:\\SQ\\X"), FeRecord("JAM", 3, "C:\\JAM\\X"),
                  FeRecord("PASS", 4, "C:\\PASS"), FeRecord("FIVE", 5, "C:\\5"),
                  FeRecord("FIFTEEN", 15, "C:\\15"), FeRecord("HIGHBITS", 0xE3, "C:\\HI"),
                  FeRecord("ru.fido", 2, "C:\\LOWER"), FeRecord("", 2, "C:\\EMPTY")}),
          {"HUDSON", "MSG", "SQUISH", "JAM", "PASS=Jc:\\path", "FIVE", "FIFTEEN", "HIGHBITS",
           "RU.FIDO"});
  EXPECT_EQ(out.Console, std::string(kLoading) + "done.\r\n");
  EXPECT_EQ(out.Bases,
            "HUDSON=HC:\\HMB | MSG=MC:\\MSG\\X | SQUISH=SC:\\SQ\\X | JAM=JC:\\JAM\\X | "
            "PASS=Jc:\\path | FIVE=HC:\\5 | FIFTEEN=HC:\\15 | HIGHBITS=JC:\\HI | RU.FIDO=");
}

TEST_F(FastEcho, LaterRecordWins) {
  // Records are applied in file order, so the second overwrites the first. The third is
  // passthrough and is skipped, which leaves the second's base standing instead of clearing it.
  const auto out = Run(FeFile(0, 0, 0, FlagDir(),
                              {FeRecord("RU.FIDO", 2, "C:\\A"), FeRecord("RU.FIDO", 3, "C:\\B"),
                               FeRecord("RU.FIDO", 4, "C:\\PASS")}),
                       {"RU.FIDO"});
  EXPECT_EQ(out.Bases, "RU.FIDO=JC:\\B");
}

// The tag is bytes 0-61 and the path bytes 82-189, each up to its first zero
// byte: a field filled to its end never runs into the next field.
TEST_F(FastEcho, FullWidthFieldsStayInsideTheirBytes) {
  // 62 and 108 characters fill both fields without a zero byte, so only the field widths can end
  // them. A tag read too far would take in the storage byte at 62.
  std::string record = FeRecord(std::string(62, 'T'), 2, std::string(108, 'P'));
  const auto out = Run(FeFile(0, 0, 0, FlagDir(), {record}), {std::string(62, 'T')});
  EXPECT_EQ(out.Bases, std::string(62, 'T') + "=S" + std::string(108, 'P'));
}

TEST_F(FastEcho, FileEndingInsideARecordKeepsTheCompleteOnes) {
  std::string bytes = FeFile(
      1, 50, 10, FlagDir(),
      {FeRecord("ONE", 2, "C:\\1"), FeRecord("TWO", 2, "C:\\2"), FeRecord("THREE", 2, "C:\\3")});
  // Leaves 189 of the last record's 190 bytes. ReadNext checks the remaining length before it
  // copies, so THREE is dropped whole, and the reader still reports success.
  bytes.resize(bytes.size() - 1);
  const auto out = Run(bytes, {"ONE", "TWO", "THREE"});
  EXPECT_EQ(out.Console, std::string(kLoading) + "done.\r\n");
  EXPECT_EQ(out.Bases, "ONE=SC:\\1 | TWO=SC:\\2 | THREE=");
}

// Cut short of the header the file cannot be used; cut at every length after it,
// every complete record is read and none of the partial one.
TEST_F(FastEcho, EveryTruncationLength) {
  const std::string full =
      FeFile(3, 300, 100, FlagDir(),
             {FeRecord("A", 1, "a"), FeRecord("B", 2, "b"), FeRecord("C", 3, "c")});
  // Below the header size a few lengths will do, as they all fail alike. From there on each length
  // is tried, including those that end inside the extension or the node records.
  std::vector<size_t> lengths = {0, 1, 908, FeConfig::kHeaderSize - 1};
  for (size_t len = FeConfig::kHeaderSize; len <= full.size(); ++len) lengths.push_back(len);
  for (size_t len : lengths) {
    WriteFile(dir_.PathOf("cut.cfg"), full.substr(0, len));
    FeConfig config(dir_.PathOf("cut.cfg"));
    if (len < FeConfig::kHeaderSize) {
      ASSERT_EQ(config.State(), FeConfig::kHeaderFailed) << len;
      continue;
    }
    ASSERT_EQ(config.State(), FeConfig::kGood) << len;
    config.ReadAreas();
    // From 4644 to 5643 bytes the state is good but the first area offset lies past the end, so no
    // record is read. After that one record is gained per 190 bytes: 5833 still gives 0, 5834
    // gives 1, and the full 6214 gives 3.
    const size_t expected = len < 5644 ? 0 : (len - 5644) / FeConfig::kAreaRecordSize;
    ASSERT_EQ(config.Areas().size(), expected) << len;
  }
}

// Records across the 8192-byte read-ahead boundaries come out whole and in order.
TEST_F(FastEcho, RecordsAcrossBufferBoundaries) {
  std::vector<std::string> records;
  for (int i = 0; i < 120; ++i)
    records.push_back(FeRecord("AREA" + std::to_string(i), static_cast<uint8_t>(i % 4),
                               "C:\\BASE\\" + std::to_string(i)));
  // The areas start at 4644 + 1234 + 7 * 333 = 8209, past the first buffer, so a new one is filled
  // from there. Record 43 begins 8170 bytes into it and is put together from its last 22 bytes and
  // 168 of the next buffer.
  WriteFile(dir_.PathOf("fe.cfg"), FeFile(7, 333, 1234, FlagDir(), records));
  FeConfig config(dir_.PathOf("fe.cfg"));
  ASSERT_EQ(config.State(), FeConfig::kGood);
  config.ReadAreas();
  // Stops the test on a wrong count, because the loop below indexes the list without checking.
  ASSERT_EQ(config.Areas().size(), 120u);
  for (int i = 0; i < 120; ++i) {
    const FeAreaRecord& a = config.Areas()[static_cast<size_t>(i)];
    EXPECT_EQ(a.Tag, "AREA" + std::to_string(i));
    EXPECT_EQ(a.Storage, i % 4);
    EXPECT_EQ(a.Path, "C:\\BASE\\" + std::to_string(i));
  }
}

TEST_F(FastEcho, UnusableFileIsReported) {
  const std::string good = FeFile(0, 0, 0, FlagDir(), {FeRecord("RU.FIDO", 2, "C:\\X")});
  // A file that cannot be opened and one without a full header end in different states but must
  // give the same message.
  struct {
    const char* name;
    std::string bytes;  // empty: no file at all
  } const cases[] = {{"missing", ""},
                     {"shorter_than_header", good.substr(0, FeConfig::kHeaderSize - 1)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = dir_.PathOf(c.name);
    if (!c.bytes.empty()) WriteFile(name, c.bytes);
    auto list = reader_test::MakeAreas({"RU.FIDO=Mc:\\msg"});
    ConsoleCapture capture;
    ReadFastEchoCfg(*list, name);
    EXPECT_EQ(capture.Text(), std::string(kLoading) + "\r\nUnable to open file " + name + "\r\n");
    EXPECT_EQ(reader_test::Dump(*list), "RU.FIDO=Mc:\\msg");
  }
  // The flag's directory is named in the header, so without a header the reader returns before it
  // touches any flag.
  EXPECT_FALSE(fs::exists(Flag()));
}

TEST_F(FastEcho, BusyFlagPresentStopsTheReader) {
  fs::create_directories(FlagDir());
  // An empty file is enough: only its presence counts, not its content.
  WriteFile(Flag(), "");
  const auto out =
      Run(FeFile(0, 0, 0, FlagDir(), {FeRecord("RU.FIDO", 2, "C:\\X")}), {"RU.FIDO=Mc:\\msg"});
  EXPECT_EQ(out.Console, std::string(kLoading) + kBusy);
  EXPECT_EQ(out.Bases, "RU.FIDO=Mc:\\msg");
  // The flag belongs to another program, so the reader must return without erasing it.
  EXPECT_TRUE(fs::exists(Flag()));
}

// A directory named like the flag is no flag.
TEST_F(FastEcho, DirectoryNamedLikeTheFlagIsNoFlag) {
  // Creates the parent directory too, so the flag directory exists when the reader looks for it.
  fs::create_directories(Flag());
  const auto out = Run(FeFile(0, 0, 0, FlagDir(), {FeRecord("RU.FIDO", 2, "C:\\X")}), {"RU.FIDO"});
  EXPECT_EQ(out.Console, std::string(kLoading) + "done.\r\n");
  EXPECT_EQ(out.Bases, "RU.FIDO=SC:\\X");
  // Taking and dropping the flag must leave a directory of that name in place.
  EXPECT_TRUE(fs::is_directory(Flag()));
}

// A file stream that notes, at every read, whether the busy flag exists, and
// counts writes; everything else goes to a real file stream.
struct Probe {
  std::string flag;
  std::vector<bool> flagAtRead;
  int writes = 0;
  std::vector<int32_t> modes;
};
// The streams are made deep inside the reader, so they find the test's record through this
// pointer. It must be set before the first ProbeStream is made.
Probe* g_probe = nullptr;

class ProbeStream : public BaseStream {
 public:
  ProbeStream(std::string_view name, int32_t mode)
      : BaseStream(name, mode), inner_(FileStream::Create(name, mode)) {
    g_probe->modes.push_back(mode);
    // A missing inner stream gives a non-zero status, which the reader takes as a failed open
    // before it makes any other call.
    Status = inner_ ? inner_->Status : -1;
  }
  void Read(void* buf, uint16_t count) override {
    // Noted before the read is passed on, so the entry shows the state at the moment the reader
    // asked for data.
    g_probe->flagAtRead.push_back(fs::exists(g_probe->flag));
    inner_->Read(buf, count);
    // The reader looks at the status of this outer stream, so the inner one's result has to be
    // copied out.
    Status = inner_->Status;
  }
  void Write(const void* buf, uint16_t count) override {
    ++g_probe->writes;
    inner_->Write(buf, count);
    Status = inner_->Status;
  }
  void Seek(int32_t pos) override {
    inner_->Seek(pos);
    Status = inner_->Status;
  }
  int32_t GetPos() override { return inner_->GetPos(); }
  int32_t GetSize() override { return inner_->GetSize(); }
  void Flush() override { inner_->Flush(); }
  void Truncate() override {
    // Truncating changes the file as well, so it counts as a write.
    ++g_probe->writes;
    inner_->Truncate();
  }
  void Reset() override {
    inner_->Reset();
    Status = inner_->Status;
  }

 private:
  std::unique_ptr<FileStream> inner_;
};

TEST_F(FastEcho, HoldsTheFlagWhileReadingAndNeverWrites) {
  // The flag directory does not exist yet; it is created level by level, at
  // backslashes and slashes alike.
  const std::string flagDir = dir_.Path() + "\\fe/flags\\deep";
  std::vector<std::string> records;
  // The 101 records bring the file to 4644 + 200 + 19190 = 24034 bytes. The first 8192-byte read
  // cannot hold that, so more reads must follow once the flag is taken. Only the last record names
  // an area in the list.
  for (int i = 0; i < 100; ++i)
    records.push_back(FeRecord("AREA" + std::to_string(i), 2, "C:\\SQ"));
  records.push_back(FeRecord("RU.FIDO", 3, "C:\\JAM\\RUFIDO"));
  WriteFile(dir_.PathOf("fe.cfg"), FeFile(2, 100, 0, flagDir, records));

  Probe probe;
  // The same place as flagDir, spelled with slashes for the file system calls of the test.
  probe.flag = dir_.PathOf("fe/flags/deep/febusy.0");
  g_probe = &probe;
  // Only file streams are replaced. The directory search stays real because the reader uses it to
  // learn whether the flag directory exists.
  SetStreamFactories(
      [](std::string_view name, int32_t mode) -> std::unique_ptr<BaseStream> {
        return std::make_unique<ProbeStream>(name, mode);
      },
      [](int32_t) -> std::unique_ptr<BaseStream> { return std::make_unique<MemoryStream>(); },
      []() { return std::make_unique<DirSearch>(); });
  auto list = reader_test::MakeAreas({"RU.FIDO"});
  ConsoleCapture capture;
  ReadFastEchoCfg(*list, dir_.PathOf("fe.cfg"));
  // Comes before g_probe is cleared, since a ProbeStream made after that would go through a null
  // pointer.
  RegisterStreamFactories();
  g_probe = nullptr;

  EXPECT_EQ(capture.Text(), std::string(kLoading) + "done.\r\n");
  EXPECT_EQ(reader_test::Dump(*list), "RU.FIDO=JC:\\JAM\\RUFIDO");
  // A single entry also shows that the file is opened only once, header and areas sharing one
  // stream.
  EXPECT_EQ(probe.modes, std::vector<int32_t>{stOpenReadWrite | (stShareDenyNone << 8)});
  EXPECT_EQ(probe.writes, 0);
  // The header is read before the flag is taken, the area records while it is held.
  ASSERT_GE(probe.flagAtRead.size(), 2u);
  EXPECT_FALSE(probe.flagAtRead.front());
  for (size_t i = 1; i < probe.flagAtRead.size(); ++i) EXPECT_TRUE(probe.flagAtRead[i]) << i;
  EXPECT_TRUE(fs::is_directory(dir_.PathOf("fe/flags/deep")));
  EXPECT_FALSE(fs::exists(probe.flag));
}

TEST(FastEchoFlagName, BackslashPutBetween) {
  const struct {
    const char* dir;
    const char* flag;
  } cases[] = {
      {"", "\\febusy.0"},  // the root directory of the current drive
      {"C:\\FE", "C:\\FE\\febusy.0"},
      {"C:\\FE\\", "C:\\FE\\febusy.0"},
      {"/var/spool/fe/", "/var/spool/fe/febusy.0"},
      {"flags", "flags\\febusy.0"},
  };
  // A backslash is added unless the name already ends in either separator, so a path written with
  // slashes gets no second one.
  for (const auto& c : cases) EXPECT_EQ(FeBusyFlagName(c.dir), c.flag) << c.dir;
}

// Permission rules. Root opens any file, so when the tests run as root the
// program runs as the unprivileged user 65534 instead.
bool Privileged(const e2e::TempDir& dir) {
  dir.Write("probe", "");
  fs::permissions(dir.PathOf("probe"), fs::perms::owner_read, fs::perm_options::replace);
  std::ofstream out(dir.PathOf("probe"), std::ios::app);
  return out.is_open();
}

TEST(FastEchoPermissions, ReadOnlyConfigAndRefusedFlagQuery) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
  // The child may run as another user, who must be able to enter the directory and read the files
  // but gets no right to write there.
  fs::permissions(dir.Path(), readable, fs::perm_options::replace);
  e2e::RunOptions options;
  if (Privileged(dir))
    options.Prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

  // A configuration that may be read but not written cannot be opened as asked.
  dir.Write("ro.cfg", FeFile(0, 0, 0, dir.PathOf("flags"), {FeRecord("RU.FIDO", 2, "C:\\X")}));
  fs::permissions(dir.PathOf("ro.cfg"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  dir.Write("ro.ini", "areafile FastEcho ro.cfg\r\ndefine RU.FIDO\r\nend\r\n");
  const auto ro = e2e::RunW32(dir, {"ro.ini"}, options);
  // The first run also shows whether changing the user works. A non-zero exit code counts as a
  // reason to skip only when the prefix was used; otherwise the checks go on and judge the output.
  if (!options.Prefix.empty() && ro.ExitCode != 0)
    GTEST_SKIP() << "no unprivileged user to run as (setpriv --reuid=65534 gave exit code "
                 << ro.ExitCode << ": " << ro.Err << ")";
  EXPECT_NE(ro.Out.find(std::string(kLoading) + "\r\nUnable to open file ro.cfg\r\n"),
            std::string::npos)
      << ro.Out;

  // A flag directory that may not be searched: the flag's attributes cannot be
  // queried, which counts as the flag being there.
  const auto all = fs::perms::all;
  dir.Write("rw.cfg", FeFile(0, 0, 0, dir.PathOf("locked"), {FeRecord("RU.FIDO", 2, "C:\\X")}));
  // Full access to the configuration, so that the flag query is the only thing left to stop the
  // reader.
  fs::permissions(dir.PathOf("rw.cfg"), all, fs::perm_options::replace);
  dir.MakeDir("locked");
  fs::permissions(dir.PathOf("locked"), fs::perms::none, fs::perm_options::replace);
  dir.Write("rw.ini", "areafile fastecho rw.cfg\r\ndefine RU.FIDO\r\nend\r\n");
  const auto locked = e2e::RunW32(dir, {"rw.ini"}, options);
  // Access is given back before the checks, because looking for the flag inside a locked directory
  // would itself be refused.
  fs::permissions(dir.PathOf("locked"), all, fs::perm_options::replace);
  EXPECT_NE(locked.Out.find(std::string(kLoading) + kBusy), std::string::npos) << locked.Out;
  // Having been refused the query, the reader must not have tried to take the flag.
  EXPECT_FALSE(fs::exists(dir.PathOf("locked/febusy.0")));
}

}  // namespace
