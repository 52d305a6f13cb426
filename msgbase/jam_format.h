// The JAM base's on-disk format: four files sharing one base name. <name>.JHR
// holds the 1024-byte base header and the message headers with their subfields,
// <name>.JDX the index (8 bytes per message number), <name>.JDT the message texts
// and <name>.JLR the last-read records (16 bytes each). All numbers are
// little-endian. Every record is decoded from and encoded to bytes field by field
// here; the subfield area is walked by one function.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"

// ---- Record sizes ----
constexpr size_t kJamBaseHdrSize = 1024;
constexpr size_t kJamMsgHdrSize = 76;
constexpr size_t kJamSubfieldAreaSize = 12288;
constexpr size_t kJamSubfieldHeadSize = 8;
constexpr size_t kJamIndexRecSize = 8;
constexpr size_t kJamLastReadSize = 16;

// ---- Subfield kinds (LoID) ----
constexpr uint16_t jsfOAddress = 0;
constexpr uint16_t jsfDAddress = 1;
constexpr uint16_t jsfSenderName = 2;
constexpr uint16_t jsfReceiverName = 3;
constexpr uint16_t jsfMsgId = 4;
constexpr uint16_t jsfReplyId = 5;
constexpr uint16_t jsfSubject = 6;
constexpr uint16_t jsfPid = 7;
constexpr uint16_t jsfTrace = 8;
constexpr uint16_t jsfEnclosedFile = 9;
constexpr uint16_t jsfEnclosedFreq = 11;
constexpr uint16_t jsfFtsKludge = 2000;
constexpr uint16_t jsfSeenBy2D = 2001;
constexpr uint16_t jsfPath2D = 2002;
constexpr uint16_t jsfFlags = 2003;

// The base header: the first 1024 bytes of the .JHR file.
//   0 Signature "JAM\0" | 4 DateCreated | 8 ModCounter | 12 ActiveMsgs
//  16 PasswordCRC | 20 BaseMsgNum | 24..1023 reserved (carried unchanged)
struct JamBaseHeader {
  std::array<unsigned char, 4> Signature{};
  int32_t DateCreated = 0;
  int32_t ModCounter = 0;
  int32_t ActiveMsgs = 0;
  uint32_t PasswordCRC = 0;
  int32_t BaseMsgNum = 0;
  std::array<unsigned char, 1000> Reserved{};
};
// Decodes the first 1024 bytes of `p`; fewer bytes give False and a zeroed header
// for the missing part.
bool DecodeJamBaseHeader(const unsigned char* p, size_t n, JamBaseHeader& H);
void EncodeJamBaseHeader(const JamBaseHeader& H, unsigned char* out);  // 1024 bytes

// The fixed part of a message header, 76 bytes, followed by SubfieldLen bytes of
// subfields:
//   0 Signature | 4 Revision (16) | 6 ReservedWord (16) | 8 SubfieldLen | 12 TimesRead
//  16 MSGIDcrc | 20 REPLYcrc | 24 ReplyTo | 28 Reply1st | 32 ReplyNext
//  36 DateWritten | 40 DateReceived | 44 DateProcessed | 48 MsgNum | 52 Attribute
//  56 Attribute2 | 60 TxtOffset | 64 TxtLen | 68 PasswordCRC | 72 Cost
struct JamMsgHeader {
  std::array<unsigned char, 4> Signature{};
  uint16_t Revision = 0;
  uint16_t ReservedWord = 0;
  int32_t SubfieldLen = 0;
  int32_t TimesRead = 0;
  uint32_t MSGIDcrc = 0;
  uint32_t REPLYcrc = 0;
  int32_t ReplyTo = 0;
  int32_t Reply1st = 0;
  int32_t ReplyNext = 0;
  int32_t DateWritten = 0;
  int32_t DateReceived = 0;
  int32_t DateProcessed = 0;
  int32_t MsgNum = 0;
  uint32_t Attribute = 0;
  uint32_t Attribute2 = 0;
  int32_t TxtOffset = 0;
  int32_t TxtLen = 0;
  uint32_t PasswordCRC = 0;
  int32_t Cost = 0;
};
bool DecodeJamMsgHeader(const unsigned char* p, size_t n, JamMsgHeader& H);
void EncodeJamMsgHeader(const JamMsgHeader& H, unsigned char* out);  // 76 bytes

