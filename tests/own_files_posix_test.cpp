// The program's own files under faults: the report, the data file, the summary and
// the packet of a post on a full disk (a small tmpfs mounted by the test) and on a
// file system that became read-only, and a run killed with SIGKILL at random
// moments. Each file is
// either the old one, whole, or the new one, whole; never half a file under the
// real name; a temporary file a killed run left is taken up by the next run; the
// console line says which file could not be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/expected_file.h"

namespace fs = std::filesystem;

namespace {

// A tmpfs of the given size mounted on a fresh directory for the test's life.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& Path, const char* Size) : path_(Path) {
    fs::create_directories(Path);
    mounted_ = ::mount("tmpfs", Path.c_str(), "tmpfs", 0, (std::string("size=") + Size).c_str()) == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  bool ReadOnly(bool On) {
    return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | (On ? MS_RDONLY : 0), nullptr) == 0;
  }
  // Writes a filler file until the disk is full.
  void Fill() {
    const int fd = ::open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  void Unfill() { ::unlink((path_ + "/filler").c_str()); }
  // Gives the last Bytes of the filler back to the disk.
  bool Free(off_t Bytes) {
    struct stat st {};
    const std::string filler = path_ + "/filler";
    return ::stat(filler.c_str(), &st) == 0 && st.st_size >= Bytes &&
           ::truncate(filler.c_str(), st.st_size - Bytes) == 0;
  }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_;
};

// Every file of Dir with the extension.
std::vector<std::string> FilesOf(const std::string& Dir, const char* Extension) {
  std::vector<std::string> Out;
  for (const auto& E : fs::directory_iterator(Dir))
    if (E.path().extension() == Extension) Out.push_back(E.path().filename().string());
  std::sort(Out.begin(), Out.end());
  return Out;
}
std::vector<std::string> Temporaries(const std::string& Dir) { return FilesOf(Dir, ".tmp"); }

// Sets back the time of every temporary file of Dir by two minutes: what a run
// stopped that long ago left.
void AgeTemporaries(const std::string& Dir) {
  for (const std::string& N : Temporaries(Dir))
    fs::last_write_time(Dir + "/" + N, fs::file_time_type::clock::now() - std::chrono::minutes(2));
}

// Each area's report is also posted into the echo: a packet in out/.
std::string Config(int ByFrom) {
  return "datafile norvel.dat\r\nsummary summary.txt\r\nsummaryhtml summary.html\r\n"
         "summaryjson summary.json\r\naddress 2:5020/999\r\npostdir out\r\n"
         "define test.one\r\npath msg base\r\nout report.txt\r\nhtml report.html\r\njson report.json\r\n"
         "daystostat -1\r\nusedatafile\r\nbyfrom " +
         std::to_string(ByFrom) + "\r\nbydays\r\npost\r\nend\r\n";
}

// The serial state of the post directory: eight hex digits and CR LF.
bool WholeSerialState(const std::string& Bytes) {
  if (Bytes.size() != 10 || Bytes.substr(8) != "\r\n") return false;
  return Bytes.find_first_not_of("0123456789abcdef") == 8;
}

const char* const kOwnFiles[] = {"report.txt", "report.html", "report.json", "norvel.dat",
                                 "summary.txt", "summary.html", "summary.json"};

class OwnFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    E2E_REQUIRE_CHILD_PROCESS();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    disk = std::make_unique<SmallDisk>(root.PathOf("disk"), "1m");
    if (!disk->Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk->Why();
    fs::copy(expected::DataPath("msg/hpt/test.one"), root.PathOf("disk/base"));
    fs::create_directories(root.PathOf("disk/out"));
  }
  void TearDown() override { disk.reset(); }

  e2e::RunResult Run(int ByFrom) {
    root.Write("disk/Norvel.Cfg", Config(ByFrom));
    return RunAsItIs();
  }
  e2e::RunResult RunAsItIs() { return e2e::Run(e2e::W32Exe(), {"Norvel.Cfg"}, root.PathOf("disk"), {}); }
  std::string Read(const std::string& Name) { return root.Read("disk/" + Name); }
  std::vector<std::string> Packets() { return FilesOf(root.PathOf("disk/out"), ".pkt"); }
  // Starts the program on the disk's configuration as a child of this process,
  // its output thrown away; the child's id (-1 when it could not be started). A
  // run that is to be killed checks no leaks at its exit under the address
  // sanitizer: a kill that falls into that check only makes the sanitizer report
  // that it could not stop the process's threads.
  pid_t StartDirect(bool ToBeKilled = false) {
    const std::string Exe = e2e::W32Exe(), Dir = root.PathOf("disk");
    // The child's environment, made before the fork.
    std::vector<std::string> Env;
    std::string AsanOptions = "ASAN_OPTIONS=detect_leaks=0";
    for (char** E = environ; *E; ++E) {
      if (ToBeKilled && std::strncmp(*E, "ASAN_OPTIONS=", 13) == 0)
        AsanOptions = std::string(*E) + ":detect_leaks=0";
      else
        Env.emplace_back(*E);
    }
    if (ToBeKilled) Env.push_back(AsanOptions);
    std::vector<char*> Envp;
    for (std::string& E : Env) Envp.push_back(E.data());
    Envp.push_back(nullptr);
    const pid_t Pid = ::fork();
    if (Pid == 0) {
      const int Null = ::open("/dev/null", O_WRONLY);
      ::dup2(Null, 1);
      if (::chdir(Dir.c_str()) == 0)
        ::execle(Exe.c_str(), Exe.c_str(), "Norvel.Cfg", static_cast<char*>(nullptr), Envp.data());
      ::_exit(127);
    }
    return Pid;
  }

  e2e::TempDir root;
  std::unique_ptr<SmallDisk> disk;
};

