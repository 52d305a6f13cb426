// The program's entry point: the run and its heap balance line. The exit code is
// always 0.
#include <cstdint>
#include <string>

#include "app/stat_app.h"
#include "support/console.h"
#include "support/heap.h"
#include "support/helpers.h"
#include "support/platform/platform.h"

int main(int argc, char** argv) {
  const int32_t Start = AllocatedBytes();
  RunStatistics(platform::ProgramArgument(argc, argv, 1));
  const int32_t Leak = AllocatedBytes() - Start;
  ConWrite("[Leak: " + IntToStr(Leak) + " bytes]\r\n");
  return 0;
}
