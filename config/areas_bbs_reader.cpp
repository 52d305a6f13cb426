// AreasBBS area list: one line per area, "<marker><path> <tag> <links...>", words
// separated by spaces only (a tab belongs to its word). The first character of
// the line is the marker: "$" Squish, "!" JAM, "P" passthrough (line skipped);
// any other character is part of the path of a *.MSG directory.
#include <string>

#include "config/tosser_readers.h"
#include "support/console.h"
#include "support/helpers.h"
#include "support/text_file.h"

namespace {

bool IsCommentOrEmpty(const std::string& line) {
  return line.empty() || line[0] == '%' || line[0] == '/' || line[0] == ';';
}

}  // namespace

void ReadAreasBbs(AreaList& List, const std::string& FileName) {
  ConWrite("Loading echo definitions from AreasBBS config... ");
  TextFileReader file;
  if (!file.Open(FileName)) {
    ConWrite("fault. Error opening config.\r\n");
    return;
  }
  std::string line;
  while (file.ReadLine(line)) {
    if (IsCommentOrEmpty(line)) continue;
    const std::string tag = ExtractWord(2, line, " ");
    if (tag.empty()) continue;
    AreaDef* area = List.FindByTag(tag);  // as written: only upper-case tags match
    if (area == nullptr) continue;
    const char marker = line[0];
    if (marker == 'P') continue;  // passthrough: the area keeps what it had
    const std::string word1 = ExtractWord(1, line, " ");
    if (marker == '$') {
      area->BasePath = "S" + word1.substr(1);
    } else if (marker == '!') {
      area->BasePath = "J" + word1.substr(1);
    } else {
      // No marker: word 1 is the whole path (a leading blank is no marker either).
      area->BasePath = "F" + word1;
    }
  }
  file.Close();
  ConWrite("done.\r\n");
}
