// The generated tables of the character sets (support/charset_tables.cpp, written
// by support/charset_tables.py from published mappings). Used by support/charset.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace charset_tables {

struct CodeByte {
  char16_t Code;
  unsigned char Byte;
};
struct CaseFold {
  char32_t From, To;
};

// The single-byte sets (the Charset values before UTF-8); bytes 00h-7Fh of each
// are ASCII.
constexpr size_t kSingleByteSets = 13;
extern const char16_t kHighHalf[kSingleByteSets][128];
extern const CodeByte kCp866Encode[];
extern const size_t kCp866EncodeCount;
extern const CaseFold kCaseFold[];
extern const size_t kCaseFoldCount;
extern const unsigned char kCp866Fold[256];

}  // namespace charset_tables
