// The native program `norvel` run as a whole: its options, where it looks for its
// configuration, its exit statuses, and that it differs from norvel-w32 only where
// it should.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/msg_fixture.h"

namespace {

namespace fs = std::filesystem;

// Checked both in the output of --version and in the banner of a normal run.
const std::string kVersion = "0.2.7";
const std::string kNoType = "Unknown areafile type: ";

std::string Loading(const std::string& name) {
  return "Loading configuration from \"" + name + "\"... \r\n";
}

// Runs with NORVEL_CONFIG unset (set to empty, which counts as unset) unless given.
e2e::RunResult Native(const e2e::TempDir& dir, const std::vector<std::string>& args,
                      const std::string& envConfig = "") {
  e2e::RunOptions options;
  // Set even when empty, so that a NORVEL_CONFIG in the environment of the test run cannot choose
  // the file.
  options.Env = {{"NORVEL_CONFIG", envConfig}};
  return e2e::RunNative(dir, args, options);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would never end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A *.MSG area of one message in directory `name`.
void WriteMsgArea(const e2e::TempDir& dir, const std::string& name) {
  msgfix::MsgHeader h;
  h.From = "Ivan Petrov";
  h.To = "All";
  h.Subject = "Hello";
  h.DateText = "02 Jan 24  03:04:05";
  h.DateWritten = h.DateArrived = msgfix::Stamp(2024, 1, 2, 3, 4, 5);
  // The length is given because the text ends in a NUL that belongs to the message: "Hi", CR and
  // NUL are 4 bytes, while a string made from the bare literal would stop at 3.
  dir.Write(name + "/1.msg", msgfix::MsgFile(h, std::string("Hi\r\0", 4)));
}

class NativeProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    E2E_REQUIRE_CHILD_PROCESS();
    if (e2e::NativeExe().empty()) GTEST_SKIP() << "norvel is not built here";
  }
};

TEST_F(NativeProgram, HelpVersionAndBadOptions) {
  e2e::TempDir dir;
  for (const char* help : {"-h", "--help"}) {
    const e2e::RunResult r = Native(dir, {help});
    EXPECT_EQ(r.ExitCode, 0) << help;
    // A result of 0 from rfind with start 0 means the output begins with this text.
    EXPECT_EQ(r.Out.rfind("Usage: norvel [OPTION] [FILE]\n", 0), 0u) << help << ": " << r.Out;
    EXPECT_EQ(r.Err, "") << help;
  }
  for (const char* version : {"-V", "--version"}) {
    const e2e::RunResult r = Native(dir, {version});
    EXPECT_EQ(r.ExitCode, 0) << version;
    EXPECT_EQ(r.Out, "norvel " + kVersion + "\n") << version;
  }
  // An unknown short option, an unknown long option before a valid argument, and one file name too
  // many.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"-x"}, {"--quiet", "Norvel.Cfg"}, {"a.cfg", "b.cfg"}}) {
    const e2e::RunResult r = Native(dir, bad);
    EXPECT_EQ(r.ExitCode, 1) << bad[0];
    EXPECT_EQ(r.Out, "") << bad[0];  // nothing is run
    EXPECT_EQ(r.Err.rfind("norvel: ", 0), 0u) << r.Err;
    EXPECT_NE(r.Err.find("Usage: norvel"), std::string::npos) << r.Err;
  }
  // The version printed is the version of the banner.
  const e2e::RunResult run = Native(dir, {"none.cfg"});
  // No none.cfg exists, which is enough here because the banner comes before the attempt to load.
  // Unlike the usage and version texts, it ends in CRLF.
  EXPECT_EQ(run.Out.rfind("Norvel/LNX v" + kVersion + ".\r\n", 0), 0u) << run.Out;
}

TEST_F(NativeProgram, ConfigurationLookupOrder) {
  struct Case {
    const char* Name;
    bool Local;              // ./Norvel.Cfg exists
    std::string Env;         // NORVEL_CONFIG ("" = unset)
    std::vector<std::string> Args;
    std::string Read;        // the file the run reads
  };
  // Each of the first four cases takes away the source that won the one before. The last one names
  // a file that is never written while ./Norvel.Cfg exists, so falling back to it would show.
  const Case cases[] = {
      {"the argument wins", true, "env.cfg", {"arg.cfg"}, "arg.cfg"},
      {"then the environment", true, "env.cfg", {}, "env.cfg"},
      {"then the current directory", true, "", {}, "Norvel.Cfg"},
      {"then /etc", false, "", {}, "/etc/norvel/Norvel.Cfg"},
      {"a missing named file is not looked for elsewhere", true, "gone.cfg", {}, "gone.cfg"},
  };
  for (const Case& c : cases) {
    e2e::TempDir dir;
    if (c.Local) dir.Write("Norvel.Cfg", "");
    dir.Write("env.cfg", "");
    dir.Write("arg.cfg", "");
    const e2e::RunResult r = Native(dir, c.Args, c.Env);
    // Only the name being loaded is checked, not the exit status, since /etc/norvel/Norvel.Cfg may
    // or may not exist on the machine.
    EXPECT_NE(r.Out.find(Loading(c.Read)), std::string::npos) << c.Name << ":\n" << r.Out;
  }
}

