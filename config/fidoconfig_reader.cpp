// husky fidoconfig (the configuration of hpt): the part of it that decides which
// message base each area has.
//
// Lines: a physical line ending in " \" continues on the next one. The comment
// character ("#" unless a "CommentChar" line chose one of "!#$%;") starts a comment
// at the start of a line, or elsewhere when a blank comes before it and a blank or
// the end of the line after it. Then, in this order: the conditional words
// (if/ifdef/ifndef/elseif/elif/else/endif, also inside a false block), the skip of
// lines in a false block, "set NAME=value", "include FILE", "CommentChar X", and
// for every other line variable expansion and words split at spaces and tabs.
//
// "[NAME]" is the variable set by "set", else the environment variable of that
// name, else empty. Predefined: OS, module ("hpt") and configdir (the main file's
// directory, with a trailing separator). "[[]", "[`]", "[\"]", "[']" and
// "[<comment character>]" give that character. Text in backquotes would be the
// output of a command: a line holding one is skipped, and a condition holding one
// takes no branch of its chain. No command is ever run. The same holds for a line
// that its variables would make more than 64 KiB longer, or that would take the
// growth of all lines together beyond 64 MiB, and for a wildcard match of two
// operands so long that it could take more than 2^24 steps. Variables hold at
// most 1 MiB in all; a "set" beyond that is skipped. At most 1024 files are read.
//
// Area lines: "<keyword> <tag> <path> <options and links...>" with the keywords
// EchoArea, LocalArea, NetmailArea (or NetArea), BadArea and DupeArea. The path is
// the word "passthrough" or a word holding a directory separator, kept as written.
// "-b Squish|Jam|Msg" sets the base type, "-pass" makes the area passthrough
// (nothing gives a passthrough area a base back); options with an argument have
// it skipped, "-d" takes a quoted description. The type is Squish unless an EchoAreaDefaults line
// came before: from then on echo, bad and dupe areas start from those defaults,
// whose type is *.MSG unless they say otherwise. BadArea and DupeArea name one
// area each (a later line replaces the earlier). A malformed line is skipped.
// Where a tag comes twice (in any case), the first line counts.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config/tosser_readers.h"
#include "support/console.h"
#include "support/platform/platform.h"
#include "support/text.h"
#include "support/text_file.h"

namespace {

// hpt reads lines of any length.
constexpr size_t kWholeLine = std::string::npos;
// Deeper include nesting than this is not followed.
constexpr int kMaxIncludeDepth = 32;
// Files read in all, the main file included. Links to a directory give one file
// ever new names, so names alone do not end every loop.
constexpr size_t kMaxFilesRead = 1024;
// Expanding variables makes one line at most this much longer, and all lines
// together at most kMaxTotalGrowth.
constexpr size_t kMaxLineGrowth = 64 << 10;
constexpr size_t kMaxTotalGrowth = 64 << 20;
// Names and values of all variables together.
constexpr size_t kMaxVariableBytes = 1 << 20;
// A wildcard match whose pattern length times text length is larger cannot be
// decided (the match takes up to that many steps).
constexpr size_t kMaxWildcardWork = 1 << 24;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && LowerStr(s.substr(0, prefix.size())) == prefix;
}

