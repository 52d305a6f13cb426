// The dependency rule of the README, checked on every source's #include lines:
// support/ depends on nothing (its platform/ folder, the OS layer, on nothing
// else of support/ either);
// config/ and msgbase/ on support/; stats/ on those; post/ on support/ only;
// app/ on everything. Inside
// msgbase/ the message base interface knows none of the three bases, a base
// knows no other base, and only the base factory knows them all. Only
// support/platform/ includes operating-system headers. A test beside its
// sources keeps its folder's rule (the OS layer's tests that of support/) and
// may use the shared test helpers of tests/; tests/, bench/ and fuzz/ may include
// from every layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folders of the program, each with the folders it may include from.
struct Layer {
  std::string_view Folder;
  std::vector<std::string_view> MayInclude;
};

const std::vector<Layer>& Layers() {
  static const std::vector<Layer> kLayers = {
      {"support/platform/", {"support/platform/"}},
      {"support/", {"support/"}},
      {"config/", {"config/", "support/"}},
      {"msgbase/", {"msgbase/", "support/"}},
      {"stats/", {"stats/", "config/", "msgbase/", "support/"}},
      {"post/", {"post/", "support/"}},
      {"app/", {"app/", "stats/", "post/", "config/", "msgbase/", "support/"}},
  };
  return kLayers;
}

// Folders above every layer: they may include anything of the program.
constexpr std::string_view kTopFolders[] = {"tests/", "bench/", "fuzz/"};

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// A test or a test helper beside the sources (name_test.cpp, name_test_support.h).
bool IsTest(std::string_view file) {
  const std::string_view name = file.substr(file.rfind('/') + 1);
  const std::string_view stem = name.substr(0, name.find('.'));
  return stem.ends_with("_test") || stem.find("_test_") != std::string_view::npos;
}

const Layer* LayerOf(std::string_view file) {
  // The tests of the OS layer count as support/: they may check what stands on it.
  const bool platformTest = IsTest(file) && StartsWith(file, "support/platform/");
  for (const Layer& l : Layers()) {  // the deeper folder first: support/platform/ before support/
    if (platformTest && l.Folder == "support/platform/") continue;
    if (StartsWith(file, l.Folder)) return &l;
  }
  return nullptr;
}

// The family of a msgbase/ file: "jam", "squish" or "fido" for a base's files,
// "factory" for the base factory, "" for the interface every base shares.
std::string_view BaseFamily(std::string_view file) {
  std::string_view name = file.substr(file.rfind('/') + 1);
  if (StartsWith(name, "base_factory.")) return "factory";
  for (std::string_view f : {"jam_", "squish_", "fido_msg_"})
    if (StartsWith(name, f)) return f == "fido_msg_" ? "fido" : f.substr(0, f.size() - 1);
  return "";
}

// Headers of the compiler and of the libraries the README names that any folder
// may include besides the C++ standard headers.
bool IsAllowedLibraryHeader(std::string_view header) {
  for (std::string_view h : {"emmintrin.h", "immintrin.h"})
    if (header == h) return true;
  for (std::string_view prefix : {"gtest/", "gmock/", "benchmark/", "nlohmann/"})
    if (StartsWith(header, prefix)) return true;
  return false;
}

// What is wrong with `file` (a path from the repository root) including
// `header`; empty when nothing is. `angle`: written as <header>.
std::string IncludeFault(std::string_view file, std::string_view header, bool angle) {
  const bool topFolder = std::any_of(std::begin(kTopFolders), std::end(kTopFolders),
                                     [&](std::string_view t) { return StartsWith(file, t); });
  if (angle) {
    // A C++ standard header has neither an extension nor a folder.
    if (header.find_first_of("./") == std::string_view::npos || IsAllowedLibraryHeader(header))
      return {};
    if (StartsWith(file, "support/platform/") || StartsWith(file, "tests/")) return {};
    return "operating-system header <" + std::string(header) + "> outside support/platform/";
  }
  if (topFolder) return {};
  const Layer* own = LayerOf(file);
  if (own == nullptr) return "file outside the folders of the dependency rule";
  if (IsTest(file) && StartsWith(header, "tests/")) return {};
  const bool allowed = std::any_of(own->MayInclude.begin(), own->MayInclude.end(),
                                   [&](std::string_view f) { return StartsWith(header, f); });
  if (!allowed) return "\"" + std::string(header) + "\" lies in a layer above " + std::string(own->Folder);
  if (own->Folder == "msgbase/" && StartsWith(header, "msgbase/") && !IsTest(file)) {
    const std::string_view mine = BaseFamily(file);
    const std::string_view theirs = BaseFamily(header);
    if (theirs == "factory" && mine != "factory")
      return "\"" + std::string(header) + "\": the base factory is above the bases";
    if (!theirs.empty() && theirs != "factory" && mine != "factory" && mine != theirs)
      return "\"" + std::string(header) + "\": only the base factory knows another base";
  }
  return {};
}

// Every #include of a source: (header, written with angle brackets).
std::vector<std::pair<std::string, bool>> IncludesOf(const fs::path& path) {
  std::vector<std::pair<std::string, bool>> out;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') continue;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) continue;
    i = line.find_first_of("<\"", i + 7);
    if (i == std::string::npos) continue;
    const char close = line[i] == '<' ? '>' : '"';
    const size_t end = line.find(close, i + 1);
    if (end == std::string::npos) continue;
    out.emplace_back(line.substr(i + 1, end - i - 1), line[i] == '<');
  }
  return out;
}

