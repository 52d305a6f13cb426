// The program's own configuration file (Norvel.Cfg): where the area file of the
// tosser is, the data file, and one define ... end block per reported area.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/area_def.h"
#include "support/text_file.h"

class StatConfig {
 public:
  // Init: prints the opening line and opens the file; an empty name means
  // "Norvel.Cfg" in the current directory. A file that cannot be opened is
  // reported here and leaves Parse returning false.
  explicit StatConfig(std::string_view ConfigName);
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

 private:
  void ParseLine(const std::string& Line);
  void Define(const std::string& Tag);
  void EndArea();

  // A defined area stays here until its end line moves it into AreaList; a
  // define without an end is dropped when the next define comes or at Done.
  std::unique_ptr<AreaDef> Pending;
  TextFileReader File;
  std::string FileName;
  bool Opened = false;
};