std::vector<std::string> SplitWords(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    const size_t start = i;
    while (i < s.size() && !IsBlank(s[i])) ++i;
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

// "*" any run, "?" any one character; letters in any case.
bool WildMatch(std::string_view pattern, std::string_view text) {
  const std::string p = UpperStr(pattern);
  const std::string t = UpperStr(text);
  size_t pi = 0, ti = 0, star = std::string::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ti;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// The directory part of a file name as written, with its trailing separator;
// empty when there is none.
std::string DirOf(std::string_view name) {
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string() : std::string(name.substr(0, cut + 1));
}

bool IsAbsolute(std::string_view path) {
  return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
         (path.size() >= 2 && path[1] == ':');
}

// Base of one area line: type letter and whether it is passthrough.
struct BaseChoice {
  char Letter = 'S';
  bool Passthrough = false;
};

struct Mapping {
  std::string Tag;
  BaseChoice Base;
  std::string Path;
  size_t Seq = 0;  // position in reading order
};

bool TakesArgument(std::string_view option) {
  static const char* const kWithArgument[] = {"-b",      "-p",         "-$m",          "-a",
                                              "-g",      "-lr",        "-lw",          "-tooold",
                                              "-toonew", "-dupecheck", "-dupehistory", "-scan"};
  for (const char* o : kWithArgument)
    if (option == o) return true;
  return false;
}

// A link address or address mask.
bool LooksLikeLink(std::string_view word) {
  const char c = word[0];
  return (c >= '0' && c <= '9') || c == '*' || c == '?';
}

// Applies the options and links of words[i...] to `base`; false when the line is
// malformed. `defaults` admits the word "passthrough" (EchoAreaDefaults). Once the
// area is passthrough, a "-b" value is skipped unchecked.
bool ApplyOptions(const std::vector<std::string>& words, size_t i, BaseChoice& base,
                  bool defaults) {
  for (; i < words.size(); ++i) {
    const std::string word = LowerStr(words[i]);
    if (word[0] != '-') {
      if (defaults && word == "passthrough") {
        base.Passthrough = true;
      } else if (!LooksLikeLink(word)) {
        return false;
      }
      continue;
    }
    if (word == "-pass") {
      base.Passthrough = true;
    } else if (word == "-b") {
      if (++i == words.size()) return false;
      if (base.Passthrough) continue;  // the value is not looked at
      const std::string type = LowerStr(words[i]);
      char letter = 0;
      if (type == "squish") letter = 'S';
      if (type == "jam") letter = 'J';
      if (type == "msg") letter = 'F';
      if (letter == 0) return false;
      base.Letter = letter;
    } else if (word == "-d") {
      if (++i == words.size()) return false;
      const std::string& first = words[i];
      if (first[0] == '"' && (first.size() == 1 || first.back() != '"'))
        while (++i < words.size() && words[i].back() != '"') {
        }
    } else if (TakesArgument(word)) {
      if (++i == words.size()) return false;
    }
    // Any other option (-$, -0, -h, -def, ...) has no argument and no bearing on
    // the base.
  }
  return true;
}

class FidoConfigParser {
 public:
  explicit FidoConfigParser(const std::string& mainFile) {
    SetVar("os", platform::PathSeparator() == '\\' ? "WIN" : "UNIX");
    SetVar("module", "hpt");
    const std::string dir = DirOf(mainFile);
    SetVar("configdir", dir.empty() ? "./" : dir);
  }

  // Reads the main file and its includes; false when it cannot be opened.
  bool ReadMain(const std::string& name) {
    TextFileReader file(kWholeLine);
    if (!file.Open(name)) return false;
    read_.insert(platform::FullPath(name));
    ReadLines(file, DirOf(name), 0);
    return true;
  }

  // Every area line in reading order; the bad and dupe areas of the last lines
  // that named them.
  std::vector<Mapping> Mappings() const {
    std::vector<Mapping> all = areas_;
    if (bad_) all.push_back(*bad_);
    if (dupe_) all.push_back(*dupe_);
    std::stable_sort(all.begin(), all.end(),
                     [](const Mapping& a, const Mapping& b) { return a.Seq < b.Seq; });
    return all;
  }

 private:
  struct Level {
    bool Active;  // this branch is being read
    bool Done;    // a branch of this chain was taken, or none can be
  };

  void ReadLines(TextFileReader& file, const std::string& dir, int depth) {
    std::string line, next;
    while (file.ReadLine(line)) {
      while (line.size() >= 2 && line.back() == '\\' && line[line.size() - 2] == ' ') {
        line.pop_back();
        if (!file.ReadLine(next)) break;
        line += next;
      }
      Process(StripComment(line), dir, depth);
    }
  }

  std::string StripComment(std::string_view line) const {
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    if (start == line.size() || line[start] == comment_) return {};
    for (size_t i = start + 1; i < line.size(); ++i) {
      if (line[i] == comment_ && IsBlank(line[i - 1]) &&
          (i + 1 == line.size() || IsBlank(line[i + 1]))) {
        return std::string(Trim(line.substr(start, i - start)));
      }
    }
    return std::string(Trim(line.substr(start)));
  }

  void Process(const std::string& line, const std::string& dir, int depth) {
    if (line.empty()) return;
    if (StartsNoCase(line, "if ")) return PushIf(Condition(line.substr(3)));
    if (StartsNoCase(line, "ifdef ")) return PushIf(Defined(line.substr(6), true));
    if (StartsNoCase(line, "ifndef ")) return PushIf(Defined(line.substr(7), false));
    if (StartsNoCase(line, "elseif ")) return ElseIf(line.substr(7));
    if (StartsNoCase(line, "elif ")) return ElseIf(line.substr(5));
    if (StartsNoCase(line, "else")) return Else();
    if (StartsNoCase(line, "endif")) {
      if (!levels_.empty()) levels_.pop_back();
      return;
    }
    if (!Active()) return;
    if (StartsNoCase(line, "commentchar") && line.size() > 11 && IsBlank(line[11])) {
      const std::string_view c = Trim(std::string_view(line).substr(11));
      if (c.size() == 1 && std::string_view("!#$%;").find(c[0]) != std::string_view::npos)
        comment_ = c[0];
      return;
    }

    bool command = false;
    const std::string text = Expand(line, command);
    if (command) return;
    if (StartsNoCase(line, "set ")) return Set(std::string_view(text).substr(4));
    if (StartsNoCase(line, "include"))
      return Include(std::string(Trim(std::string_view(text).substr(7))), dir, depth);
    const std::vector<std::string> words = SplitWords(text);
    if (words.empty()) return;
    const std::string keyword = LowerStr(words[0]);
    if (keyword == "echoareadefaults") {
      Defaults(words);
    } else if (keyword == "echoarea") {
      Area(words, true, nullptr);
    } else if (keyword == "badarea") {
      Area(words, true, &bad_);
    } else if (keyword == "dupearea") {
      Area(words, true, &dupe_);
    } else if (keyword == "localarea" || keyword == "netmailarea" || keyword == "netarea") {
      Area(words, false, nullptr);
    }
  }

  // ---- Variables ----

  // The line with every "[NAME]" replaced; `command` is set when it holds text in
  // backquotes or would grow too long.
  std::string Expand(std::string_view s, bool& command) {
    const size_t limit = s.size() + std::min(kMaxLineGrowth, growth_left_);
    std::string out;
    bool closes = true;  // a "]" may still come
    for (size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      if (c == '`' && s.find('`', i + 1) != std::string_view::npos) command = true;
      const size_t close = c == '[' && closes ? s.find(']', i + 1) : std::string_view::npos;
      if (c == '[' && close == std::string_view::npos) closes = false;
      if (close == std::string_view::npos) {
        out += c;
        continue;
      }
      const std::string_view name = s.substr(i + 1, close - i - 1);
      if (name.size() == 1 && std::string_view("[`\"'").find(name[0]) != std::string_view::npos) {
        out += name;
      } else if (name.size() == 1 && name[0] == comment_) {
        out += name;
      } else {
        std::string holder;
        const std::string_view value = Value(name, holder);
        if (out.size() + value.size() > limit) {
          command = true;
          return {};
        }
        out += value;
      }
      i = close;
    }
    if (out.size() > s.size()) growth_left_ -= out.size() - s.size();
    return out;
  }

  // The value of a variable; `holder` keeps one taken from the environment.
  std::string_view Value(std::string_view name, std::string& holder) const {
    const auto it = vars_.find(LowerStr(name));
    if (it != vars_.end()) return it->second;
    holder = platform::GetEnv(name).value_or(std::string());
    return holder;
  }

  void Set(std::string_view rest) {
    const size_t eq = rest.find('=');
    if (eq == std::string_view::npos) return;
    const std::string name = LowerStr(Trim(rest.substr(0, eq)));
    if (name.empty()) return;
    std::string_view value = rest.substr(eq + 1);
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    if (!value.empty() && value.front() == '"') {
      value.remove_prefix(1);
      size_t end = 0;
      while (end < value.size() && !(value[end] == '"' && (end == 0 || value[end - 1] != '\\')))
        ++end;
      value = value.substr(0, end);
    }
    SetVar(name, value);
  }

  // An empty value deletes the variable; a value that would take the variables
  // beyond their room is not kept.
  void SetVar(const std::string& name, std::string_view value) {
    const auto it = vars_.find(name);
    const size_t old = it == vars_.end() ? 0 : name.size() + it->second.size();
    if (value.empty()) {
      if (it != vars_.end()) vars_.erase(it);
      var_bytes_ -= old;
      return;
    }
    const size_t now = var_bytes_ - old + name.size() + value.size();
    if (now > kMaxVariableBytes) return;
    vars_[name] = std::string(value);
    var_bytes_ = now;
  }

  // ---- include ----

  // Opened as given (relative to the current directory), else relative to the
  // including file's directory. A file already read, one nested too deep, or one
  // beyond the number of files read in all is not read: include loops end there.
  void Include(const std::string& name, const std::string& dir, int depth) {
    if (name.empty() || depth + 1 > kMaxIncludeDepth || read_.size() >= kMaxFilesRead) return;
    std::vector<std::string> candidates = {name};
    if (!IsAbsolute(name) && !dir.empty()) candidates.push_back(dir + name);
    for (const std::string& candidate : candidates) {
      TextFileReader file(kWholeLine);
      if (!file.Open(candidate)) continue;
      if (!read_.insert(platform::FullPath(candidate)).second) return;
      ReadLines(file, DirOf(candidate), depth + 1);
      return;
    }
  }

  // ---- Conditionals ----

  // A level opened inside an inactive branch never becomes active, and only the
  // innermost level changes: the innermost level alone decides.
  bool Active() const { return levels_.empty() || levels_.back().Active; }

  void PushIf(std::optional<bool> result) {
    if (!Active()) {
      levels_.push_back({false, true});
    } else {
      levels_.push_back({result.value_or(false), result.value_or(true)});
    }
  }

  void ElseIf(std::string_view expr) {
    if (levels_.empty()) return;
    Level& top = levels_.back();
    if (top.Done) {
      top.Active = false;
      return;
    }
    const std::optional<bool> result = Condition(expr);
    top = {result.value_or(false), result.value_or(true)};
  }

  void Else() {
    if (levels_.empty()) return;
    Level& top = levels_.back();
    top.Active = !top.Done;
    top.Done = true;
  }

  // "[not ]A==B", "A!=B", "A=~PATTERN", "A!~PATTERN", in any letter case; nothing
  // when the expression cannot be decided (no operator, a command, a wildcard
  // match of two very long operands).
  std::optional<bool> Condition(std::string_view expr) {
    bool command = false;
    const std::string text = Expand(expr, command);
    if (command) return std::nullopt;
    std::string_view e = Trim(text);
    bool negate = false;
    if (StartsNoCase(e, "not ")) {
      negate = true;
      e = Trim(e.substr(4));
    }
    bool quoted = false;
    for (size_t i = 0; i + 1 < e.size(); ++i) {
      if (e[i] == '"') quoted = !quoted;
      if (quoted) continue;
      const std::string_view op = e.substr(i, 2);
      if (op != "==" && op != "!=" && op != "=~" && op != "!~") continue;
      const std::string_view left = Trim(e.substr(0, i));
      const std::string_view right = Trim(e.substr(i + 2));
      if (op[1] == '~' && right.size() > 0 && left.size() > kMaxWildcardWork / right.size())
        return std::nullopt;
      bool result = op[1] == '~' ? WildMatch(right, left) : UpperStr(left) == UpperStr(right);
      if (op[0] == '!') result = !result;
      return result != negate;
    }
    return std::nullopt;
  }

  std::optional<bool> Defined(std::string_view name, bool wanted) {
    bool command = false;
    const std::string n(Trim(Expand(name, command)));
    if (command) return std::nullopt;
    const bool defined = vars_.count(LowerStr(n)) > 0 || platform::GetEnv(n).has_value();
    return defined == wanted;
  }

  // ---- Areas ----

  void Defaults(const std::vector<std::string>& words) {
    BaseChoice base{'F', false};
    if (words.size() > 1 && !StartsNoCase(words[1], "off") && !ApplyOptions(words, 1, base, true))
      return;
    defaults_ = base;
  }

  // `useDefaults`: echo, bad and dupe areas start from EchoAreaDefaults. `slot`:
  // the single bad or dupe area that this line replaces.
  void Area(const std::vector<std::string>& words, bool useDefaults, std::optional<Mapping>* slot) {
    if (words.size() < 2) return;
    Mapping m;
    m.Tag = words[1];
    if (m.Tag.size() >= 2 && m.Tag.front() == '"' && m.Tag.back() == '"')
      m.Tag = m.Tag.substr(1, m.Tag.size() - 2);
    if (m.Tag.empty()) return;
    m.Base = useDefaults ? defaults_ : BaseChoice{};
    size_t next = 2;
    if (words.size() > 2 && LowerStr(words[2]) == "passthrough") {
      m.Base.Passthrough = true;
      next = 3;
    } else if (words.size() > 2 && words[2].find_first_of("/\\") != std::string::npos) {
      m.Path = words[2];
      next = 3;
    } else if (!m.Base.Passthrough) {
      return;  // no path
    }
    if (!ApplyOptions(words, next, m.Base, false)) return;
    m.Seq = seq_++;
    if (slot != nullptr) {
      *slot = std::move(m);
    } else {
      areas_.push_back(std::move(m));
    }
  }

  std::unordered_map<std::string, std::string> vars_;  // lower-case names
  size_t var_bytes_ = 0;                               // names and values in vars_
  size_t growth_left_ = kMaxTotalGrowth;               // what expansion may still add
  std::unordered_set<std::string> read_;               // full paths of files read
  std::vector<Level> levels_;
  char comment_ = '#';
  BaseChoice defaults_;  // Squish until an EchoAreaDefaults line
  std::vector<Mapping> areas_;
  std::optional<Mapping> bad_, dupe_;
  size_t seq_ = 0;
};

}  // namespace

void ReadFidoConfig(AreaList& List, const std::string& FileName) {
  ConWrite("Loading echo definitions from fidoconfig... ");
  FidoConfigParser parser(FileName);
  if (!parser.ReadMain(FileName)) {
    ConWrite("fault. Error opening config.\r\n");
    return;
  }
  std::unordered_set<std::string> seen;
  for (const Mapping& m : parser.Mappings()) {
    const std::string tag = UpperStr(m.Tag);
    if (!seen.insert(tag).second || m.Base.Passthrough) continue;
    AreaDef* area = List.FindByTag(tag);
    if (area != nullptr) area->BasePath = CutText(m.Base.Letter + m.Path);
  }
  ConWrite("done.\r\n");
}
