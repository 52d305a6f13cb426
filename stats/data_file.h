// The data file: per area, the highest message number the last scan saw.
//
// Layout, little-endian, no header and no padding: a signed 32-bit count field
// holding the number of entries minus 1, then the entries one after another. An
// entry is one length byte L (0 to 255), the L bytes of the tag without a
// terminator, and the message number as an unsigned 16-bit value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct DataEntry {
  std::string Tag;
  uint16_t LastMsgNum = 0;
};

// In file order, then entries added during the run; tags are unique in it.
using DataList = std::vector<std::unique_ptr<DataEntry>>;

// The entry whose Tag equals Tag exactly (case counts); a new one with
// LastMsgNum 0 appended when there is none.
DataEntry& FindOrAddEntry(DataList& List, const std::string& Tag);

// Fills List from the file's bytes. A tag that occurs twice yields one entry with
// the later number. A damaged file (it ends early, or holds fewer entries than its
// count field says) gives the complete entries before the damage; nothing is read
// past the end.
void DecodeDataFile(const unsigned char* Data, size_t Size, DataList& List);
// The file's bytes for List; a tag longer than 255 characters keeps its first 255.
std::string EncodeDataFile(const DataList& List);

// An empty file name means no data file: nothing is read or written. A file that
// cannot be opened is treated as empty, silently.
void LoadDataFile(const std::string& FileName, DataList& List);
// Writes nothing when List is empty (true). Otherwise replaces the file as a
// whole (ReplaceFileWith); false when that failed and the old file stays.
bool SaveDataFile(const std::string& FileName, const DataList& List);
