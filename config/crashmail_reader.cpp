// CrashMail II configuration (crashmail.prefs): the area lines
//   AREA|NETMAIL|LOCALAREA <tag> <aka> [<MSG|JAM> <path>]
// in any letter case. Words are separated by spaces and tabs; a word that starts
// with a double quote runs to the next one and may hold blanks; in every word a
// backslash takes the next character as it is. A line whose first word starts
// with ";" is a comment. An area line without a base word is a passthrough area;
// tag and path keep their first 79 characters. "DEFAULT" and "DEFAULT_<groups>"
// are templates for areas created later, not areas. An "UNCONFIRMED" line marks
// the area before it as one the tosser treats as absent. A malformed area line is
// skipped. Where a tag comes twice (in any case), the first line counts.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "config/tosser_readers.h"
#include "support/console.h"
#include "support/text.h"
#include "support/text_file.h"

namespace {

// CrashMail reads its configuration through a 4000-byte line buffer.
constexpr size_t kLineLength = 4000;
// CrashMail keeps at most this many characters of a tag or path.
constexpr size_t kNameLength = 79;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> SplitTokens(std::string_view s) {
  std::vector<std::string> tokens;
  size_t i = 0;
  for (;;) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i == s.size()) return tokens;
    std::string token;
    const bool quoted = s[i] == '"';
    if (quoted) ++i;
    while (i < s.size() && (quoted ? s[i] != '"' : !IsBlank(s[i]))) {
      if (s[i] == '\\' && i + 1 < s.size()) ++i;
      token += s[i++];
    }
    if (quoted && i < s.size()) ++i;  // the closing quote
    tokens.push_back(std::move(token));
  }
}

struct Mapping {
  std::string Tag;
  char Letter = 0;  // 0: passthrough
  std::string Path;
  bool Unconfirmed = false;
};

}  // namespace

void ReadCrashmailPrefs(AreaList& List, const std::string& FileName) {
  ConWrite("Loading echo definitions from CrashMail config... ");
  TextFileReader file(kLineLength);
  if (!file.Open(FileName)) {
    ConWrite("fault. Error opening config.\r\n");
    return;
  }
  std::vector<Mapping> areas;
  size_t last = areas.max_size();  // index of the area the following lines belong to
  std::string line;
  while (file.ReadLine(line)) {
    const std::vector<std::string> t = SplitTokens(line);
    if (t.empty() || t[0].starts_with(";")) continue;
    const std::string keyword = LowerStr(t[0]);
    if (keyword == "unconfirmed") {
      if (last < areas.size()) areas[last].Unconfirmed = true;
      continue;
    }
    if (keyword != "area" && keyword != "netmail" && keyword != "localarea") continue;
    last = areas.max_size();
    if (t.size() < 3 || t.size() == 4) continue;  // no aka, or a base without a path
    Mapping m;
    m.Tag = t[1].substr(0, kNameLength);
    const std::string upper = UpperStr(m.Tag);
    if (m.Tag.empty() || upper == "DEFAULT" || upper.starts_with("DEFAULT_")) continue;
    if (t.size() > 3) {
      const std::string base = LowerStr(t[3]);
      m.Letter = base == "jam" ? 'J' : base == "msg" ? 'F' : 0;
      if (m.Letter == 0) continue;  // not a base this tosser has
      m.Path = t[4].substr(0, kNameLength);
    } else if (keyword != "area" || upper == "BAD") {
      continue;  // netmail, local and bad areas need a base
    }
    last = areas.size();
    areas.push_back(std::move(m));
  }
  file.Close();

  std::unordered_set<std::string> seen;
  for (const Mapping& m : areas) {
    const std::string tag = UpperStr(m.Tag);
    if (!seen.insert(tag).second || m.Letter == 0 || m.Unconfirmed) continue;
    AreaDef* area = List.FindByTag(tag);
    if (area != nullptr) area->BasePath = CutText(m.Letter + m.Path);
  }
  ConWrite("done.\r\n");
}
