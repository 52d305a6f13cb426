// Decode-everything harnesses, one per kind of input the program reads. Each takes
// one input's bytes, lays them out as the file (or files) the program would meet,
// runs the program's own reader over them and touches everything it delivers:
// names, subjects, dates, addresses, every text line. A harness never writes
// outside its scratch directory and never prints (console output is captured).
//
// The libFuzzer targets under fuzz/ call these, and the regression test runs them
// over every known-bad input kept in tests/data/fuzz-regressions/<target>/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

using Harness = void (*)(const uint8_t* Data, size_t Size);

struct Target {
  std::string_view Name;  // also the folder name of its known-bad inputs
  Harness Run;
};

// Every harness, in a fixed order.
std::span<const Target> Targets();
// The harness of that name, or nullptr.
const Target* FindTarget(std::string_view Name);

// Inputs that stand for several files: every part but the last is preceded by its
// length (32 bits, little-endian); a length past the end takes what is left, and
// missing parts are empty. SplitParts gives exactly Count parts.
std::vector<std::string_view> SplitParts(std::string_view Input, size_t Count);
std::string JoinParts(const std::vector<std::string>& Parts);

// The harnesses themselves.
void RunNorvelCfg(const uint8_t* Data, size_t Size);       // Norvel.Cfg
void RunAreasBbs(const uint8_t* Data, size_t Size);        // AreasBBS area list
void RunSquishCfg(const uint8_t* Data, size_t Size);       // Squish / ParToss configuration
void RunFastEchoCfg(const uint8_t* Data, size_t Size);     // FastEcho binary configuration
void RunJtCfg(const uint8_t* Data, size_t Size);           // JT configuration
void RunCrashmailPrefs(const uint8_t* Data, size_t Size);  // CrashMail II configuration
void RunDataFile(const uint8_t* Data, size_t Size);        // the data file
void RunSquishBase(const uint8_t* Data, size_t Size);      // parts: .SQI, .SQD
void RunJamBase(const uint8_t* Data, size_t Size);         // parts: .JHR, .JDX, .JDT
void RunMsgFile(const uint8_t* Data, size_t Size);         // one *.MSG message file
void RunMsgDate(const uint8_t* Data, size_t Size);         // date texts and packed stamps
void RunFidoAddr(const uint8_t* Data, size_t Size);        // address texts and kludge lines

}  // namespace fuzz
