// fuzz_pack OUT PART...: writes the parts (files; a missing one counts as empty)
// as one fuzz input, each part but the last preceded by its 32-bit length.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/fuzz_harness.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz_pack OUT PART...\n");
    return 2;
  }
  std::vector<std::string> parts;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    parts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string packed = fuzz::JoinParts(parts);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(packed.data(), static_cast<std::streamsize>(packed.size()));
  return out ? 0 : 1;
}
