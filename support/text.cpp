/*
 * Cuts, case-maps and extracts single-byte texts. The string mappings work byte by byte through
 * the character functions, so the length never changes. Both fixed-field functions take their
 * length from one helper and therefore agree on where a field ends.
 */
#include "support/text.h"

#include <cstring>

std::string CutText(std::string_view s) { return std::string(s.substr(0, kMaxText)); }

unsigned char UpperChar866(unsigned char c) {
  if (c >= 0x61 && c <= 0x7A) return static_cast<unsigned char>(c - 0x20);  // a-z
  if (c >= 0xA0 && c <= 0xAF) return static_cast<unsigned char>(c - 0x20);  // а-п
  // These lower-case letters lie 50h above their capitals, not 20h: E0h becomes 90h and EFh
  // becomes 9Fh.
  if (c >= 0xE0 && c <= 0xEF) return static_cast<unsigned char>(c - 0x50);  // р-я
  if (c == 0xF1) return 0xF0;                                                // ё
  return c;
}

unsigned char LowerChar866(unsigned char c) {
  if (c >= 0x41 && c <= 0x5A) return static_cast<unsigned char>(c + 0x20);  // A-Z
  if (c >= 0x80 && c <= 0x8F) return static_cast<unsigned char>(c + 0x20);  // А-П
  if (c >= 0x90 && c <= 0x9F) return static_cast<unsigned char>(c + 0x50);  // Р-Я
  if (c == 0xF0) return 0xF1;                                                // Ё
  return c;
}

std::string UpperStr(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(UpperChar866(static_cast<unsigned char>(c)));
  return r;
}

std::string LowerStr(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(LowerChar866(static_cast<unsigned char>(c)));
  return r;
}

unsigned char LowerChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 0x20) : c;
}

namespace {
// The field's text ends at its first zero byte, at its width, or at 255
// characters, whichever comes first.
size_t FixedLength(const unsigned char* field, size_t width) {
  // Limiting the width first also bounds the search, so a zero byte beyond the first 255 is not
  // looked for.
  if (width > kMaxText) width = kMaxText;
  if (width == 0) return 0;
  // Without a zero byte the field is full and its whole limited width is text: "ABC" in a width of
  // 3 gives 3.
  const void* zero = std::memchr(field, 0, width);
  return zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - field) : width;
}
}  // namespace

std::string FixedText(const unsigned char* field, size_t width) {
  return std::string(reinterpret_cast<const char*>(field), FixedLength(field, width));
}

void AssignFixedText(std::string& out, const unsigned char* field, size_t width) {
  out.assign(reinterpret_cast<const char*>(field), FixedLength(field, width));
}