// One .JDX entry: UserCRC (NameCrc of the recipient), HdrOffset (offset of the
// header in the .JHR file; FFFFFFFFh marks a free entry).
struct JamIndexRec {
  uint32_t UserCRC = 0xFFFFFFFFu;
  int32_t HdrOffset = -1;
};
bool DecodeJamIndexRec(const unsigned char* p, size_t n, JamIndexRec& R);
void EncodeJamIndexRec(const JamIndexRec& R, unsigned char* out);  // 8 bytes

// One .JLR record.
struct JamLastRead {
  uint32_t UserCRC = 0;
  int32_t UserID = 0;
  int32_t LastReadMsg = 0;
  int32_t HighReadMsg = 0;
};
bool DecodeJamLastRead(const unsigned char* p, size_t n, JamLastRead& R);
void EncodeJamLastRead(const JamLastRead& R, unsigned char* out);  // 16 bytes

// A subfield found in a subfield area: its kind and where its data lie.
struct JamSubfieldRef {
  uint16_t LoID = 0;
  uint32_t DataOffset = 0;  // offset of the data inside the area
  uint32_t DatLen = 0;
};

// The one walk over a subfield area of `held` bytes (at most 12288 count). A
// subfield (LoID 16, HiID 16, DatLen 32, then DatLen bytes) is taken while its
// start lies below SubfieldLen and its head and data lie inside the area; one
// that would run past the area, or has a negative DatLen, ends the walk. Each
// subfield taken goes to Visit(LoID, DataOffset, DatLen), DataOffset being the
// offset of its data inside the area, in the order stored; the result is the
// number of bytes the subfields taken use (0 when none is).
template <class Visit>
inline size_t ForEachJamSubfield(const unsigned char* area, size_t held, int32_t SubfieldLen,
                                 Visit&& visit) {
  const size_t limit = std::min(held, kJamSubfieldAreaSize);
  size_t pos = 0;
  while (SubfieldLen > 0 && pos < static_cast<size_t>(SubfieldLen)) {
    if (limit - pos < kJamSubfieldHeadSize) break;
    const uint16_t lo = GetU16LE(area + pos);
    const int32_t len = GetS32LE(area + pos + 4);
    if (len < 0 || static_cast<size_t>(len) > limit - pos - kJamSubfieldHeadSize) break;
    const uint32_t datLen = static_cast<uint32_t>(len);
    visit(lo, static_cast<uint32_t>(pos + kJamSubfieldHeadSize), datLen);
    pos += kJamSubfieldHeadSize + datLen;
  }
  return pos;
}

// The subfields that walk takes, as a list.
std::vector<JamSubfieldRef> WalkJamSubfields(const unsigned char* area, size_t held,
                                             int32_t SubfieldLen);
// The same list into Out (cleared first; its storage is reused).
void WalkJamSubfields(const unsigned char* area, size_t held, int32_t SubfieldLen,
                      std::vector<JamSubfieldRef>& Out);

// JAM's CRC of a name: start FFFFFFFFh, each character through LowerChar (A-Z
// only) and Crc32Byte, no final inversion.
uint32_t NameCrc(std::string_view S);

// The JAM attribute bit for a common attribute code; 0 when the code does not map.
uint32_t JamAttrBit(uint32_t Attr);

// The signature that begins the base header and every message header.
inline constexpr unsigned char kJamSignature[4] = {'J', 'A', 'M', 0};

// The name the four files share: the base path and a dot ("AREA" gives "AREA.",
// to which "JHR", "JDX", "JDT" and "JLR" are added).
std::string JamBaseName(const std::string& P);
