// The program run with each area-file type on *.MSG bases written by hpt: the
// tosser configuration gives the defined areas their bases, leaves the
// passthrough area without one, and the type is found in any letter case.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/reader_test_support.h"
#include "tests/support/e2e.h"

namespace {

namespace fs = std::filesystem;

struct TypeCase {
  const char* name;
  const char* type;     // as written on the areafile line
  const char* loading;  // the reader's console line
  std::string file;     // the tosser configuration
};

// flagDir goes only into the FastEcho file, which is built from records; the others are literal
// text. Squish expects the same console line as PARTOSS.
std::vector<TypeCase> Cases(const std::string& flagDir) {
  return {
      {"areasbbs", "AreasBBS", "Loading echo definitions from AreasBBS config... done.\r\n",
       "Test Station ! Sysop\r\nmsg/test.one TEST.ONE 2:5020/100\r\nmsg/ru.test RU.TEST "
       "2:5020/100\r\n"
       "P RU.PASSTHRU 2:5020/100\r\n"},
      {"squish", "Squish", "Loading echo definitions from ParToss config... done.\r\n",
       "Address 2:5020/999\r\nEchoArea TEST.ONE msg/test.one 2:5020/100\r\n"
       "EchoArea\tRU.TEST\tmsg/ru.test\r\nEchoArea RU.PASSTHRU msg/none -0\r\n"},
      {"partoss", "PARTOSS", "Loading echo definitions from ParToss config... done.\r\n",
       "EchoArea TEST.ONE msg/test.one\r\nEchoArea RU.TEST msg/ru.test\r\n"},
      {"fastecho", "FastEcho", "Loading echo definitions from FastEcho config... done.\r\n",
       reader_test::FeFile(2, 40, 16, flagDir,
                           {reader_test::FeRecord("TEST.ONE", 1, "msg/test.one"),
                            reader_test::FeRecord("RU.TEST", 1, "msg/ru.test"),
                            reader_test::FeRecord("RU.PASSTHRU", 4, "msg/none")})},
      {"jt", "jT", "Loading echo definitions from JT config... done.\r\n",
       "area \"test.one\"\r\nbase \"1\" msg \"msg/test.one\"\r\narea \"RU.TEST\"\r\n"
       "base \"1\" msg \"msg/ru.test\"\r\narea \"RU.PASSTHRU\"\r\nbase \"1\" passthrough "
       "\"msg/none\"\r\n"},
  };
}

TEST(AreaFileTypes, EveryTypeGivesTheAreasTheirBases) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  dir.MakeDir("msg");
  // Copied once: the runs of all types read the same two bases.
  for (const char* area : {"test.one", "ru.test"})
    fs::copy(std::string(NORVEL_TEST_DATA "/msg/hpt/") + area,
             dir.PathOf(std::string("msg/") + area), fs::copy_options::recursive);
  for (const TypeCase& c : Cases(dir.PathOf("flags"))) {
    SCOPED_TRACE(c.name);
    dir.Write("tosser.cfg", c.file);
    // No define has a path line, so a base can come only from tosser.cfg through the areafile
    // line.
    dir.Write("Norvel.Cfg", std::string("areafile ") + c.type + " tosser.cfg\r\n" +
                                "define test.one\r\nout test.one.txt\r\ndaystostat -1\r\nend\r\n"
                                "define ru.test\r\nout ru.test.txt\r\ndaystostat -1\r\nend\r\n"
                                "define ru.passthru\r\nout pass.txt\r\nend\r\n");
    // The directory is shared by all types. Without this, the counts below could be read from the
    // previous type's reports when this run wrote none.
    for (const char* report : {"test.one.txt", "ru.test.txt"}) dir.Remove(report);
    const e2e::RunResult r = e2e::RunW32(dir, {"Norvel.Cfg"});
    EXPECT_EQ(r.ExitCode, 0);
    const size_t loading = r.Out.find(c.loading);
    // The next search starts at this position, so it must be valid. A failure here ends the whole
    // test, and later types are not run.
    ASSERT_NE(loading, std::string::npos) << r.Out;
    // One joined string, so the three areas must follow each other in this order, after the
    // loading line, with nothing between them.
    EXPECT_NE(r.Out.find("Generating statistic for [TEST.ONE]... done.\r\n"
                         "Generating statistic for [RU.TEST]... done.\r\n"
                         "Generating statistic for [RU.PASSTHRU]... not defined. Skipped. \r\n",
                         loading),
              std::string::npos)
        << r.Out;
    // Every message of each base is counted (daystostat -1: whatever its date).
    EXPECT_NE(dir.Read("test.one.txt").find("  Messgaes: 29\r\n"), std::string::npos);
    // The counts differ, 29 and 20, so swapped bases would show. The label is matched byte for
    // byte as the report spells it.
    EXPECT_NE(dir.Read("ru.test.txt").find("  Messgaes: 20\r\n"), std::string::npos);
    EXPECT_FALSE(dir.Exists("pass.txt"));
  }
  // The FastEcho configuration was given this directory; no febusy.0 may remain there once all
  // runs are over.
  EXPECT_FALSE(dir.Exists("flags/febusy.0"));
}

}  // namespace
