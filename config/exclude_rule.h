// Messages left out of an area's statistics: by sender, recipient or subject
// (the whole text, letter case aside) or by the beginning of the PID kludge's
// value; and Norvel's own posts, whose PID begins "Norvel/".
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class ExcludeField { From, To, Subject, Pid };

struct ExcludeRule {
  ExcludeField Field = ExcludeField::From;
  std::string Text;  // as written in the configuration
  bool operator==(const ExcludeRule&) const = default;
};

// The value of an exclude line, after the keyword: the field word (from, to,
// subject, pid; any letter case), then the text, which is the rest of the line
// after the field word and its blanks, trailing blanks dropped. False, R
// unchanged, for an unknown field word or an empty text.
bool ParseExcludeRule(std::string_view Value, ExcludeRule& R);

// What a message offers to the rules. Pid is the PID kludge's value (after
// "PID:" and its blanks), empty when the message has none.
struct ExcludeKeys {
  std::string_view From, To, Subject, Pid;
};

// Equal without regard to letter case, code page 866.
bool SameText866(std::string_view A, std::string_view B);
// Text begins with Prefix without regard to letter case, code page 866.
bool StartsWith866(std::string_view Text, std::string_view Prefix);

// The PID prefix of the messages Norvel posts.
inline constexpr std::string_view kOwnPidPrefix = "Norvel/";

// True when one of Rules matches the message, or when LeaveOutOwn and its PID
// begins "Norvel/".
bool IsExcluded(const std::vector<ExcludeRule>& Rules, bool LeaveOutOwn, const ExcludeKeys& M);

// Whether IsExcluded needs the PID at all (the scan looks it up only then).
bool NeedsPid(const std::vector<ExcludeRule>& Rules, bool LeaveOutOwn);

// The value of a PID kludge line as the base gives it ("\x01PID: X 1.0" or
// "PID: X 1.0"): what follows "PID:" and its blanks; the line itself when it
// does not begin so.
std::string_view PidValue(std::string_view KludgeLine);
