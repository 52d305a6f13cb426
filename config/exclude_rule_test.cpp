/*
 * Checks the exclude rules from parsing to matching, mostly through tables of cases. Parsing is
 * checked for its result and for leaving the rule alone on failure; matching is checked field by
 * field, with Cyrillic bytes written as escapes, and then for the program's own posts. The last
 * test covers taking the PID value out of a kludge line.
 */
#include "config/exclude_rule.h"

#include <gtest/gtest.h>

namespace {

TEST(ExcludeRule, ParsesFieldAndRestOfLine) {
  struct Case {
    const char* value;
    bool ok;
    ExcludeField field;
    const char* text;
  };
  // Only the blanks around the text go: "FROM   Rules  Robot  " keeps the two blanks between its
  // words. A field word with nothing but blanks after it fails like an unknown word.
  const Case cases[] = {
      {"from Rules Robot", true, ExcludeField::From, "Rules Robot"},
      {"FROM   Rules  Robot  ", true, ExcludeField::From, "Rules  Robot"},
      {"to All", true, ExcludeField::To, "All"},
      {"Subject Echo rules, read them!", true, ExcludeField::Subject, "Echo rules, read them!"},
      {"pid\tFastEcho", true, ExcludeField::Pid, "FastEcho"},
      {"from", false, ExcludeField::From, ""},
      {"from   ", false, ExcludeField::From, ""},
      {"sender Bob", false, ExcludeField::From, ""},
      {"", false, ExcludeField::From, ""},
  };
  for (const Case& c : cases) {
    // No case yields this value, so a failed parse that wrote to r would show.
    ExcludeRule r{ExcludeField::To, "kept"};
    EXPECT_EQ(ParseExcludeRule(c.value, r), c.ok) << c.value;
    if (c.ok)
      EXPECT_EQ(r, (ExcludeRule{c.field, c.text})) << c.value;
    else
      EXPECT_EQ(r, (ExcludeRule{ExcludeField::To, "kept"})) << c.value;
  }
}

TEST(ExcludeRule, MatchesEachFieldWithoutLetterCase) {
  // "Робот" and "РОБОТ" in code page 866; "ё" F1h against "Ё" F0h.
  const std::vector<ExcludeRule> rules = {
      {ExcludeField::From, "\x90\xAE\xA1\xAE\xE2"},  // Робот
      {ExcludeField::To, "moderator"},
      {ExcludeField::Subject, "\xF1\xAB\xAA\xA0"},  // ёлка
      {ExcludeField::Pid, "rulesbot"},
  };
  struct Case {
    ExcludeKeys m;
    bool excluded;
  };
  // A row expected to match does so through one field only, the others holding values that no rule
  // names.
  const Case cases[] = {
      {{"\x90\x8E\x81\x8E\x92", "All", "Hi", ""}, true},     // РОБОТ
      {{"\x90\xAE\xA1\xAE\xE2 2", "All", "Hi", ""}, false},  // equal, not begins with
      {{"Bob", "MODERATOR", "Hi", ""}, true},
      {{"Bob", "Moderators", "Hi", ""}, false},
      {{"Bob", "All", "\xF0\x8B\x8A\x80", ""}, true},  // ЁЛКА
      {{"Bob", "All", "Hi", "RulesBot 1.2"}, true},    // the PID begins with the text
      {{"Bob", "All", "Hi", "My RulesBot"}, false},
      {{"Bob", "All", "Hi", ""}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsExcluded(rules, false, c.m), c.excluded)
        << c.m.From << "/" << c.m.To << "/" << c.m.Pid;
}

TEST(ExcludeRule, OwnPostsLeftOutOnlyWhenAsked) {
  // The rule list is empty in the IsExcluded calls below, so the flag and the PID alone decide.
  const ExcludeKeys own{"Norvel", "All", "Statistics of RU.FIDO", "Norvel/W32 0.2.7"};
  const ExcludeKeys other{"Bob", "All", "Hi", "GoldED+/LNX 1.1.5"};
  EXPECT_TRUE(IsExcluded({}, true, own));
  EXPECT_TRUE(IsExcluded({}, true, ExcludeKeys{"", "", "", "NORVEL/LNX 0.3"}));
  EXPECT_FALSE(IsExcluded({}, false, own));  // countown yes
  EXPECT_FALSE(IsExcluded({}, true, other));
  EXPECT_FALSE(
      IsExcluded({}, true, ExcludeKeys{"Norvel", "", "", ""}));  // the name alone is not enough
  EXPECT_TRUE(NeedsPid({}, true));
  // A From rule alone needs no PID. In the next check the Pid rule comes second, so the search
  // must go past the first rule.
  EXPECT_FALSE(NeedsPid({{ExcludeField::From, "x"}}, false));
  EXPECT_TRUE(NeedsPid({{ExcludeField::From, "x"}, {ExcludeField::Pid, "y"}}, false));
}

TEST(ExcludeRule, PidValueOfTheKludgeLine) {
  EXPECT_EQ(PidValue("\x01PID: Norvel/W32 0.2.7"), "Norvel/W32 0.2.7");
  EXPECT_EQ(PidValue("PID:GoldED"), "GoldED");
  // Covers a lower-case keyword and more than one blank; the line above has neither \x01 nor a
  // blank.
  EXPECT_EQ(PidValue("\x01pid:  x"), "x");
  EXPECT_EQ(PidValue(""), "");
}

}  // namespace
