/*
 * Lays out a message as a zero-filled block of 190 bytes and overwrites each field at its offset,
 * low byte first. Bytes that no field covers therefore stay zero.
 */
#include "tests/support/msg_fixture.h"

#include <algorithm>

namespace msgfix {

namespace {

void PutText(std::string& out, size_t offset, size_t width, const std::string& s) {
  const size_t n = std::min(width, s.size());
  // Exactly n bytes are swapped for n bytes, so the block keeps its length and later offsets stay
  // valid.
  out.replace(offset, n, s.substr(0, n));
}

void Put16(std::string& out, size_t offset, uint16_t v) {
  out[offset] = static_cast<char>(v & 0xFF);
  out[offset + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& out, size_t offset, uint32_t v) {
  Put16(out, offset, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, offset + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace

std::string HeaderBytes(const MsgHeader& h) {
  std::string out(190, '\0');
  PutText(out, 0, 36, h.From);
  PutText(out, 36, 36, h.To);
  PutText(out, 72, 72, h.Subject);
  PutText(out, 144, 20, h.DateText);
  Put16(out, 166, static_cast<uint16_t>(h.DestNode));
  Put16(out, 168, static_cast<uint16_t>(h.OrigNode));
  Put16(out, 172, static_cast<uint16_t>(h.OrigNet));
  Put16(out, 174, static_cast<uint16_t>(h.DestNet));
  Put32(out, 176, h.DateWritten);
  Put32(out, 180, h.DateArrived);
  Put16(out, 186, h.Attr);
  return out;
}

std::string MsgFile(const MsgHeader& h, std::string_view text) {
  return HeaderBytes(h) + std::string(text);
}

uint32_t Stamp(int year, int month, int day, int hour, int min, int sec) {
  // For 2024-03-01 12:30:10 the date word is 44<<9 | 3<<5 | 1 = 5861h, the time word 63C5h, and
  // the stamp 63C55861h.
  const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const uint32_t time = static_cast<uint32_t>((hour << 11) | (min << 5) | (sec / 2));
  return date | (time << 16);
}

}  // namespace msgfix
