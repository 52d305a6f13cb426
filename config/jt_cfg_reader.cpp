// JT configuration: an area is named by an "area" line and its base given by a
// later "base" line:
//   area "<tag>" ...
//   base "<field>" <kind> "<path>"
// Blank words are separated by spaces and tabs; quoted pieces are what lies
// between double quotes (the line is cut at every double quote, empty pieces are
// not counted). Tags match in any case (they are compared in upper case).
#include <string>

#include "config/tosser_readers.h"
#include "support/console.h"
#include "support/helpers.h"
#include "support/text.h"
#include "support/text_file.h"

namespace {

constexpr const char* kBlanks = " \t";
constexpr const char* kQuote = "\"";

}  // namespace

void ReadJtCfg(AreaList& List, const std::string& FileName) {
  ConWrite("Loading echo definitions from JT config... ");
  TextFileReader file;
  if (!file.Open(FileName)) {
    ConWrite("fault. Error opening config.\r\n");
    return;
  }
  AreaDef* current = nullptr;
  std::string line;
  while (file.ReadLine(line)) {
    if (line.empty() || line[0] == '%' || line[0] == '/' || line[0] == ';') continue;
    const std::string keyword = LowerStr(ExtractWord(1, line, kBlanks));
    if (keyword == "area") {
      const std::string tag = UpperStr(ExtractWord(2, line, kQuote));
      current = tag.empty() ? nullptr : List.FindByTag(tag);
    } else if (keyword == "base" && current != nullptr) {
      const std::string kind = LowerStr(ExtractWord(3, line, kBlanks));
      if (kind == "passthrough") continue;
      const char letter = kind == "squish" ? 'S' : kind == "jam" ? 'J' : 'F';
      current->BasePath = letter + ExtractWord(4, line, kQuote);
    }
  }
  file.Close();
  ConWrite("done.\r\n");
}
