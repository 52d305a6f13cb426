#include "stats/data_file.h"

#include <algorithm>
#include <unordered_map>

#include "support/bytes.h"
#include "support/platform/platform.h"
#include "support/whole_file.h"

DataEntry& FindOrAddEntry(DataList& List, const std::string& Tag) {
  // The list holds one entry per area and is searched once per area, so a linear
  // search from the first entry costs nothing worth indexing.
  for (auto& e : List)
    if (e->Tag == Tag) return *e;
  List.push_back(std::make_unique<DataEntry>());
  List.back()->Tag = Tag;
  // The reference stays valid while the list grows, since the vector moves only the owning
  // pointers.
  return *List.back();
}

void DecodeDataFile(const unsigned char* Data, size_t Size, DataList& List) {
  ByteReader in(Data, Size);
  // A file can hold far more entries than there are areas; an index by tag keeps
  // the look-up of each one from searching all those before it.
  std::unordered_map<std::string, DataEntry*> index;
  // Entries already in List are indexed first, so decoding into a filled list updates their
  // numbers instead of adding duplicate tags.
  for (auto& e : List) index.emplace(e->Tag, e.get());
  // Widening before the addition keeps a field of 2147483647 from overflowing; a field of -1 gives
  // 0 entries.
  const int64_t entries = static_cast<int64_t>(in.S32()) + 1;
  for (int64_t i = 0; i < entries && !in.Failed(); ++i) {
    const uint8_t len = in.U8();
    const unsigned char* tag = in.Take(len);
    const uint16_t num = in.U16();
    if (in.Failed()) break;  // an incomplete entry is not taken
    // For a known tag emplace changes nothing and returns the existing slot; the null pointer of a
    // new one is filled in below.
    auto [it, added] = index.emplace(std::string(reinterpret_cast<const char*>(tag), len), nullptr);
    if (added) {
      List.push_back(std::make_unique<DataEntry>());
      List.back()->Tag = it->first;
      it->second = List.back().get();
    }
    it->second->LastMsgNum = num;
  }
}

std::string EncodeDataFile(const DataList& List) {
  std::string out;
  unsigned char word[4];
  // An empty list is stored as -1, which decodes to no entries.
  PutS32LE(word, static_cast<int32_t>(List.size()) - 1);
  out.append(reinterpret_cast<const char*>(word), 4);
  for (const auto& e : List) {
    const size_t len = std::min<size_t>(e->Tag.size(), 255);
    out.push_back(static_cast<char>(len));
    out.append(e->Tag, 0, len);
    PutU16LE(word, e->LastMsgNum);
    out.append(reinterpret_cast<const char*>(word), 2);
  }
  return out;
}

void LoadDataFile(const std::string& FileName, DataList& List) {
  if (FileName.empty()) return;
  int error = 0;
  auto file =
      platform::OpenFile(FileName, platform::Access::Read, platform::Share::DenyNone, &error);
  if (!file) return;
  std::string bytes;
  std::vector<char> buf(61440);
  for (;;) {
    const int64_t got = file->Read(buf.data(), buf.size());
    // Zero or a negative result ends reading, and the bytes gathered so far are still decoded.
    if (got <= 0) break;
    bytes.append(buf.data(), static_cast<size_t>(got));
  }
  file.reset();
  DecodeDataFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), List);
}

bool SaveDataFile(const std::string& FileName, const DataList& List) {
  if (FileName.empty() || List.empty()) return true;
  return ReplaceFileWith(FileName, EncodeDataFile(List));
}
