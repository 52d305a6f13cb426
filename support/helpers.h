// File, number and text helpers shared by the message bases and readers.
// Paths use "\" (or "/") as the directory separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- Files and directories ----

// DOS attribute bits, as FileAttributes and DirSearch give them.
constexpr uint32_t faReadOnly = 0x01;
constexpr uint32_t faHidden = 0x02;
constexpr uint32_t faSysFile = 0x04;
constexpr uint32_t faVolumeId = 0x08;
constexpr uint32_t faDirectory = 0x10;
constexpr uint32_t faArchive = 0x20;
constexpr uint32_t faAnyFile = 0x3F;

// One directory search by DOS pattern and attribute mask (through NewDirSearch),
// closed and freed before returning: whether it found an entry.
bool DirSearchFinds(std::string_view Pattern, uint32_t Attributes);
// The attribute bits of an existing file or directory; False when they cannot be
// had, with the error code of the OS layer (stErrFileNotFound, stErrPathNotFound,
// stErrAccessDenied, ...) in Error.
bool FileAttributes(std::string_view Path, uint32_t& Attr, int32_t& Error);
// Creates (or empties) the file and closes it at once; False when that failed.
bool CreateEmptyFile(std::string_view Name);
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