// The statuses are 0 when everything was written, 1 when the configuration cannot be opened, and 2
// when an area or an output file failed although the run went on.
TEST_F(NativeProgram, ExitStatus) {
  struct Case {
    const char* Name;
    // Empty means that no file is written and the run is given missing.cfg. The case without areas
    // therefore holds a comment line instead of empty text.
    std::string Config;
    int Status;
    std::string Console;  // a piece of the console output
  };
  // The path is the directory WriteMsgArea fills. Put after a failing area, this one proves that
  // the run continues; its name appears on the console in capitals.
  const std::string good = "define ru.fido\npath msg good\nout good.txt\nend\n";
  // The directories nodir and nobase are never created, which is what makes the opens and writes
  // fail. A piece ending in "[" also requires that the next bracketed output follows at once: when
  // only the page fails, no complaint about the JSON file may come between.
  const Case cases[] = {
      {"every area reported", good, 0, "[RU.FIDO]... done."},
      {"no area at all", "; nothing\n", 0, "done."},
      {"configuration missing", "", 1, "Unable to open configuration file."},
      {"base cannot be opened, the next area still reported",
       "define a\npath squish nobase/a\nout a.txt\nend\n" + good, 2,
       "[A]... Unable to open message base.\r\nGenerating statistic for [RU.FIDO]... done."},
      {"area without a base", "define a\nout a.txt\nend\n" + good, 2, "not defined. Skipped."},
      {"report cannot be written", "define a\npath msg good\nout nodir/a.txt\nend\n", 2,
       "Unable to create report file."},
      {"no report file", "define a\npath msg good\nend\n", 2, "No report file defined."},
      {"page and JSON file instead of a report", "define a\npath msg good\nhtml a.html\njson a.json\nend\n", 0,
       "[A]... done.\r\n"},
      {"page cannot be written", "define a\npath msg good\nout a.txt\nhtml nodir/a.html\njson a.json\nend\n", 2,
       "[A]... done.\r\nUnable to create html file.\r\n["},
      {"JSON file cannot be written", "define a\npath msg good\nhtml a.html\njson nodir/a.json\nend\n", 2,
       "[A]... done.\r\nUnable to create json file.\r\n["},
      {"summary page and JSON file cannot be written",
       "summaryhtml nodir/index.html\nsummaryjson nodir/summary.json\n" + good, 2,
       "[RU.FIDO]... done.\r\nUnable to create html file.\r\nUnable to create json file.\r\n["},
      {"data file cannot be written",
       "datafile nodir/n.dat\ndefine a\npath msg good\nout a.txt\nusedatafile\nend\n", 2,
       "Unable to create datafile!"},
      {"posting cannot be written, the next area still reported",
       "address 2:5020/1\npostdir nodir\ndefine a\npath msg good\nout a.txt\npost\nend\n" + good,
       2, "[A]... Unable to write packet.\r\nGenerating statistic for [RU.FIDO]... done."},
      {"posting without an address", "define a\npath msg good\nout a.txt\npost\nend\n", 2,
       "No address or postdir defined."},
      {"summary cannot be written", "summary nodir/s.txt\n" + good, 2,
       "Unable to create summary file."},
      {"web page cannot be written, the report still is",
       "define a\npath msg good\nout a.txt\nhtml nodir/a.html\nend\n", 2,
       "[A]... done.\r\nUnable to create html file."},
      {"summary's JSON file cannot be written", "summaryjson nodir/s.json\n" + good, 2,
       "Unable to create json file."},
  };
  for (const Case& c : cases) {
    // A new directory for each case keeps the reports of one from being found by the next.
    e2e::TempDir dir;
    WriteMsgArea(dir, "good");
    std::vector<std::string> args = {"missing.cfg"};
    if (!c.Config.empty()) {
      dir.Write("my.cfg", c.Config);
      args = {"my.cfg"};
    }
    const e2e::RunResult r = Native(dir, args);
    EXPECT_EQ(r.ExitCode, c.Status) << c.Name << ":\n" << r.Out;
    EXPECT_NE(r.Out.find(c.Console), std::string::npos) << c.Name << ":\n" << r.Out;
    // Expected after failures too, even when no configuration could be opened.
    EXPECT_NE(r.Out.find("[Leak: 0 bytes]\r\n"), std::string::npos) << c.Name;
    // The two other programs say the same and keep exit code 0.
    for (const auto& run : {e2e::RunW32(dir, args), e2e::RunOs2(dir, args)}) {
      // These programs show a failure only in their console text, so the same piece is looked for
      // there.
      EXPECT_EQ(run.ExitCode, 0) << c.Name;
      EXPECT_NE(run.Out.find(c.Console), std::string::npos) << c.Name << ":\n" << run.Out;
    }
  }
}