// A full disk and a read-only file system: the old files stay as they were, no
// temporary file is left, and each failure has its console line. Once the fault
// is gone the next run writes every file.
TEST_F(OwnFiles, FullDiskAndReadOnlyLeaveTheOldFilesWhole) {
  ASSERT_EQ(Run(5).ExitCode, 0);
  const auto Before = [&] {
    std::vector<std::string> Out;
    for (const char* F : kOwnFiles) Out.push_back(Read(F));
    return Out;
  }();
  for (const std::string& B : Before) ASSERT_FALSE(B.empty());
  const std::vector<std::string> PacketsBefore = Packets();
  ASSERT_EQ(PacketsBefore.size(), 1u);
  const std::string SerialBefore = Read("out/norvel.seq");
  const struct {
    const char* Fault;
    bool (*Make)(SmallDisk&);
    void (*Undo)(SmallDisk&);
  } faults[] = {
      {"full disk", [](SmallDisk& D) { D.Fill(); return true; }, [](SmallDisk& D) { D.Unfill(); }},
      {"read-only", [](SmallDisk& D) { return D.ReadOnly(true); }, [](SmallDisk& D) { D.ReadOnly(false); }},
  };
  for (const auto& F : faults) {
    SCOPED_TRACE(F.Fault);
    root.Write("disk/Norvel.Cfg", Config(3));  // another report than the one on disk
    ASSERT_TRUE(F.Make(*disk));
    const e2e::RunResult R = RunAsItIs();
    F.Undo(*disk);
    EXPECT_EQ(R.ExitCode, 0);
    for (const char* Line : {"Generating statistic for [TEST.ONE]... Unable to create report file.\r\n",
                             "Unable to create html file.\r\n", "Unable to create json file.\r\n",
                             "Posting statistic into [TEST.ONE]... Unable to write packet.\r\n",
                             "Writing summary... Unable to create summary file.\r\n",
                             "Unable to create datafile!\r\n"})
      EXPECT_NE(R.Out.find(Line), std::string::npos) << Line << R.Out;
    for (size_t I = 0; I < std::size(kOwnFiles); ++I) EXPECT_EQ(Read(kOwnFiles[I]), Before[I]) << kOwnFiles[I];
    EXPECT_EQ(Packets(), PacketsBefore);
    EXPECT_EQ(Read("out/norvel.seq"), SerialBefore);
    EXPECT_EQ(Temporaries(root.PathOf("disk")), std::vector<std::string>{});
    EXPECT_EQ(Temporaries(root.PathOf("disk/out")), std::vector<std::string>{});
  }
  const e2e::RunResult R = Run(3);
  EXPECT_EQ(R.Out.find("Unable"), std::string::npos) << R.Out;
  EXPECT_NE(Read("report.txt"), Before[0]);
  EXPECT_EQ(Packets().size(), 2u);
}

// A packet that does not fit on the disk: room for the serial state and a page of
// the packet's temporary file, not for the whole packet (about 8 KB). The post
// fails with its line and leaves neither a packet nor a temporary file; the next
// run, with room again, posts the whole packet.
TEST_F(OwnFiles, APacketThatDoesNotFitLeavesNothingInThePostDirectory) {
  root.Write("disk/Norvel.Cfg",
             "address 2:5020/999\r\npostdir post\r\npostsize 65535\r\n"
             "define test.one\r\npath msg base\r\ndaystostat -1\r\nbyfrom 100\r\nbyto 100\r\n"
             "bysize 100\r\nbysubjects 100\r\nbydays\r\nbytime\r\npost\r\nend\r\n");
  root.MakeDir("disk/post");
  const auto PostFiles = [&] {
    std::vector<std::string> Out;
    for (const auto& E : fs::directory_iterator(root.PathOf("disk/post")))
      if (E.path().filename() != "norvel.seq") Out.push_back(E.path().filename().string());
    return Out;
  };
  disk->Fill();
  ASSERT_TRUE(disk->Free(2 * 4096));
  e2e::RunResult R = RunAsItIs();
  disk->Unfill();
  EXPECT_NE(R.Out.find("Posting statistic into [TEST.ONE]... Unable to write packet.\r\n"), std::string::npos)
      << R.Out;
  EXPECT_EQ(PostFiles(), std::vector<std::string>{});

  R = RunAsItIs();
  EXPECT_NE(R.Out.find("Posting statistic into [TEST.ONE]... done.\r\n"), std::string::npos) << R.Out;
  const std::vector<std::string> After = PostFiles();
  ASSERT_EQ(After.size(), 1u);
  const std::string Packet = Read("post/" + After[0]);
  EXPECT_GT(Packet.size(), 2 * 4096u);
  EXPECT_EQ(Packet.substr(Packet.size() - 3), std::string(3, '\0'));  // the last text's end, the final word
}

