// Squish / ParToss configuration: area lines are
// "<keyword> <tag> <path> <options and links...>", words separated by spaces and
// tabs. Options are recognised by their first two characters: "-$" Squish base
// (else *.MSG directory), "-0" passthrough (line skipped). Other lines are ignored.
#include <string>

#include "config/tosser_readers.h"
#include "support/console.h"
#include "support/helpers.h"
#include "support/text.h"
#include "support/text_file.h"

namespace {

constexpr const char* kBlanks = " \t";

bool IsAreaKeyword(const std::string& word) {
  return word == "echoarea" || word == "badarea" || word == "netarea" || word == "dupearea" ||
         word == "localarea";
}

}  // namespace

void ReadSquishCfg(AreaList& List, const std::string& FileName) {
  ConWrite("Loading echo definitions from ParToss config... ");
  TextFileReader file;
  if (!file.Open(FileName)) {
    ConWrite("fault. Error opening config.\r\n");
    return;
  }
  std::string line;
  while (file.ReadLine(line)) {
    if (line.empty() || line[0] == '%' || line[0] == '/' || line[0] == ';') continue;
    if (!IsAreaKeyword(LowerStr(ExtractWord(1, line, kBlanks)))) continue;
    const std::string tag = ExtractWord(2, line, kBlanks);
    if (tag.empty()) continue;
    AreaDef* area = List.FindByTag(tag);  // as written, no case conversion
    if (area == nullptr) continue;
    bool passthrough = false;
    char letter = 'F';
    for (int n = 4;; ++n) {
      const std::string option = ExtractWord(n, line, kBlanks);
      if (option.empty()) break;
      if (option.starts_with("-0")) passthrough = true;
      if (option.starts_with("-$")) letter = 'S';
    }
    if (passthrough) continue;
    area->BasePath = letter + ExtractWord(3, line, kBlanks);
  }
  file.Close();
  ConWrite("done.\r\n");
}
