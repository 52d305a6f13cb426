/*
 * Turns an exclude line into a field and a text, and tests a message's keys against a list of such
 * rules. Sender, recipient and subject must equal the text in full, while a PID need only begin
 * with it. NeedsPid tells a caller beforehand whether PidValue has to be applied to a kludge line
 * to fill the PID key.
 */
#include "config/exclude_rule.h"

#include <array>

#include "support/text.h"

namespace {

struct FieldWord {
  const char* Word;
  ExcludeField Field;
};

constexpr std::array<FieldWord, 4> kFieldWords = {{
    {"from", ExcludeField::From},
    {"to", ExcludeField::To},
    {"subject", ExcludeField::Subject},
    {"pid", ExcludeField::Pid},
}};

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

unsigned char Up(char c) { return UpperChar866(static_cast<unsigned char>(c)); }

}  // namespace

bool SameText866(std::string_view A, std::string_view B) {
  // With equal sizes the prefix test covers the whole text.
  return A.size() == B.size() && StartsWith866(A, B);
}

bool StartsWith866(std::string_view Text, std::string_view Prefix) {
  // Keeps the loop inside Text. An empty Prefix matches any text.
  if (Prefix.size() > Text.size()) return false;
  for (size_t i = 0; i < Prefix.size(); ++i)
    if (Up(Text[i]) != Up(Prefix[i])) return false;
  return true;
}

bool ParseExcludeRule(std::string_view Value, ExcludeRule& R) {
  Value = Trim(Value);
  size_t end = 0;
  while (end < Value.size() && !Blank(Value[end])) ++end;
  const std::string word = LowerStr(Value.substr(0, end));
  const std::string_view text = Trim(Value.substr(end));
  if (text.empty()) return false;
  for (const FieldWord& f : kFieldWords) {
    if (word != f.Word) continue;
    // R is assigned only once the field word is known, so a failed parse leaves it alone.
    R = ExcludeRule{f.Field, std::string(text)};
    return true;
  }
  return false;
}

bool IsExcluded(const std::vector<ExcludeRule>& Rules, bool LeaveOutOwn, const ExcludeKeys& M) {
  if (LeaveOutOwn && StartsWith866(M.Pid, kOwnPidPrefix)) return true;
  for (const ExcludeRule& r : Rules) {
    switch (r.Field) {
      case ExcludeField::From:
        if (SameText866(M.From, r.Text)) return true;
        break;
      case ExcludeField::To:
        if (SameText866(M.To, r.Text)) return true;
        break;
      case ExcludeField::Subject:
        if (SameText866(M.Subject, r.Text)) return true;
        break;
      case ExcludeField::Pid:
        if (StartsWith866(M.Pid, r.Text)) return true;
        break;
    }
  }
  return false;
}

bool NeedsPid(const std::vector<ExcludeRule>& Rules, bool LeaveOutOwn) {
  // Must cover the cases in which IsExcluded reads M.Pid; one left out here would be tested
  // against a PID nobody looked up.
  if (LeaveOutOwn) return true;
  for (const ExcludeRule& r : Rules)
    if (r.Field == ExcludeField::Pid) return true;
  return false;
}

std::string_view PidValue(std::string_view Line) {
  std::string_view s = Line;
  if (!s.empty() && s.front() == '\x01') s.remove_prefix(1);
  // Returns Line, not s, so a line of another kind keeps its leading \x01.
  if (!StartsWith866(s, "PID:")) return Line;
  s.remove_prefix(4);
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  return s;
}
