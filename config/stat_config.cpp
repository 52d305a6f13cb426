/*
 * Reads a statistics configuration line by line into a list of area definitions plus some global
 * settings, and reports problems on the console as it goes. The constructor opens the file; Parse
 * then passes the lines that are neither empty nor comments to ParseLine, which handles four words
 * itself, then tries the older keyword table and lastly the newer one. A define line starts a
 * pending area that later lines fill through CurrentArea, and an end line hands it to the list.
 * What a newer keyword changes depends on its scope and on whether a define has been seen.
 * OwnPostsOut is settled after the last line, because it depends on all areas.
 */
#include "config/stat_config.h"

#include <utility>

#include "support/charset.h"
#include "support/console.h"
#include "support/helpers.h"
#include "support/text.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLfCr = "\n\r";

// Console texts, code page 866: C3h "├", C0h "└", C4h "─".
constexpr std::string_view kBranch = "\xC3\xC4 ";
constexpr std::string_view kDone = "\xC0\xC4 done.\r\n";
constexpr std::string_view kWrongArea = "Wrong area definition.";

enum class Block {
  Path,
  UseDataFile,
  Out,
  DaysToStat,
  ByFrom,
  ByTo,
  BySubjects,
  BySize,
  ByDays,
  ByTime,
};

// Keywords that change the current area, with the line end of the message that a
// use before any define gets.
struct BlockKeyword {
  std::string_view Word;
  Block Kind;
  std::string_view WrongAreaEnd;
};

// The words must be in lower case, since ParseLine lowers the keyword before it compares. A match
// here ends the search, so these words take precedence over kNewKeywords.
constexpr BlockKeyword kBlockKeywords[] = {
    {"path", Block::Path, kLfCr},
    {"usedatafile", Block::UseDataFile, kCrLf},
    {"out", Block::Out, kLfCr},
    {"daystostat", Block::DaysToStat, kLfCr},
    {"byfrom", Block::ByFrom, kLfCr},
    {"byto", Block::ByTo, kLfCr},
    {"bysubjects", Block::BySubjects, kLfCr},
    {"bysize", Block::BySize, kCrLf},
    {"bydays", Block::ByDays, kCrLf},
    {"bytime", Block::ByTime, kCrLf},
};

// Message base kinds of a path line and the type letter each gets.
struct BaseKindLetter {
  std::string_view Kind;
  char Letter;
};

constexpr BaseKindLetter kBaseKinds[] = {{"squish", 'S'}, {"jam", 'J'}, {"msg", 'M'}};

void Report(std::string_view text, std::string_view lineEnd) {
  std::string line(kBranch);
  line += text;
  line += lineEnd;
  ConWrite(line);
}

// Arguments arrive as split by ParseLine, on spaces alone. A missing one is an empty string, and
// nothing here reports a bad value, unlike the newer keywords.
void ApplyBlock(AreaDef& Area, Block Kind, const std::string& Arg1, const std::string& Arg2) {
  switch (Kind) {
    case Block::Path: {
      const std::string kind = LowerStr(Arg1);
      // The type letter is put in front of the path: "path jam C:\echo" gives the BasePath
      // "JC:\echo".
      for (const auto& base : kBaseKinds)
        if (kind == base.Kind) Area.BasePath = base.Letter + Arg2;
      break;  // any other kind changes nothing
    }
    case Block::UseDataFile: Area.UseDataFile = true; break;
    case Block::Out: Area.OutFile = Arg1; break;
    case Block::DaysToStat:
      Area.DaysToStat = StrToInt32(Arg1);
      Area.Period = PeriodForm{PeriodKind::Days, Area.DaysToStat};  // the later of period and daystostat wins
      break;
    case Block::ByFrom: Area.ByFrom = StrToInt32(Arg1); break;
    case Block::ByTo: Area.ByTo = StrToInt32(Arg1); break;
    case Block::BySubjects: Area.BySubjects = StrToInt32(Arg1); break;
    case Block::BySize: Area.BySize = StrToInt32(Arg1); break;
    case Block::ByDays: Area.ByDays = true; break;
    case Block::ByTime: Area.ByTime = true; break;
  }
}

// ---- The newer keywords ----

