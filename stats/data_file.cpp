// Placeholder until the data file lands.
#include "stats/data_file.h"

DataEntry& FindOrAddEntry(DataList& List, const std::string& Tag) {
  for (auto& e : List)
    if (e->Tag == Tag) return *e;
  List.push_back(std::make_unique<DataEntry>());
  List.back()->Tag = Tag;
  return *List.back();
}
void LoadDataFile(const std::string&, DataList&) {}
void SaveDataFile(const std::string&, const DataList&) {}
