// Byte-level builders of tiny Squish bases for tests, written without the base's
// own encoders, and byte surgery helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sqfix {

// One stored message. Lengths and offsets left empty follow from the contents.
struct Msg {
  int32_t Uid = 0;
  std::string From, To, Subj;
  uint32_t Attr = 0x20000;
  uint32_t Written = 0;  // stored stamp: date word low, time word high
  uint32_t Arrived = 0;
  std::string Ctrl;      // control information, as stored
  std::string Text;      // text, as stored
  uint16_t FrameType = 0;
  uint32_t Signature = 0xAFAE4453;
  std::optional<int32_t> MsgLength;   // 238 + control + text
  std::optional<int32_t> CtrlLength;  // size of Ctrl
  std::optional<int32_t> FrameOfs;    // the index record's frame offset; the frame's place
  uint32_t Hash = 0;        // the index record's recipient hash
};

struct Base {
  std::string Sqd;  // data file bytes
  std::string Sqi;  // index file bytes
};

// Frames follow the 256-byte header in order, linked as one message chain. The
// header's next identifier is NextUid, or the highest identifier + 1 when -1.
Base Build(const std::vector<Msg>& Msgs, int64_t NextUid = -1);

// The stored stamp of a local date and time (seconds in steps of two).
uint32_t Stamp(int Year, int Month, int Day, int Hour, int Min, int Sec);

// Offsets of the frames Build placed, in order.
std::vector<int32_t> FrameOffsets(const std::vector<Msg>& Msgs);

void PutU16(std::string& B, size_t Ofs, uint16_t V);
void PutU32(std::string& B, size_t Ofs, uint32_t V);
uint32_t GetU32(const std::string& B, size_t Ofs);

std::string ReadFile(const std::string& Path);
void WriteFile(const std::string& Path, const std::string& Bytes);
// Writes Path + Sqd/Sqi extensions (given with their dot, e.g. ".SQD").
void WriteBase(const std::string& Path, const Base& B, const std::string& SqdExt = ".sqd",
               const std::string& SqiExt = ".sqi");

}  // namespace sqfix
