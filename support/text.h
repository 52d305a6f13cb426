// Texts: single-byte strings (code page 866) of at most 255 characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t kMaxText = 255;

// The first 255 characters of s.
std::string CutText(std::string_view s);

// Code page 866 case mapping: a-z/A-Z, а-п/А-П (A0h-AFh/80h-8Fh),
// р-я/Р-Я (E0h-EFh/90h-9Fh), ё/Ё (F1h/F0h); every other byte unchanged.
std::string UpperStr(std::string_view s);
std::string LowerStr(std::string_view s);
unsigned char UpperChar866(unsigned char c);
unsigned char LowerChar866(unsigned char c);

// ASCII-only lower-casing: "A".."Z" become "a".."z", all else unchanged.
unsigned char LowerChar(unsigned char c);

// A fixed-width name field of a file record: at most `width` bytes, ending at the
// first zero byte, never read past the width; then cut to 255 characters.
std::string FixedText(const unsigned char* field, size_t width);
// The same text stored into out, whose memory is reused.
void AssignFixedText(std::string& out, const unsigned char* field, size_t width);
