// The program's own configuration file (Norvel.Cfg): where the area file of the
// tosser is, the data file, and one define ... end block per reported area.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/area_def.h"
#include "support/addr.h"
#include "support/text_file.h"

// Every keyword of Norvel.Cfg the parser knows, in lower case.
std::vector<std::string_view> ConfigKeywords();

// Built-in values that differ between the programs (given by the caller, so that
// each program, and each test, chooses its own).
struct ConfigDefaults {
  int32_t WaitLock = 0;  // seconds; the native program waits 30
};

class StatConfig {
 public:
  // Init: prints the opening line and opens the file; an empty name means
  // "Norvel.Cfg" in the current directory. A file that cannot be opened is
  // reported here and leaves Parse returning false.
  explicit StatConfig(std::string_view ConfigName, const ConfigDefaults& Builtin = {});
  virtual ~StatConfig();  // Done
  StatConfig(const StatConfig&) = delete;
  StatConfig& operator=(const StatConfig&) = delete;

  // Reads the whole file, reporting each bad line, and prints the closing line.
  // Returns whether the file was open (false: nothing read, nothing printed).
  bool Parse();

  ::AreaList AreaList;       // areas in the order of their end lines
  std::string AreaFileType;  // second word of the areafile line, as written
  std::string AreaFilePath;  // third word of the areafile line, as written
  bool AreaFileGiven = false;  // the file has an areafile line
  std::string DataFileName;  // empty = no data file
  uint32_t LineNo = 0;       // lines read so far (blank and comment lines count)
  // The area of the latest define, appended or not; lines after its end still
  // change it. Null before the first define and after a define without a tag.
  AreaDef* CurrentArea = nullptr;

  // ---- Global settings of the newer keywords (each line may stand anywhere).
  bool HasAddress = false;  // an address line with a good address was read
  FidoAddr Address;         // "address zone:net/node[.point]"
  std::string PostDir;      // "postdir": where packets go; empty = none
  std::string Origin = "Norvel echo statistics";
  int32_t PostSize = 12288;  // largest body of one posted message, 2048..65535
  std::string SummaryFile;   // "summary"; empty = no summary
  std::string SummaryHtml;   // "summaryhtml"
  std::string SummaryJson;   // "summaryjson"
  std::string PostSummary;   // "postsummary TAG", upper case; empty = not posted
  // postfrom, postto, postsubject before the first define.
  PostHeader SummaryPost{"Norvel", "All", "Statistics summary"};

  // The defaults that lines before the first define gave to every area (the
  // fields marked (*) in AreaDef; the others keep AreaDef's own defaults).
  const AreaDef& AreaDefaults() const { return Defaults; }

 private:
  void ParseLine(const std::string& Line);
  void Define(const std::string& Tag);
  void EndArea();
  // The newer keywords; false when Keyword is none of them.
  bool ParseNewKeyword(const std::string& Keyword, const std::string& Line);
  void BadValue(const std::string& Line) const;

  AreaDef Defaults{""};
  bool SeenDefine = false;   // a define line was read (the defaults are fixed)
  bool OwnExcludes = false;  // the current area has its own exclude lines
  bool OwnChrsMap = false;   // ... its own chrsmap lines

  // A defined area stays here until its end line moves it into AreaList; a
  // define without an end is dropped when the next define comes or at Done.
  std::unique_ptr<AreaDef> Pending;
  TextFileReader File;
  std::string FileName;
  bool Opened = false;
};
