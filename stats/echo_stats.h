// The per-area statistic tables that the scan fills and the report reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/dates.h"

struct NameCount {
  std::string Name;
  uint16_t Count = 0;
};

struct SizeStat {
  std::string Name;
  int32_t Size = 0;
  int32_t Lines = 0;
  int32_t Quoted = 0;
};

struct DayCount {
  int32_t Day = 0, Month = 0, Year = 0;
  uint16_t Count = 0;
};

using NameList = std::vector<std::unique_ptr<NameCount>>;
using SizeList = std::vector<std::unique_ptr<SizeStat>>;
using DayList = std::vector<std::unique_ptr<DayCount>>;

struct EchoStats {
  NameList Writers;
  NameList Recipients;
  NameList Subjects;
  int32_t Hours[24] = {};
  DayList Days;
  SizeList Sizes;
};
