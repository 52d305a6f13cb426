// End-to-end comparison of two ways to the same message bases: a fixture set
// (bases, the tosser's configuration and an area list written for the same bases)
// is copied into a fresh directory, and the program runs there once per area-file
// type, with the same three areas reporting every message.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/e2e.h"

namespace route_test {

const char* const kFixtureTags[] = {"TEST.ONE", "RU.TEST", "LOCAL.CHAT"};

// Copies tests/data/<folder>/<set> to <dir>/<set>.
inline void CopySet(const e2e::TempDir& dir, const std::string& folder, const std::string& set) {
  std::error_code ec;
  std::filesystem::copy(std::string(NORVEL_TEST_DATA) + "/" + folder + "/" + set, dir.PathOf(set),
                        std::filesystem::copy_options::recursive, ec);
  ASSERT_FALSE(ec) << ec.message();
}

// Norvel.Cfg with the area file and one block per fixture area, every table asked for.
inline std::string NorvelCfg(const std::string& type, const std::string& file) {
  std::string cfg = "areafile " + type + " " + file + "\r\n";
  for (const char* tag : kFixtureTags) {
    cfg += std::string("define ") + tag + "\r\nout " + tag +
           ".rpt\r\ndaystostat -1\r\nbyfrom 10\r\n"
           "byto 10\r\nbysubjects 10\r\nbysize 10\r\nbydays\r\nbytime\r\nend\r\n";
  }
  return cfg;
}

struct Route {
  std::string Console;  // without the area-file reader's line
  std::string ReaderLine;
  std::vector<std::string> Reports;  // in the order of kFixtureTags
};

// Runs the program in `dir` with this area file; the reports are removed afterwards.
inline Route RunRoute(const e2e::TempDir& dir, const std::string& type, const std::string& file) {
  dir.Write("Norvel.Cfg", NorvelCfg(type, file));
  const e2e::RunResult r = e2e::RunW32(dir, {});
  EXPECT_EQ(r.ExitCode, 0);
  Route route;
  route.Console = r.Out;
  const size_t start = r.Out.find("Loading echo definitions from ");
  if (start != std::string::npos) {
    const size_t end = r.Out.find("\r\n", start) + 2;
    route.ReaderLine = r.Out.substr(start, end - start);
    route.Console.erase(start, end - start);
  }
  for (const char* tag : kFixtureTags) {
    const std::string name = std::string(tag) + ".rpt";
    route.Reports.push_back(dir.Exists(name) ? dir.Read(name) : std::string());
    dir.Remove(name);
  }
  return route;
}

// The tosser's configuration and the area list give the same console lines and
// the same reports, and every area got a report.
inline void ExpectSameRoutes(const Route& tosser, const Route& list) {
  EXPECT_EQ(tosser.Console, list.Console);
  for (size_t i = 0; i < tosser.Reports.size(); ++i) {
    SCOPED_TRACE(kFixtureTags[i]);
    EXPECT_NE(tosser.Console.find(std::string("[") + kFixtureTags[i] + "]... done.\r\n"),
              std::string::npos)
        << tosser.Console;
    EXPECT_FALSE(tosser.Reports[i].empty());
    EXPECT_EQ(tosser.Reports[i], list.Reports[i]);
  }
}

}  // namespace route_test
