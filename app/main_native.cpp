// The entry point of the native POSIX program `norvel`: options, the search for
// the configuration, the run, its heap balance line and the run's exit status.
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/stat_app.h"
#include "support/console.h"
#include "support/heap.h"
#include "support/helpers.h"
#include "support/platform/platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(platform::ProgramArgument(argc, argv, i));
  const NativeCommand command = ParseNativeCommand(args);
  switch (command.Action) {
    case NativeCommand::Kind::Help:
      ConWrite(NativeUsage());
      return 0;
    case NativeCommand::Kind::Version:
      ConWrite(NativeVersionLine());
      return 0;
    case NativeCommand::Kind::Error:
      ConErrWrite("norvel: " + command.Message + "\n" + NativeUsage());
      return 1;
    case NativeCommand::Kind::Run:
      break;
  }
  const std::string config = command.ConfigName.empty() ? DefaultConfig() : command.ConfigName;
  const int32_t Start = AllocatedBytes();
  const int status = RunStatistics(config);
  const int32_t Leak = AllocatedBytes() - Start;
  ConWrite("[Leak: " + IntToStr(Leak) + " bytes]\r\n");
  return status;
}
