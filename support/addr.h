// FidoNet addresses: four signed 16-bit numbers, no domain.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct FidoAddr {
  int16_t Zone = 0, Net = 0, Node = 0, Point = 0;
};

void ClearAddr(FidoAddr& A);
// Parses S into A; fields the text does not name keep their value.
bool StrToAddr(std::string_view S, FidoAddr& A);
std::string AddrToStr4D(const FidoAddr& A);
std::string AddrToStr3D(const FidoAddr& A);
std::string AddrToStr(const FidoAddr& A);
// True when S is exactly the text AddrToStr gives for an address of non-negative
// numbers ("2:5020/1", "2:5020/1.7": no leading zeros, no point 0, no domain);
// A is then the address StrToAddr reads from S. Otherwise False and A untouched.
bool ParseCanonicalAddr(std::string_view S, FidoAddr& A);
int CompareAddr(const FidoAddr& A, const FidoAddr& B);