// SIGKILL at random moments of runs that alternate between two reports: each
// file is always one of the whole versions a complete run writes; a temporary
// file left behind is reused by the next run, which leaves none.
TEST_F(OwnFiles, KilledAtAnyMomentLeavesWholeFiles) {
  // The versions: a complete run of each configuration (the data file and the
  // summary then stay the same from run to run).
  // A packet's bytes change from run to run (its date and serials), its size
  // only with the report.
  std::vector<std::string> Versions[std::size(kOwnFiles)];
  std::vector<size_t> PacketSizes;
  // The kills fall anywhere within the time a whole run takes here, started the
  // way the runs to be killed are (never under a test wrapper).
  std::chrono::microseconds Longest{0};
  for (int ByFrom : {5, 3, 5, 3}) {
    root.Write("disk/Norvel.Cfg", Config(ByFrom));
    const auto Begun = std::chrono::steady_clock::now();
    const pid_t Pid = StartDirect();
    ASSERT_GT(Pid, 0);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
    Longest = std::max(Longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - Begun));
    for (size_t I = 0; I < std::size(kOwnFiles); ++I) Versions[I].push_back(Read(kOwnFiles[I]));
    for (const std::string& P : Packets()) {
      PacketSizes.push_back(Read("out/" + P).size());
      fs::remove(root.PathOf("disk/out/" + P));
    }
  }
  ASSERT_EQ(PacketSizes.size(), 4u);
  std::mt19937 Random(20260226);
  const int Kills = e2e::Wrapped() ? 10 : 150;
  int Killed = 0;  // runs the kill stopped (the others had ended)
  for (int K = 0; K < Kills; ++K) {
    root.Write("disk/Norvel.Cfg", Config(K % 2 == 0 ? 5 : 3));
    const pid_t Pid = StartDirect(/*ToBeKilled=*/true);
    ASSERT_GT(Pid, 0);
    ::usleep(std::uniform_int_distribution<useconds_t>(0, static_cast<useconds_t>(Longest.count()))(Random));
    ::kill(Pid, SIGKILL);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    if (WIFSIGNALED(Status)) ++Killed;
    for (size_t I = 0; I < std::size(kOwnFiles); ++I) {
      const std::string Now = Read(kOwnFiles[I]);
      EXPECT_NE(std::find(Versions[I].begin(), Versions[I].end(), Now), Versions[I].end())
          << kOwnFiles[I] << " after a kill at run " << K << ": " << Now.size() << " bytes";
    }
    // A packet is there whole or not at all; the serial state is always whole.
    for (const std::string& P : Packets()) {
      const std::string Bytes = Read("out/" + P);
      EXPECT_NE(std::find(PacketSizes.begin(), PacketSizes.end(), Bytes.size()), PacketSizes.end())
          << P << " after a kill at run " << K << ": " << Bytes.size() << " bytes";
      fs::remove(root.PathOf("disk/out/" + P));
    }
    EXPECT_TRUE(WholeSerialState(Read("out/norvel.seq"))) << "after a kill at run " << K;
    if (::testing::Test::HasFailure()) return;
  }
  // The next run after the kills takes up the temporary files of the reports, the
  // data file, the summary and the serial state, whose names are fixed; a
  // temporary packet (named by its serial) goes once it is a minute old.
  EXPECT_GT(Killed, 0);
  AgeTemporaries(root.PathOf("disk/out"));
  const e2e::RunResult R = Run(5);
  EXPECT_EQ(R.Out.find("Unable"), std::string::npos) << R.Out;
  for (size_t I = 0; I < std::size(kOwnFiles); ++I) EXPECT_EQ(Read(kOwnFiles[I]), Versions[I][2]) << kOwnFiles[I];
  EXPECT_EQ(Packets().size(), 1u);
  EXPECT_EQ(Temporaries(root.PathOf("disk")), std::vector<std::string>{});
  EXPECT_EQ(Temporaries(root.PathOf("disk/out")), std::vector<std::string>{});
}

}  // namespace
