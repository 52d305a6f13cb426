// One echo area (AreaDef) and the ordered list of all areas (AreaList).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AreaDef {
  explicit AreaDef(std::string tag);  // Init
  virtual ~AreaDef();                 // Done

  std::string Tag;        // upper case; empty = absent
  std::string BasePath;   // type letter + path; empty = no base known
  std::string OutFile;    // report file; empty = absent
  std::string FirstDate;  // scan result: earliest day (date text)
  std::string LastDate;   // scan result: latest day (date text)
  bool UseDataFile = false;
  bool ByDays = false;
  bool ByTime = false;
  int32_t DaysToStat = 0;
  int32_t ByFrom = 0;
  int32_t ByTo = 0;
  int32_t BySubjects = 0;
  int32_t BySize = 0;
  int32_t PerDay = 0;
  int32_t MsgCount = 0;
  int32_t AvgDelivery = 0;
};

// Owns its areas, in the order they were appended; no size limit, duplicates kept.
class AreaList {
 public:
  void Append(std::unique_ptr<AreaDef> area);
  // First area whose Tag equals `tag` byte for byte (case counts), or nullptr.
  AreaDef* FindByTag(const std::string& tag) const;
  int Count() const { return static_cast<int>(items_.size()); }
  AreaDef* At(int index) const { return items_[static_cast<size_t>(index)].get(); }
  bool Contains(const AreaDef* area) const;

 private:
  std::vector<std::unique_ptr<AreaDef>> items_;
};
