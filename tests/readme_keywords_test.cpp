// The README's keyword tables (whence the keyword list of the Norvel.Cfg(5) man
// page, made by man/build-page) name exactly the keywords the parser knows: a
// keyword added to the parser without a row, or a row left for a keyword that is
// gone, fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "config/stat_config.h"

namespace {

// The `words` of the first cell of every row of the tables headed "| keyword |".
std::set<std::string> DocumentedKeywords(std::istream& In) {
  std::set<std::string> words;
  bool inTable = false;
  for (std::string line; std::getline(In, line);) {
    if (line.rfind("|", 0) != 0) {
      inTable = false;
      continue;
    }
    const size_t end = line.find('|', 1);
    const std::string cell = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    if (cell.find("keyword") != std::string::npos && cell.find('`') == std::string::npos) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
      const size_t close = cell.find('`', at + 1);
      if (close == std::string::npos) break;
      words.insert(cell.substr(at + 1, close - at - 1));
      at = close + 1;
    }
  }
  return words;
}

TEST(ReadmeKeywords, TablesNameEveryKeywordOfTheParserAndNoOther) {
  std::ifstream readme(std::string(NORVEL_SOURCE_DIR) + "/README.md", std::ios::binary);
  ASSERT_TRUE(readme.is_open());
  const std::set<std::string> documented = DocumentedKeywords(readme);
  std::set<std::string> known;
  for (std::string_view k : ConfigKeywords()) known.insert(std::string(k));
  for (const std::string& k : known) EXPECT_TRUE(documented.count(k)) << "not in the README: " << k;
  for (const std::string& k : documented) EXPECT_TRUE(known.count(k)) << "not a keyword: " << k;
}

}  // namespace