enum class NewKey {
  // global, wherever they stand
  Address,
  PostDir,
  Origin,
  PostSize,
  Summary,
  PostSummary,
  SummaryHtml,
  SummaryJson,
  // the area's; before the first define the summary post's
  PostFrom,
  PostTo,
  PostSubject,
  // the area's; before the first define the default of every area
  Period,
  ByDate,
  Exclude,
  CountOwn,
  Decode,
  Charset,
  ChrsMap,
  IgnoreCase,
  ReportCharset,
  WaitLock,
  // the area's only
  Post,
  ByQuoters,
  ByPrograms,
  BySystems,
  ByPairs,
  ByTotal,
  ByWeekday,
  Html,
  Json,
};

// Decides which object ParseNewKeyword changes: Global uses no area, PostHeader falls back to the
// summary's post, Defaultable falls back to Defaults, and Block needs a current area.
enum class Scope { Global, PostHeader, Defaultable, Block };

struct NewKeyword {
  std::string_view Word;
  NewKey Key;
  Scope Where;
};

// Where must agree with the switch in ParseNewKeyword: a key whose case dereferences area cannot
// be Global, because area stays null for that scope. Words are in lower case and unique.
constexpr NewKeyword kNewKeywords[] = {
    {"address", NewKey::Address, Scope::Global},
    {"postdir", NewKey::PostDir, Scope::Global},
    {"origin", NewKey::Origin, Scope::Global},
    {"postsize", NewKey::PostSize, Scope::Global},
    {"summary", NewKey::Summary, Scope::Global},
    {"postsummary", NewKey::PostSummary, Scope::Global},
    {"summaryhtml", NewKey::SummaryHtml, Scope::Global},
    {"summaryjson", NewKey::SummaryJson, Scope::Global},
    {"postfrom", NewKey::PostFrom, Scope::PostHeader},
    {"postto", NewKey::PostTo, Scope::PostHeader},
    {"postsubject", NewKey::PostSubject, Scope::PostHeader},
    {"period", NewKey::Period, Scope::Defaultable},
    {"bydate", NewKey::ByDate, Scope::Defaultable},
    {"exclude", NewKey::Exclude, Scope::Defaultable},
    {"countown", NewKey::CountOwn, Scope::Defaultable},
    {"decode", NewKey::Decode, Scope::Defaultable},
    {"charset", NewKey::Charset, Scope::Defaultable},
    {"chrsmap", NewKey::ChrsMap, Scope::Defaultable},
    {"ignorecase", NewKey::IgnoreCase, Scope::Defaultable},
    {"reportcharset", NewKey::ReportCharset, Scope::Defaultable},
    {"waitlock", NewKey::WaitLock, Scope::Defaultable},
    {"post", NewKey::Post, Scope::Block},
    {"byquoters", NewKey::ByQuoters, Scope::Block},
    {"byprograms", NewKey::ByPrograms, Scope::Block},
    {"bysystems", NewKey::BySystems, Scope::Block},
    {"bypairs", NewKey::ByPairs, Scope::Block},
    {"bytotal", NewKey::ByTotal, Scope::Block},
    {"byweekday", NewKey::ByWeekday, Scope::Block},
    {"html", NewKey::Html, Scope::Block},
    {"json", NewKey::Json, Scope::Block},
};

constexpr size_t kPostNameLen = 35;
constexpr size_t kPostSubjectLen = 71;
constexpr int32_t kPostSizeMin = 2048;
constexpr int32_t kPostSizeMax = 65535;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text after the keyword and its blanks, trailing blanks dropped.
std::string_view RestAfterWord(std::string_view Line) {
  // Three passes skip leading blanks, the keyword and the blanks after it. Blanks inside the value
  // survive, so "origin  My  node " yields "My  node"; a line with a keyword alone yields an empty
  // view. The result points into Line and lives no longer than its text.
  size_t i = 0;
  while (i < Line.size() && IsBlank(Line[i])) ++i;
  while (i < Line.size() && !IsBlank(Line[i])) ++i;
  while (i < Line.size() && IsBlank(Line[i])) ++i;
  Line.remove_prefix(i);
  while (!Line.empty() && IsBlank(Line.back())) Line.remove_suffix(1);
  return Line;
}

