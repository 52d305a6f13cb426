// Byte-level builders of tiny JAM bases for tests, and byte surgery on files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jamfix {

struct Subfield {
  uint16_t Id = 0;
  std::string Data;
};

// One message header with its subfields and its text. Fields left unset get the
// values a well-formed base has (SubfieldLen and TxtLen from the content, the text
// appended to the .JDT file).
struct Msg {
  std::vector<Subfield> Subfields;
  std::string Body;
  int32_t DateWritten = 0;
  int32_t DateReceived = 0;
  int32_t DateProcessed = 0;
  uint32_t Attribute = 0;
  std::optional<int32_t> SubfieldLen;
  std::optional<int32_t> TxtOffset;
  std::optional<int32_t> TxtLen;
};

struct Files {
  std::string Jhr, Jdx, Jdt, Jlr;
};

class Builder {
 public:
  Builder& BaseMsgNum(int32_t n) { base_msg_num_ = n; return *this; }
  // Default: the number of messages added.
  Builder& ActiveMsgs(int32_t n) { active_msgs_ = n; return *this; }
  // Appends a message header and an index entry pointing at it.
  Builder& Add(const Msg& m);
  // Appends a free index entry (HdrOffset FFFFFFFFh).
  Builder& AddFree();
  // Appends an index entry with any header offset.
  Builder& AddEntry(int32_t hdr_offset, uint32_t user_crc = 0);
  // Appends a last-read record.
  Builder& AddLastRead(uint32_t crc, int32_t user, int32_t last, int32_t high);
  Files Build() const;

 private:
  struct Entry {
    std::optional<Msg> M;
    int32_t Offset = -1;
    uint32_t Crc = 0xFFFFFFFFu;
  };
  int32_t base_msg_num_ = 1;
  std::optional<int32_t> active_msgs_;
  std::vector<Entry> entries_;
  std::string jlr_;
};

// Writes the files as <base>.jhr, .jdx, .jdt and (when with_jlr) .jlr.
void WriteBase(const Files& f, const std::string& base, bool with_jlr = true);

std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& bytes);
void SetU32At(const std::filesystem::path& p, size_t offset, uint32_t v);
void TruncateTo(const std::filesystem::path& p, size_t n);

// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace jamfix