TEST_F(NativeProgram, AreaFileTypeLineOnlyWithAnAreaFileLine) {
  struct Case {
    std::string Config;
    bool NativeSays;  // norvel prints the line
  };
  // The last two cases have an areafile line, one without a type and one with a type that is not
  // known. The first two have none, and there norvel stays silent while the other programs still
  // print the line.
  const Case cases[] = {
      {"define a\nend\n", false},
      {"", false},
      {"areafile\n", true},
      {"areafile hudson c:\\hudson\n", true},
  };
  for (const Case& c : cases) {
    e2e::TempDir dir;
    dir.Write("Norvel.Cfg", c.Config);
    // Comparing with the flag checks the line's absence as strictly as its presence.
    EXPECT_EQ(Native(dir, {}).Out.find(kNoType) != std::string::npos, c.NativeSays) << c.Config;
    EXPECT_NE(e2e::RunW32(dir, {}).Out.find(kNoType), std::string::npos) << c.Config;
    EXPECT_NE(e2e::RunOs2(dir, {}).Out.find(kNoType), std::string::npos) << c.Config;
  }
}

// The demo's configuration through both programs: the same console output,
// reports and data file but for the platform word.
TEST_F(NativeProgram, DemoDiffersFromW32OnlyInThePlatformWord) {
  const fs::path demo = fs::path(NORVEL_TEST_DATA) / ".." / ".." / "examples" / "demo";
  ASSERT_TRUE(fs::exists(demo / "Norvel.Cfg"));
  e2e::TempDir w32Dir, nativeDir;
  // Each program gets its own copy, since both write their reports into the directory they run in.
  for (const e2e::TempDir* d : {&w32Dir, &nativeDir})
    fs::copy(demo, d->Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // Reports that came along with the copy are removed before the runs, so a report found
  // afterwards was written by the program.
  for (const char* report : {"ru.fido.txt", "su.general.txt", "test.one.txt", "local.chat.txt"}) {
    w32Dir.Remove(report);
    nativeDir.Remove(report);
  }
  const e2e::RunResult w32 = e2e::RunW32(w32Dir, {});
  const e2e::RunResult native = Native(nativeDir, {});
  EXPECT_EQ(native.ExitCode, 0) << native.Out;
  // The whole console output has to match once the platform word is exchanged, including the order
  // of the areas and the line ends.
  EXPECT_EQ(native.Out, Replaced(w32.Out, "Norvel/W32 ", "Norvel/LNX "));
  for (const char* report : {"ru.fido.txt", "su.general.txt", "test.one.txt", "local.chat.txt"}) {
    ASSERT_TRUE(w32Dir.Exists(report)) << report;
    // The pattern is limited to the report's version comment, so a platform word anywhere else in
    // a report would count as a difference.
    EXPECT_EQ(nativeDir.Read(report),
              Replaced(w32Dir.Read(report), "// Norvel/W32 ver.", "// Norvel/LNX ver."))
        << report;
  }
}

// The sample configurations that are installed parse without a complaint: the
// opening line is followed by the closing one.
TEST_F(NativeProgram, SampleConfigurationsParseCleanly) {
  const fs::path examples = fs::path(NORVEL_TEST_DATA) / ".." / ".." / "examples";
  // The space after \xC4 also ends the hex escape; a "d" directly behind it would be read as
  // another digit.
  const std::string done = "\xC0\xC4 done.\r\n";
  for (const char* sample : {"install/Norvel.Cfg.hpt", "install/Norvel.Cfg.crashmail",
                             "install/Norvel.Cfg.windows"}) {
    // The sample is read where it lies while the program runs in an empty directory. The console
    // repeats the name as it was given, so the same string serves as argument and in the expected
    // line.
    const std::string path = (examples / sample).string();
    ASSERT_TRUE(fs::exists(path)) << path;
    e2e::TempDir dir;
    for (const auto& run : {Native(dir, {path}), e2e::RunW32(dir, {path})})
      EXPECT_NE(run.Out.find(Loading(path) + done), std::string::npos) << sample << ":\n" << run.Out;
  }
}

}  // namespace
