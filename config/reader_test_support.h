// Shared pieces of the tosser reader tests: an area list built from a compact
// description, a dump of every area's BasePath, and one reader run over a file
// written into a fresh temporary directory with its console output captured.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/area_def.h"
#include "config/tosser_readers.h"
#include "support/bytes.h"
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

// ---- A FastEcho configuration built byte by byte ----

inline std::string FeHeader(uint16_t nodes, uint16_t nodeSize, uint32_t extension,
                            std::string_view flagDir) {
  std::string h(FeConfig::kHeaderSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(h.data());
  PutU16LE(p + 0, 0x0006);  // a revision number: never read
  PutU16LE(p + 6, nodes);
  h.replace(908, flagDir.size(), flagDir);
  PutU16LE(p + 4638, nodeSize);
  PutU32LE(p + 4640, extension);
  return h;
}

inline std::string FeRecord(std::string_view tag, uint8_t storage, std::string_view path) {
  std::string r(FeConfig::kAreaRecordSize, '\0');
  r.replace(0, tag.size(), tag);
  r[62] = static_cast<char>(storage);
  r.replace(63, 4, "\x11\x22\x33\x44");  // neighbouring fields, never read
  r.replace(82, path.size(), path);
  return r;
}

// Header, then extension and node bytes that would read as an area record of
// RU.FIDO if the first record's offset were computed wrongly, then the records.
inline std::string FeFile(uint16_t nodes, uint16_t nodeSize, uint32_t extension,
                          std::string_view flagDir, const std::vector<std::string>& records) {
  std::string f = FeHeader(nodes, nodeSize, extension, flagDir);
  const std::string decoy = FeRecord("RU.FIDO", 1, "WRONG\\OFFSET");
  const size_t between = extension + size_t{nodes} * nodeSize;
  for (size_t i = 0; i < between; ++i) f += decoy[i % decoy.size()];
  for (const auto& r : records) f += r;
  return f;
}

}  // namespace reader_test
