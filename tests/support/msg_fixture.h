// Builders of *.MSG message files for tests: the 190-byte stored-message header
// laid out field by field at its fixed offsets, followed by the text bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace msgfix {

struct MsgHeader {
  std::string From, To, Subject;  // written up to the field width (36, 36, 72)
  std::string DateText;           // up to 20 bytes
  int16_t OrigNet = 0, OrigNode = 0, DestNet = 0, DestNode = 0;
  uint32_t DateWritten = 0, DateArrived = 0;  // date word low, time word high
  uint16_t Attr = 0;
};

// The 190 header bytes. A field filled to its full width gets no zero.
std::string HeaderBytes(const MsgHeader& h);
// Header followed by `text` exactly as given (add a final "\0" where wanted).
std::string MsgFile(const MsgHeader& h, std::string_view text);
// A stamp with the date word low and the time word high.
uint32_t Stamp(int year, int month, int day, int hour, int min, int sec);

}  // namespace msgfix