// Splits at tabs as well as spaces, so the newer keywords accept tab-separated arguments where the
// older ones do not.
std::string Word(int N, std::string_view Value) { return ExtractWord(N, Value, " \t"); }

// "yes" or "no" in any letter case.
bool ParseYesNo(std::string_view Value, bool& Out) {
  // Looks at the first word alone; for anything but yes or no, Out keeps its previous value.
  const std::string w = LowerStr(Word(1, Value));
  if (w == "yes") Out = true;
  else if (w == "no") Out = false;
  else return false;
  return true;
}

// Digits only, at most MaxValue.
bool ParseDigits(std::string_view S, int32_t MaxValue, int32_t& Out) {
  // Nine digits give at most 999999999, which fits int32_t, so the loop cannot overflow and the
  // MaxValue check can wait until after it. Signs and blanks are refused by the digit test, and
  // Out is written only on success.
  if (S.empty() || S.size() > 9) return false;
  int32_t v = 0;
  for (const char c : S) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > MaxValue) return false;
  Out = v;
  return true;
}

// zone:net/node or zone:net/node.point, decimal, each within 0..32767, zone >= 1.
bool ParseAddress(std::string_view S, FidoAddr& A) {
  const size_t colon = S.find(':');
  const size_t slash = S.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return false;
  // The dot is searched from the slash onwards, so one in the net part stays there and fails the
  // digit test. For "2:5020/1042.1" the colon is at 1, the slash at 6 and the dot at 11, which
  // makes the node the 4 characters from position 7, "1042".
  const size_t dot = S.find('.', slash);
  const std::string_view node =
      S.substr(slash + 1, dot == std::string_view::npos ? std::string_view::npos : dot - slash - 1);
  int32_t zone = 0, net = 0, nodeNo = 0, point = 0;
  // A dot with nothing after it is an error, as ParseDigits refuses an empty string; without a dot
  // the point stays 0. The limit 32767 is what lets the casts to int16_t below keep the value.
  if (!ParseDigits(S.substr(0, colon), 32767, zone) ||
      !ParseDigits(S.substr(colon + 1, slash - colon - 1), 32767, net) ||
      !ParseDigits(node, 32767, nodeNo) ||
      (dot != std::string_view::npos && !ParseDigits(S.substr(dot + 1), 32767, point)) || zone < 1)
    return false;
  A.Zone = static_cast<int16_t>(zone);
  A.Net = static_cast<int16_t>(net);
  A.Node = static_cast<int16_t>(nodeNo);
  A.Point = static_cast<int16_t>(point);
  return true;
}

// A period form applied to Area; false (Area unchanged) for a bad form.
bool ApplyPeriod(std::string_view Value, AreaDef& Area) {
  PeriodForm period;
  // Parsed into a local first, so a bad form cannot leave Area half changed.
  if (!ParsePeriod(Value, period)) return false;
  Area.Period = period;
  // Keeps DaysToStat in step with a period given in days, the counterpart of what a daystostat
  // line does to Period.
  if (period.Kind == PeriodKind::Days) Area.DaysToStat = period.N;
  return true;
}

// The fields of Area that lines before the first define give a default.
void CopyDefaults(const AreaDef& From, AreaDef& To) {
  To.DaysToStat = From.DaysToStat;
  To.Period = From.Period;
  To.ByArrived = From.ByArrived;
  To.Excludes = From.Excludes;
  To.CountOwn = From.CountOwn;
  // Carried over so that a counting rule given before the first define also weighs in when Parse
  // computes OwnPostsOut for the area.
  To.CountRules = From.CountRules;
  To.Decode = From.Decode;
  To.Charset = From.Charset;
  To.ChrsMap = From.ChrsMap;
  To.IgnoreCase = From.IgnoreCase;
  To.ReportCharset = From.ReportCharset;
  To.WaitLock = From.WaitLock;
}

}  // namespace

// An empty name selects the built-in file name. A failed open is reported here, together with the
// closing "done" line, so Parse can return false without printing anything.
StatConfig::StatConfig(std::string_view ConfigName, const ConfigDefaults& Builtin)
    : FileName(ConfigName.empty() ? std::string("Norvel.Cfg") : std::string(ConfigName)) {
  Defaults.WaitLock = Builtin.WaitLock;
  ConWrite("Loading configuration from \"" + FileName + "\"... \r\n");
  Opened = File.Open(FileName);
  if (!Opened) {
    Report("Unable to open configuration file.", kCrLf);
    ConWrite(kDone);
  }
}

