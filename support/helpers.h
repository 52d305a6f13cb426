// File, number and text helpers shared by the message bases and readers.
// Paths use "\" (or "/") as the directory separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- Files and directories ----
bool FileExists(std::string_view Path);
bool DirExists(std::string_view Dir);
bool EraseFile(std::string_view Name);
bool MakeDir(std::string_view Dir);
bool ForceDirs(std::string_view Path);
std::string ExtractDir(std::string_view Path);

// ---- Numbers and words ----
std::string IntToStr(int32_t N);
void StrToInt16(std::string_view S, int16_t& N);
// Signed 32-bit form of the same rules (blanks, sign, "$" hexadecimal; 0 otherwise).
int32_t StrToInt32(std::string_view S);
// The same rules, but saying whether S is a number at all: false (N unchanged)
// for an empty text, other characters or a value beyond the signed 32-bit range.
bool TryStrToInt32(std::string_view S, int32_t& N);
// The N-th word (1-based) of S; words are maximal runs outside Delims.
std::string ExtractWord(int N, std::string_view S, std::string_view Delims);

// ---- Zero-terminated byte strings ----
char* StrToPChar(std::string_view S, char* Dest);
std::string PCharToStr(const char* P);
char* PCharCat(char* Dest, const char* Source);
size_t PCharLen(const char* P);
int PCharCompareN(const char* P1, const char* P2, size_t MaxLen);

// ---- Hexadecimal, serials, checksums ----
std::string HexLong(uint32_t N);
std::string NewSerial();
uint32_t Crc32Byte(unsigned char C, uint32_t Crc);