TEST(Layering, RuleOfOneInclude) {
  struct Case {
    std::string_view file, header;
    bool angle, fault;
  };
  const Case cases[] = {
      // Layers: down and sideways within a folder are fine, up is not.
      {"support/helpers.cpp", "support/text.h", false, false},
      {"support/helpers.cpp", "msgbase/streams.h", false, true},
      {"support/streams.cpp", "support/platform/platform.h", false, false},
      {"support/platform/platform_posix.cpp", "support/text.h", false, true},
      {"config/fastecho_cfg_reader.cpp", "support/streams.h", false, false},
      {"config/fastecho_cfg_reader.cpp", "msgbase/msg_base.h", false, true},
      {"msgbase/msg_base.h", "config/area_def.h", false, true},
      {"stats/area_scan.cpp", "config/area_def.h", false, false},
      {"stats/area_scan.cpp", "msgbase/base_factory.h", false, false},
      {"stats/area_scan.cpp", "app/stat_app.h", false, true},
      {"stats/report_text.cpp", "post/packet.h", false, true},
      {"post/packet.cpp", "support/bytes.h", false, false},
      {"post/post_writer.cpp", "msgbase/msg_base.h", false, true},
      {"app/stat_app.cpp", "post/post_writer.h", false, false},
      {"app/stat_app.cpp", "stats/area_scan.h", false, false},
      {"tools/x.cpp", "support/text.h", false, true},
      // Tests beside their sources keep the rule and may use the shared helpers.
      {"msgbase/jam_base_test.cpp", "tests/support/jam_fixture.h", false, false},
      {"msgbase/jam_base.cpp", "tests/support/jam_fixture.h", false, true},
      {"config/reader_test_support.h", "tests/support/e2e.h", false, false},
      {"support/platform/platform_posix_test.cpp", "support/run_error.h", false, false},
      {"support/platform/platform_posix_test.cpp", "msgbase/msg_base.h", false, true},
      {"config/stat_config_test.cpp", "stats/area_scan.h", false, true},
      {"tests/support/fuzz_harness.cpp", "stats/report_text.h", false, false},
      {"bench/stats_bench.cpp", "stats/area_scan.h", false, false},
      // Inside msgbase/: the interface, the bases and the factory above them.
      {"msgbase/msg_base.cpp", "msgbase/jam_base.h", false, true},
      {"msgbase/msg_text.cpp", "msgbase/line_walk.h", false, false},
      {"msgbase/jam_read.cpp", "msgbase/jam_format.h", false, false},
      {"msgbase/jam_read.cpp", "msgbase/read_ahead.h", false, false},
      {"msgbase/jam_read.cpp", "msgbase/squish_format.h", false, true},
      {"msgbase/squish_base.cpp", "msgbase/base_factory.h", false, true},
      {"msgbase/base_factory.cpp", "msgbase/fido_msg_base.h", false, false},
      {"msgbase/base_reader_test.cpp", "msgbase/squish_base.h", false, false},
      // Operating-system headers only in the OS layer (and the test tools that
      // act as other programs).
      {"support/platform/platform_posix.cpp", "unistd.h", true, false},
      {"support/console.cpp", "unistd.h", true, true},
      {"support/streams.cpp", "sys/stat.h", true, true},
      {"app/main.cpp", "windows.h", true, true},
      {"stats/report_text.cpp", "stdio.h", true, true},
      {"tests/support/e2e.cpp", "sys/wait.h", true, false},
      {"support/text.cpp", "string_view", true, false},
      {"msgbase/line_walk.h", "immintrin.h", true, false},
      {"support/heap_test.cpp", "gtest/gtest.h", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fault, !IncludeFault(c.file, c.header, c.angle).empty())
        << c.file << " includes " << c.header;
  }
}

TEST(Layering, EverySourceKeepsTheRule) {
  const fs::path root = NORVEL_SOURCE_DIR;
  std::vector<std::string> faults;
  size_t sources = 0;
  // Every folder of the repository but the build folders, the fixtures and the
  // folders that hold no C++ source of the program.
  std::vector<fs::path> tops;
  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || name.starts_with(".") || name.starts_with("build") ||
        name == "examples" || name == "cmake" || name == "scripts")
      continue;
    tops.push_back(entry.path());
  }
  for (const fs::path& top : tops) {
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      const fs::path& p = entry.path();
      if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
      const std::string file = p.lexically_relative(root).generic_string();
      if (StartsWith(file, "tests/data/")) continue;
      ++sources;
      for (const auto& [header, angle] : IncludesOf(p)) {
        std::string fault = IncludeFault(file, header, angle);
        if (fault.empty() && !angle && !fs::exists(root / header))
          fault = "\"" + header + "\" is no path from the repository root";
        if (!fault.empty()) faults.push_back(file + ": " + fault);
      }
    }
  }
  EXPECT_GT(sources, 100u) << "the sources were not found under " << root;
  std::string list;
  for (const std::string& f : faults) list += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << faults.size() << " includes break the dependency rule:" << list;
}

}  // namespace