StatConfig::~StatConfig() { File.Close(); }

bool StatConfig::Parse() {
  if (!Opened) return false;
  std::string line;
  while (File.ReadLine(line)) {
    // Counted before the skip below, so line numbers in messages include empty and comment lines.
    ++LineNo;
    if (line.empty() || line[0] == '%' || line[0] == '/' || line[0] == ';') continue;
    ParseLine(line);
  }
  // True when the summary or at least one listed area is to be posted. This takes a full pass
  // before the next loop, because a post line in the last area affects the first one too.
  bool posts = !PostSummary.empty();
  for (int i = 0; i < AreaList.Count(); ++i) posts = posts || !AreaList.At(i)->PostTags.empty();
  for (int i = 0; i < AreaList.Count(); ++i) {
    AreaDef& area = *AreaList.At(i);
    // "countown yes" forces false. Otherwise it is true if the area has a counting rule, its own
    // or a default, or if anything at all is posted; with neither it stays false.
    area.OwnPostsOut = !area.CountOwn && (area.CountRules || posts);
  }
  ConWrite(kDone);
  return true;
}

void StatConfig::ParseLine(const std::string& Line) {
  // The keyword ends at a space or a tab; the arguments are the following words
  // with only the space as a separator, so a tab does not separate arguments.
  const std::string keyword = LowerStr(ExtractWord(1, Line, " \t"));
  // With a tab after the keyword, as in "byfrom<tab>10", the whole text is one space-separated
  // word, so arg1 is empty although the keyword is recognised.
  const std::string arg1 = ExtractWord(2, Line, " ");
  const std::string arg2 = ExtractWord(3, Line, " ");

  if (keyword == "areafile") {
    AreaFileType = arg1;
    AreaFilePath = arg2;
    AreaFileGiven = true;
  } else if (keyword == "datafile") {
    DataFileName = arg1;
  } else if (keyword == "define") {
    Define(arg1);
  } else if (keyword == "end") {
    EndArea();
  } else {
    // Without a current area the line is reported and dropped, but it still counts as handled and
    // does not go on to the newer keywords.
    for (const auto& block : kBlockKeywords) {
      if (keyword != block.Word) continue;
      if (CurrentArea == nullptr)
        Report(kWrongArea, block.WrongAreaEnd);
      else
        ApplyBlock(*CurrentArea, block.Kind, arg1, arg2);
      return;
    }
    if (ParseNewKeyword(keyword, Line)) return;
    Report("Unknown keyword \"" + ExtractWord(1, Line, " ") + "\" at line: " +
               IntToStr(static_cast<int32_t>(LineNo)) + ".",
           kCrLf);
  }
}

// Starts a new area and forgets the previous one, whether or not that reached the list. An empty
// tag leaves CurrentArea null, so the area lines that follow are reported until a define with a
// tag comes.
void StatConfig::Define(const std::string& Tag) {
  // A pending area whose block had no end is dropped unreported.
  Pending.reset();
  CurrentArea = nullptr;
  // Set even for an empty tag: from here on Defaults and SummaryPost can no longer be changed, so
  // all areas start from the same defaults.
  SeenDefine = true;
  OwnExcludes = false;
  OwnChrsMap = false;
  if (Tag.empty()) {
    Report(kWrongArea, kCrLf);
    return;
  }
  // Pending owns the area until its end line, while CurrentArea merely points at it. The tag is
  // stored in upper case.
  Pending = std::make_unique<AreaDef>(UpperStr(Tag));
  CurrentArea = Pending.get();
  CopyDefaults(Defaults, *CurrentArea);
  // "Statistics of " takes 14 characters, which leaves at most 57 of the 71 for the tag. A
  // postsubject line in the area replaces this text.
  CurrentArea->Post.Subject = CutText("Statistics of " + CurrentArea->Tag).substr(0, kPostSubjectLen);
}

void StatConfig::BadValue(const std::string& Line) const {
  Report("Bad value for keyword \"" + ExtractWord(1, Line, " \t") + "\" at line: " +
             IntToStr(static_cast<int32_t>(LineNo)) + ".",
         kCrLf);
}

