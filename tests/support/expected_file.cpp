/*
 * Checks a whole output against a stored file and, when they differ, reports the first differing
 * byte with the line around it from each side. ExpectMatches resolves the name through DataPath,
 * then either overwrites the stored file or reads it with ReadFile and compares.
 */
#include "tests/support/expected_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace expected {

std::string DataPath(std::string_view name) {
  return std::string(NORVEL_TEST_DATA) + "/" + std::string(name);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// The line of `text` that holds byte `pos`, with non-printing bytes escaped.
std::string LineAt(const std::string& text, size_t pos) {
  // The search starts one byte before pos, so a difference on a newline itself belongs to the line
  // that newline ends. For "ab\ncd" and pos 4, begin is 3 and end is 5.
  size_t begin = text.rfind('\n', pos == 0 ? 0 : pos - 1);
  begin = begin == std::string::npos ? 0 : begin + 1;
  size_t end = text.find('\n', pos);
  if (end == std::string::npos) end = text.size();
  std::ostringstream out;
  for (size_t i = begin; i < end && i < begin + 200; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F)
      out << text[i];
    else {
      static const char hex[] = "0123456789ABCDEF";
      out << "\\x" << hex[c >> 4] << hex[c & 15];
    }
  }
  return out.str();
}

}  // namespace

void ExpectMatches(std::string_view name, const std::string& actual) {
  const std::string path = DataPath(name);
  const char* refresh = std::getenv("NORVEL_REFRESH_EXPECTED");
  if (refresh && std::string(refresh) == "1") {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << actual;
    return;
  }
  const std::string want = ReadFile(path);
  if (want == actual) return;
  // When one side is a prefix of the other, pos stops at the shorter length, which LineAt accepts
  // as a position.
  size_t pos = 0;
  while (pos < want.size() && pos < actual.size() && want[pos] == actual[pos]) ++pos;
  ADD_FAILURE() << "output differs from " << path << " at byte " << pos << " (expected "
                << want.size() << " bytes, got " << actual.size()
                << ")\n  expected: " << LineAt(want, pos)
                << "\n  actual:   " << LineAt(actual, pos);
}

}  // namespace expected
