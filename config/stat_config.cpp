#include "config/stat_config.h"

#include <utility>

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

void ApplyBlock(AreaDef& Area, Block Kind, const std::string& Arg1, const std::string& Arg2) {
  switch (Kind) {
    case Block::Path: {
      const std::string kind = LowerStr(Arg1);
      for (const auto& base : kBaseKinds)
        if (kind == base.Kind) Area.BasePath = base.Letter + Arg2;
      break;  // any other kind changes nothing
    }
    case Block::UseDataFile: Area.UseDataFile = true; break;
    case Block::Out: Area.OutFile = Arg1; break;
    case Block::DaysToStat: Area.DaysToStat = StrToInt32(Arg1); break;
    case Block::ByFrom: Area.ByFrom = StrToInt32(Arg1); break;
    case Block::ByTo: Area.ByTo = StrToInt32(Arg1); break;
    case Block::BySubjects: Area.BySubjects = StrToInt32(Arg1); break;
    case Block::BySize: Area.BySize = StrToInt32(Arg1); break;
    case Block::ByDays: Area.ByDays = true; break;
    case Block::ByTime: Area.ByTime = true; break;
  }
}

}  // namespace

StatConfig::StatConfig(std::string_view ConfigName)
    : FileName(ConfigName.empty() ? std::string("Norvel.Cfg") : std::string(ConfigName)) {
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
    ++LineNo;
    if (line.empty() || line[0] == '%' || line[0] == '/' || line[0] == ';') continue;
    ParseLine(line);
  }
  ConWrite(kDone);
  return true;
}

void StatConfig::ParseLine(const std::string& Line) {
  // The keyword ends at a space or a tab; the arguments are the following words
  // with only the space as a separator, so a tab does not separate arguments.
  const std::string keyword = LowerStr(ExtractWord(1, Line, " \t"));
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
    for (const auto& block : kBlockKeywords) {
      if (keyword != block.Word) continue;
      if (CurrentArea == nullptr)
        Report(kWrongArea, block.WrongAreaEnd);
      else
        ApplyBlock(*CurrentArea, block.Kind, arg1, arg2);
      return;
    }
    Report("Unknown keyword \"" + ExtractWord(1, Line, " ") + "\" at line: " +
               IntToStr(static_cast<int32_t>(LineNo)) + ".",
           kCrLf);
  }
}

void StatConfig::Define(const std::string& Tag) {
  // A pending area whose block had no end is dropped unreported.
  Pending.reset();
  CurrentArea = nullptr;
  if (Tag.empty()) {
    Report(kWrongArea, kCrLf);
    return;
  }
  Pending = std::make_unique<AreaDef>(UpperStr(Tag));
  CurrentArea = Pending.get();
}

void StatConfig::EndArea() {
  if (CurrentArea == nullptr) {
    Report("Area not defined.", kCrLf);
    return;
  }
  // A repeated end for an area already in the list is ignored.
  if (Pending) AreaList.Append(std::move(Pending));
}