// Returns false only for an unknown word, which ParseLine then reports. A bad value or a missing
// area is reported here and still returns true, so a line gets a single message.
bool StatConfig::ParseNewKeyword(const std::string& Keyword, const std::string& Line) {
  const NewKeyword* entry = nullptr;
  for (const auto& k : kNewKeywords)
    if (Keyword == k.Word) entry = &k;
  if (entry == nullptr) return false;

  // The area a line changes: before the first define the defaults (or, for the
  // post header, the summary's post), afterwards the current area.
  AreaDef* area = nullptr;
  // Before the first define, Defaultable picks Defaults, PostHeader leaves area null, and Block
  // ends in the error because CurrentArea is still null. Afterwards all three use CurrentArea,
  // which is null after a define without a tag.
  if (entry->Where != Scope::Global) {
    if (!SeenDefine && entry->Where == Scope::Defaultable) {
      area = &Defaults;
    } else if (!(!SeenDefine && entry->Where == Scope::PostHeader)) {
      area = CurrentArea;
      if (area == nullptr) {
        Report(kWrongArea, kCrLf);
        return true;
      }
    }
  }
  // A null area gets this far for a PostHeader line before the first define, which then edits the
  // summary's post, or for a Global key, whose case does not use header.
  PostHeader& header = area != nullptr ? area->Post : SummaryPost;

  const std::string_view value = RestAfterWord(Line);
  const std::string arg1 = Word(1, value);
  // Cases clear good to reject a line and store nothing in that event, so the earlier setting
  // stays in force.
  bool good = true;
  int32_t n = 0;
  switch (entry->Key) {
    case NewKey::Address: {
      FidoAddr a;
      // A second word after the address makes the whole line bad.
      good = ParseAddress(arg1, a) && Word(2, value).empty();
      if (good) {
        Address = a;
        HasAddress = true;
      }
      break;
    }
    case NewKey::PostDir:
      good = !arg1.empty();
      if (good) PostDir = arg1;
      break;
    case NewKey::Origin:
      good = !value.empty();
      if (good) Origin = std::string(value);
      break;
    case NewKey::PostSize:
      // A size outside 2048..65535 is rejected rather than clamped to the nearest limit.
      good = TryStrToInt32(arg1, n) && n >= kPostSizeMin && n <= kPostSizeMax;
      if (good) PostSize = n;
      break;
    case NewKey::Summary:
      good = !arg1.empty();
      if (good) SummaryFile = arg1;
      break;
    case NewKey::PostSummary:
      good = !arg1.empty();
      if (good) PostSummary = UpperStr(arg1);
      break;
    case NewKey::SummaryHtml:
      good = !arg1.empty();
      if (good) SummaryHtml = arg1;
      break;
    case NewKey::SummaryJson:
      good = !arg1.empty();
      if (good) SummaryJson = arg1;
      break;
    case NewKey::PostFrom:
      good = !value.empty();
      // Takes the rest of the line, so names may contain spaces. A text that is too long is cut,
      // not reported.
      if (good) header.From = std::string(value.substr(0, kPostNameLen));
      break;
    case NewKey::PostTo:
      good = !value.empty();
      if (good) header.To = std::string(value.substr(0, kPostNameLen));
      break;
    case NewKey::PostSubject:
      good = !value.empty();
      if (good) header.Subject = std::string(value.substr(0, kPostSubjectLen));
      break;
    case NewKey::Period: good = ApplyPeriod(value, *area); break;
    case NewKey::ByDate: {
      const std::string w = LowerStr(arg1);
      good = w == "written" || w == "arrived";
      if (good) area->ByArrived = w == "arrived";
      break;
    }
    case NewKey::Exclude: {
      ExcludeRule rule;
      good = ParseExcludeRule(value, rule);
      if (!good) break;
      // An area's own lines replace the defaults it was given.
      if (area != &Defaults && !OwnExcludes) area->Excludes.clear();
      if (area != &Defaults) OwnExcludes = true;
      area->Excludes.push_back(std::move(rule));
      break;
    }
    case NewKey::CountOwn: good = ParseYesNo(value, area->CountOwn); break;
    case NewKey::Decode: good = ParseYesNo(value, area->Decode); break;
    case NewKey::IgnoreCase: good = ParseYesNo(value, area->IgnoreCase); break;
    case NewKey::Charset:
      good = FindCharset(arg1).has_value();
      if (good) area->Charset = arg1;
      break;
    case NewKey::ChrsMap: {
      const std::string charset = Word(2, value);
      good = FindCharset(charset).has_value();
      if (!good) break;
      // Same replacement as for exclude, with its own flag: the area's first good chrsmap line
      // drops the inherited mappings and later ones add to it.
      if (area != &Defaults && !OwnChrsMap) area->ChrsMap.clear();
      if (area != &Defaults) OwnChrsMap = true;
      area->ChrsMap.push_back(ChrsMapping{arg1, charset});
      break;
    }
    case NewKey::ReportCharset: {
      const std::string w = LowerStr(arg1);
      if (w == "cp866") area->ReportCharset = ReportCharset::Cp866;
      else if (w == "utf-8" || w == "utf8") area->ReportCharset = ReportCharset::Utf8;
      else good = false;
      break;
    }
    case NewKey::WaitLock:
      // Zero is accepted; negative and non-numeric values are reported.
      good = TryStrToInt32(arg1, n) && n >= 0;
      if (good) area->WaitLock = n;
      break;
    case NewKey::Post: {
      // Without an argument the area is posted under its own tag. Both forms are in upper case, so
      // the loop below finds a repeated tag whatever its spelling, and it is kept once.
      const std::string tag = arg1.empty() ? area->Tag : UpperStr(arg1);
      bool known = false;
      for (const auto& t : area->PostTags) known = known || t == tag;
      if (!known) area->PostTags.push_back(tag);
      break;
    }
    case NewKey::ByQuoters:
      area->ByQuoters = StrToInt32(arg1);
      // The second number is optional: "byquoters 10" sets a minimum of 3, "byquoters 10 5" one of
      // 5.
      area->ByQuotersMin = Word(2, value).empty() ? 3 : StrToInt32(Word(2, value));
      break;
    case NewKey::ByPrograms: area->ByPrograms = StrToInt32(arg1); break;
    case NewKey::BySystems: area->BySystems = StrToInt32(arg1); break;
    case NewKey::ByPairs: area->ByPairs = StrToInt32(arg1); break;
    case NewKey::ByTotal: area->ByTotal = StrToInt32(arg1); break;
    case NewKey::ByWeekday: area->ByWeekday = true; break;
    case NewKey::Html:
      good = !arg1.empty();
      if (good) area->HtmlFile = arg1;
      break;
    case NewKey::Json:
      good = !arg1.empty();
      if (good) area->JsonFile = arg1;
      break;
  }
  if (!good) {
    BadValue(Line);
    return true;
  }
  // Reached for good values only, so a rejected line does not mark the area. Giving the keyword is
  // what counts, not its value: "countown no" sets CountRules as well, which makes OwnPostsOut
  // true even when nothing is posted.
  const bool countRule = entry->Key == NewKey::Period || entry->Key == NewKey::ByDate ||
                         entry->Key == NewKey::Exclude || entry->Key == NewKey::CountOwn;
  if (countRule && area != nullptr) area->CountRules = true;
  return true;
}

// CurrentArea is left set, and moving Pending passes on ownership without relocating the area.
// Lines between an end and the next define therefore still change the area just listed. An area
// without an end line does not reach the list.
void StatConfig::EndArea() {
  if (CurrentArea == nullptr) {
    Report("Area not defined.", kCrLf);
    return;
  }
  // A repeated end for an area already in the list is ignored.
  if (Pending) AreaList.Append(std::move(Pending));
}

// The four leading words repeat the comparisons in ParseLine, so a word added there must be added
// here by hand; the tables are picked up by themselves. The views refer to string literals and
// stay valid for the whole run.
std::vector<std::string_view> ConfigKeywords() {
  std::vector<std::string_view> words = {"areafile", "datafile", "define", "end"};
  for (const BlockKeyword& k : kBlockKeywords) words.push_back(k.Word);
  for (const NewKeyword& k : kNewKeywords) words.push_back(k.Word);
  return words;
}
