/*
 * Turns the native program's arguments into one NativeCommand and picks a configuration file when
 * no argument names one. ParseNativeCommand scans from left to right and either stops at the first
 * deciding option or error, or ends with a Run command. For a Run without a file, DefaultConfig
 * gathers the facts about the environment and the current directory, and ChooseConfig ranks them
 * without touching the process.
 */
#include "app/command_line.h"

#include <utility>

#include "support/platform/platform.h"
#include "support/product.h"

namespace {

NativeCommand Only(NativeCommand::Kind Action, std::string Message = {}) {
  NativeCommand command;
  command.Action = Action;
  command.Message = std::move(Message);
  return command;
}

}  // namespace

NativeCommand ParseNativeCommand(const std::vector<std::string>& Args) {
  NativeCommand command;
  bool haveFile = false;
  bool optionsEnded = false;
  for (const std::string& arg : Args) {
    const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    if (isOption && arg == "--") {
      optionsEnded = true;
    } else if (isOption && (arg == "-h" || arg == "--help")) {
      return Only(NativeCommand::Kind::Help);
    } else if (isOption && (arg == "-V" || arg == "--version")) {
      return Only(NativeCommand::Kind::Version);
    } else if (isOption) {
      return Only(NativeCommand::Kind::Error, "unknown option '" + arg + "'");
    } else if (haveFile) {
      return Only(NativeCommand::Kind::Error, "more than one configuration file given ('" + arg + "')");
    } else {
      command.ConfigName = arg;
      // The flag is needed beside ConfigName because an empty argument also takes the file's
      // place: "" followed by "a.cfg" is an error.
      haveFile = true;
    }
  }
  return command;
}

std::string NativeUsage() {
  return std::string(
             "Usage: norvel [OPTION] [FILE]\n"
             "Makes a statistics report of each echomail area that the configuration FILE\n"
             "defines. Without FILE: $NORVEL_CONFIG, else Norvel.Cfg in the current\n"
             "directory, else ") +
         kSystemConfig +
         ".\n"
         "\n"
         "  -h, --help     print this help and exit\n"
         "  -V, --version  print the version and exit\n"
         "\n"
         "Exit status: 0 every area reported, 1 the configuration could not be read,\n"
         "2 an area could not be read, written or posted.\n"
         "See norvel(1) and Norvel.Cfg(5).\n";
}

std::string NativeVersionLine() { return "norvel " + std::string(kProductVersion) + "\n"; }

std::string ChooseConfig(const std::optional<std::string>& EnvValue, bool LocalConfigExists) {
  if (EnvValue && !EnvValue->empty()) return *EnvValue;
  if (LocalConfigExists) return "Norvel.Cfg";
  return kSystemConfig;
}

std::string DefaultConfig() {
  const std::optional<std::string> env = platform::GetEnv("NORVEL_CONFIG");
  // A usable variable decides alone, so the current directory is not looked at.
  if (env && !env->empty()) return *env;
  uint32_t attr = 0;
  int error = 0;
  // A directory named Norvel.Cfg does not count as a local configuration.
  const bool local = platform::GetFileAttr("Norvel.Cfg", &attr, &error) &&
                     (attr & platform::kAttrDirectory) == 0;
  return ChooseConfig(env, local);
}
