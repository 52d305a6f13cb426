// Shared pieces of the tosser reader tests: an area list built from a compact
// description, a dump of every area's BasePath, and one reader run over a file
// written into a fresh temporary directory with its console output captured.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "config/area_def.h"
#include "support/console.h"
#include "tests/support/e2e.h"

namespace reader_test {

using Reader = void (*)(AreaList&, const std::string&);

// Each item is "TAG" or "TAG=BasePath" (an area that a path line gave a base).
inline std::unique_ptr<AreaList> MakeAreas(std::initializer_list<std::string_view> items) {
  auto list = std::make_unique<AreaList>();
  for (std::string_view item : items) {
    const size_t eq = item.find('=');
    auto area = std::make_unique<AreaDef>(std::string(item.substr(0, eq)));
    if (eq != std::string_view::npos) area->BasePath = std::string(item.substr(eq + 1));
    list->Append(std::move(area));
  }
  return list;
}

// "TAG=BasePath" of every area, in list order, joined by " | ".
inline std::string Dump(const AreaList& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) {
    if (i > 0) out += " | ";
    out += list.At(i)->Tag + "=" + list.At(i)->BasePath;
  }
  return out;
}

struct Outcome {
  std::string Console;
  std::string Bases;  // Dump of the list afterwards
};

// Writes `bytes` as a file and runs `reader` over it with the given areas.
inline Outcome RunReader(Reader reader, std::string_view bytes,
                         std::initializer_list<std::string_view> areas) {
  e2e::TempDir dir;
  dir.Write("tosser.cfg", bytes);
  auto list = MakeAreas(areas);
  ConsoleCapture capture;
  reader(*list, dir.PathOf("tosser.cfg"));
  return {capture.Text(), Dump(*list)};
}

}  // namespace reader_test
