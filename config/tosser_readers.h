// Readers that take message base locations from a tosser's configuration. Each
// prints its console line, never adds or removes areas, leaves passthrough areas
// alone and sets BasePath of the areas it finds by tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/area_def.h"

void ReadAreasBbs(AreaList& List, const std::string& FileName);
void ReadSquishCfg(AreaList& List, const std::string& FileName);  // "squish" and "partoss"
void ReadFastEchoCfg(AreaList& List, const std::string& FileName);
void ReadJtCfg(AreaList& List, const std::string& FileName);
void ReadFidoConfig(AreaList& List, const std::string& FileName);      // husky (hpt)
void ReadCrashmailPrefs(AreaList& List, const std::string& FileName);  // CrashMail II

// ---- FastEcho's binary configuration ----------------------------------------
//
// Layout (little-endian): a 4644-byte header, the extension data, the node
// records, then 190-byte area records up to the end of the file.
//   header     6: u16 number of node records
//            908: zero-terminated text, the directory of the busy flag "febusy.0"
//           4638: u16 size of one node record
//           4640: u32 size of the extension data
//   area record  0: zero-terminated tag (bytes 0-61)
//               62: low four bits = storage type (0 Hudson, 1 *.MSG, 2 Squish,
//                   3 JAM, 4 passthrough, 5-15 taken as Hudson)
//               82: zero-terminated base path (bytes 82-189)

class BaseStream;

struct FeAreaRecord {
  std::string Tag;
  std::string Path;
  uint8_t Storage = 0;  // 0..15
};

class FeConfig {
 public:
  static constexpr size_t kHeaderSize = 4644;
  static constexpr size_t kAreaRecordSize = 190;
  static constexpr size_t kBufferSize = 8192;
  static constexpr size_t kFlagDirOffset = 908;
  enum { kGood = 0, kOpenFailed = 1, kHeaderFailed = 2 };

  // Init: opens the file for reading and writing (shared with every other
  // program; nothing is ever written), reads the header and computes the offset
  // of the first area record. State() tells how far it got.
  explicit FeConfig(std::string_view FileName);
  ~FeConfig();  // Done: closes the file
  FeConfig(const FeConfig&) = delete;
  FeConfig& operator=(const FeConfig&) = delete;

  int State() const { return State_; }
  uint16_t NodeCount() const;
  uint16_t NodeRecordSize() const;
  uint32_t ExtensionSize() const;
  std::string FlagDir() const;
  int64_t FirstAreaOffset() const { return FirstAreaOffset_; }

  // Reads area records from the first one on until a read fails (the end of the
  // file); an incomplete last record is dropped.
  void ReadAreas();
  const std::vector<FeAreaRecord>& Areas() const { return Areas_; }

  // Decodes one 190-byte area record.
  static FeAreaRecord DecodeArea(const unsigned char* record);

 private:
  // Delivers `count` bytes from Pos_ on through the read-ahead buffer; false
  // when the file holds fewer.
  bool ReadNext(unsigned char* buf, size_t count);

  std::unique_ptr<BaseStream> File_;
  int64_t FileSize_ = 0;
  std::unique_ptr<unsigned char[]> Buffer_;  // kBufferSize bytes of read-ahead
  int64_t BufferPos_ = 0;                    // file offset of Buffer_[0]
  size_t BufferLen_ = 0;                     // valid bytes in Buffer_
  int64_t Pos_ = 0;                          // file offset of the next byte wanted
  unsigned char Header_[kHeaderSize] = {};
  int64_t FirstAreaOffset_ = 0;
  int State_ = kOpenFailed;
  std::vector<FeAreaRecord> Areas_;
};

// "febusy.0" in FlagDir, with a backslash between when FlagDir does not end in a
// directory separator ("\febusy.0" for an empty FlagDir: the root directory).
std::string FeBusyFlagName(std::string_view FlagDir);
// Type letter of a storage type: 'H', 'M', 'S' or 'J'; 0 for passthrough (4).
char FeTypeLetter(uint8_t Storage);
