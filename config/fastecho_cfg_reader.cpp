// FastEcho's binary configuration (layout in tosser_readers.h) and its busy flag
// "febusy.0". The reader does not read while another program holds the flag,
// holds the flag itself while it reads, and never writes the configuration.
#include <algorithm>
#include <cstring>
#include <string>

#include "config/tosser_readers.h"
#include "support/bytes.h"
#include "support/console.h"
#include "support/flavour.h"
#include "support/helpers.h"
#include "support/streams.h"
#include "support/text.h"

namespace {

constexpr size_t kNodeCountOffset = 6;
constexpr size_t kNodeRecordSizeOffset = 4638;
constexpr size_t kExtensionSizeOffset = 4640;
constexpr size_t kAreaTagWidth = 62;  // bytes 0-61
constexpr size_t kAreaStorageOffset = 62;
constexpr size_t kAreaPathOffset = 82;  // bytes 82-189
constexpr const char* kBusyFlag = "febusy.0";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string WithTrailingSeparator(std::string_view dir) {
  std::string d(dir);
  if (d.empty() || !IsSeparator(d.back())) d += '\\';
  return d;
}

// Present when the file system reports attributes that mark neither a directory
// nor a volume label, and also when it refuses the query for lack of access.
bool BusyFlagPresent(const std::string& flag) {
  uint32_t attr = 0;
  int32_t error = 0;
  if (FileAttributes(flag, attr, error)) return (attr & (faDirectory | faVolumeId)) == 0;
  return error == stErrAccessDenied;
}

// The directory counts as existing when a search for "*.*" in it finds an entry.
bool FlagDirFound(const std::string& dirWithSeparator) {
  return DirSearchFinds(dirWithSeparator + "*.*", FlagDirSearchMask());
}

// Creates the directory level by level: at every separator, the directory named
// by the text before it (from the drive colon on, when there is one). Failures
// are ignored: an existing level simply fails to be created again.
void CreateFlagDir(const std::string& dirWithSeparator) {
  const std::string& d = dirWithSeparator;
  const size_t start = (d.size() >= 2 && d[1] == ':') ? 2 : 0;
  for (size_t i = start; i < d.size(); ++i) {
    if (!IsSeparator(d[i]) || i == start) continue;  // no empty name, no bare drive
    MakeDir(std::string_view(d).substr(0, i));
  }
}

}  // namespace

std::string FeBusyFlagName(std::string_view FlagDir) {
  return WithTrailingSeparator(FlagDir) + kBusyFlag;
}

char FeTypeLetter(uint8_t Storage) {
  switch (Storage) {
    case 1:
      return 'M';
    case 2:
      return 'S';
    case 3:
      return 'J';
    case 4:
      return 0;
    default:
      return 'H';  // 0 and the undefined 5-15
  }
}

FeConfig::FeConfig(std::string_view FileName) {
  File_ = NewFileStream(FileName, StreamMode(stOpenReadWrite, stShareDenyNone));
  if (File_ == nullptr || File_->Status != 0) {
    State_ = kOpenFailed;
    return;
  }
  FileSize_ = File_->GetSize();
  Buffer_ = std::make_unique<unsigned char[]>(kBufferSize);
  Pos_ = 0;
  if (File_->Status != 0 || FileSize_ < 0 || !ReadNext(Header_, kHeaderSize)) {
    State_ = kHeaderFailed;
    return;
  }
  FirstAreaOffset_ = static_cast<int64_t>(kHeaderSize) + ExtensionSize() +
                     static_cast<int64_t>(NodeCount()) * NodeRecordSize();
  State_ = kGood;
}

FeConfig::~FeConfig() = default;

uint16_t FeConfig::NodeCount() const { return GetU16LE(Header_ + kNodeCountOffset); }
uint16_t FeConfig::NodeRecordSize() const { return GetU16LE(Header_ + kNodeRecordSizeOffset); }
uint32_t FeConfig::ExtensionSize() const { return GetU32LE(Header_ + kExtensionSizeOffset); }

std::string FeConfig::FlagDir() const {
  return FixedText(Header_ + kFlagDirOffset, kHeaderSize - kFlagDirOffset);
}

FeAreaRecord FeConfig::DecodeArea(const unsigned char* record) {
  FeAreaRecord area;
  area.Tag = FixedText(record, kAreaTagWidth);
  area.Storage = static_cast<uint8_t>(record[kAreaStorageOffset] & 0x0F);
  area.Path = FixedText(record + kAreaPathOffset, kAreaRecordSize - kAreaPathOffset);
  return area;
}

bool FeConfig::ReadNext(unsigned char* buf, size_t count) {
  if (Pos_ < 0 || Pos_ > FileSize_ || static_cast<uint64_t>(FileSize_ - Pos_) < count) return false;
  while (count > 0) {
    if (Pos_ >= BufferPos_ && Pos_ < BufferPos_ + static_cast<int64_t>(BufferLen_)) {
      const size_t at = static_cast<size_t>(Pos_ - BufferPos_);
      const size_t n = std::min(count, BufferLen_ - at);
      std::memcpy(buf, Buffer_.get() + at, n);
      buf += n;
      count -= n;
      Pos_ += static_cast<int64_t>(n);
      continue;
    }
    const size_t chunk =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kBufferSize), FileSize_ - Pos_));
    BufferLen_ = 0;
    File_->Seek(static_cast<int32_t>(Pos_));
    File_->Read(Buffer_.get(), static_cast<uint16_t>(chunk));
    if (File_->Status != 0) return false;  // the file shrank or failed under us
    BufferPos_ = Pos_;
    BufferLen_ = chunk;
  }
  return true;
}

void FeConfig::ReadAreas() {
  Areas_.clear();
  if (State_ != kGood) return;
  Pos_ = FirstAreaOffset_;
  unsigned char record[kAreaRecordSize];
  while (ReadNext(record, kAreaRecordSize)) Areas_.push_back(DecodeArea(record));
}

void ReadFastEchoCfg(AreaList& List, const std::string& FileName) {
  ConWrite("Loading echo definitions from FastEcho config... ");
  auto config = std::make_unique<FeConfig>(FileName);
  if (config->State() != FeConfig::kGood) {
    config.reset();
    ConWrite("\r\n");
    ConWrite("Unable to open file " + FileName + "\r\n");
    return;
  }
  const std::string flagDir = WithTrailingSeparator(config->FlagDir());
  const std::string flag = FeBusyFlagName(config->FlagDir());
  if (BusyFlagPresent(flag)) {
    config.reset();
    ConWrite("\r\n");
    ConWrite("Another copy of fastecho/feutil is working!\r\n");
    return;
  }
  if (!FlagDirFound(flagDir)) CreateFlagDir(flagDir);
  CreateEmptyFile(flag);

  config->ReadAreas();  // every record is in memory before any area is matched
  for (const FeAreaRecord& record : config->Areas()) {
    if (record.Tag.empty()) continue;
    AreaDef* area = List.FindByTag(record.Tag);  // as stored, no case conversion
    if (area == nullptr) continue;
    const char letter = FeTypeLetter(record.Storage);
    if (letter == 0) continue;  // passthrough: the area keeps what it had
    area->BasePath = letter + record.Path;
  }

  EraseFile(flag);
  config.reset();
  ConWrite("done.\r\n");
}
