// The data file: per area, the highest message number the last scan saw.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DataEntry {
  std::string Tag;
  uint16_t LastMsgNum = 0;
};

using DataList = std::vector<std::unique_ptr<DataEntry>>;

DataEntry& FindOrAddEntry(DataList& List, const std::string& Tag);
// An empty file name means no data file: nothing is read or written.
void LoadDataFile(const std::string& FileName, DataList& List);
void SaveDataFile(const std::string& FileName, const DataList& List);
