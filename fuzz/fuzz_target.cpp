// One libFuzzer target; NORVEL_FUZZ_TARGET names its harness.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tests/support/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const fuzz::Target* target = fuzz::FindTarget(NORVEL_FUZZ_TARGET);
  if (target == nullptr) std::abort();
  target->Run(Data, Size);
  return 0;
}
