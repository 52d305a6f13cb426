// The native program's command line and the choice of its configuration.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Kind = NativeCommand::Kind;

// A Help, Version or Error row expects an empty ConfigName even when a file came first, as in
// "my.cfg --version".
TEST(NativeCommandLine, OptionsAndFile) {
  struct Case {
    std::vector<std::string> Args;
    Kind Action;
    std::string ConfigName;
  };
  const Case cases[] = {
      {{}, Kind::Run, ""},
      {{"my.cfg"}, Kind::Run, "my.cfg"},
      {{"-h"}, Kind::Help, ""},
      {{"--help"}, Kind::Help, ""},
      {{"-V"}, Kind::Version, ""},
      {{"--version"}, Kind::Version, ""},
      {{"my.cfg", "--version"}, Kind::Version, ""},
      {{"--help", "-x"}, Kind::Help, ""},  // what comes after help is not looked at
      {{"-"}, Kind::Run, "-"},
      {{"--", "-h"}, Kind::Run, "-h"},  // after "--" everything is a file name
      {{"-x"}, Kind::Error, ""},
      {{"--verbose"}, Kind::Error, ""},
      {{"-hV"}, Kind::Error, ""},  // no bundling of short options
      {{"-v"}, Kind::Error, ""},   // the version is a capital V
      {{"-x", "--help"}, Kind::Error, ""},
      {{"a.cfg", "b.cfg"}, Kind::Error, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Brackets keep the argument borders visible in a failure: {"--", "-h"} shows as [--][-h], and
    // an empty list shows nothing.
    for (const auto& a : c.Args) shown += "[" + a + "]";
    const NativeCommand command = ParseNativeCommand(c.Args);
    EXPECT_EQ(command.Action, c.Action) << shown;
    EXPECT_EQ(command.ConfigName, c.ConfigName) << shown;
    // Both sides are truth values: a message must be present for Error and absent for the other
    // kinds.
    EXPECT_EQ(command.Message.empty(), c.Action != Kind::Error) << shown;
  }
  // The table checks only that a message exists; this pins its wording and that it quotes the
  // argument.
  EXPECT_EQ(ParseNativeCommand({"-x"}).Message, "unknown option '-x'");
}

// Calls ChooseConfig rather than DefaultConfig, so the result depends on neither the environment
// nor the files of the machine running the test.
TEST(NativeCommandLine, ConfigurationLookupOrder) {
  struct Case {
    std::optional<std::string> Env;
    bool LocalExists;
    std::string Expected;
  };
  const Case cases[] = {
      {"/srv/fido/norvel.cfg", true, "/srv/fido/norvel.cfg"},
      {"/srv/fido/norvel.cfg", false, "/srv/fido/norvel.cfg"},
      {std::nullopt, true, "Norvel.Cfg"},
      {std::nullopt, false, "/etc/norvel/Norvel.Cfg"},
      {"", true, "Norvel.Cfg"},  // an empty variable counts as not set
      {"", false, "/etc/norvel/Norvel.Cfg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseConfig(c.Env, c.LocalExists), c.Expected)
        << (c.Env ? "\"" + *c.Env + "\"" : "unset") << ", local " << c.LocalExists;
}

// Searches for fixed pieces, so rewording around them does not break the test, but dropping an
// option, the variable or the system path does.
TEST(NativeCommandLine, UsageNamesEveryOption) {
  const std::string usage = NativeUsage();
  for (const char* word : {"-h, --help", "-V, --version", "NORVEL_CONFIG", "/etc/norvel/Norvel.Cfg"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  // The usage has LF line ends, unlike the CR LF of the run's console lines.
  EXPECT_EQ(usage.find('\r'), std::string::npos);
}

}  // namespace
