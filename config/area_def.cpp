/*
 * Keeps area definitions in append order and finds them by linear scan, by exact tag or by object
 * address.
 */
#include "config/area_def.h"

#include <utility>

AreaDef::AreaDef(std::string tag) : Tag(std::move(tag)) {}

AreaDef::~AreaDef() = default;

void AreaList::Append(std::unique_ptr<AreaDef> area) {
  // Dropping null here lets FindByTag dereference every element.
  if (area) items_.push_back(std::move(area));
}

AreaDef* AreaList::FindByTag(const std::string& tag) const {
  for (const auto& area : items_)
    if (area->Tag == tag) return area.get();
  return nullptr;
}

bool AreaList::Contains(const AreaDef* area) const {
  for (const auto& item : items_)
    if (item.get() == area) return true;
  return false;
}
