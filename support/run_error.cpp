/*
 * Writes the message first, because nothing runs here once the process ends.
 */
#include "support/run_error.h"

#include <string>

#include "support/console.h"
#include "support/platform/platform.h"

void RunError(int code) {
  ConWrite("Runtime error " + std::to_string(code) + "\r\n");
  platform::ExitProcess(code);
}
