// The command line of the native program `norvel`:
//
//   norvel [-h | --help] [-V | --version] [FILE]
//
// norvel-w32 and norvel-os2 take no options: their only argument is the file.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct NativeCommand {
  enum class Kind { Run, Help, Version, Error };
  Kind Action = Kind::Run;
  std::string ConfigName;  // Run: the FILE argument, empty when there is none
  std::string Message;     // Error: what was wrong, one line without its end
};

// Reads argv[1]... "-h"/"--help" and "-V"/"--version" win over everything after
// them; "--" ends the options; "-" alone is a file name. Any other argument
// beginning with "-" is an error, and so is a second file.
NativeCommand ParseNativeCommand(const std::vector<std::string>& Args);

// The usage text printed by --help and after an error (LF line ends).
std::string NativeUsage();
// The line printed by --version.
std::string NativeVersionLine();

constexpr const char* kSystemConfig = "/etc/norvel/Norvel.Cfg";

// The configuration a run without FILE reads: the value of NORVEL_CONFIG when it
// is set and not empty, else "Norvel.Cfg" when LocalConfigExists, else the
// system-wide kSystemConfig.
std::string ChooseConfig(const std::optional<std::string>& EnvValue, bool LocalConfigExists);
// The same with the environment and the current directory of this process.
std::string DefaultConfig();
