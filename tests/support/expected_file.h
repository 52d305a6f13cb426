// Whole outputs compared byte for byte with an expected file under tests/data.
//
// Running the tests with NORVEL_REFRESH_EXPECTED=1 in the environment writes the
// actual bytes into the expected files instead (a deliberate refresh; review the
// diff before committing it).
#pragma once

#include <string>
#include <string_view>

namespace expected {

// Absolute path of `name` under tests/data.
std::string DataPath(std::string_view name);
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// EXPECTs that `actual` equals the file tests/data/`name`; on a difference the
// message names the first differing byte offset and shows both lines there.
void ExpectMatches(std::string_view name, const std::string& actual);

}  // namespace expected
