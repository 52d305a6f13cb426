// The JAM records decoded from and encoded to bytes, the subfield list, the name
// CRC and the attribute bits.
#include "msgbase/jam_format.h"

#include <cstring>

#include "msgbase/msg_base.h"
#include "support/helpers.h"
#include "support/text.h"

// ---- Record codecs ----

bool DecodeJamBaseHeader(const unsigned char* p, size_t n, JamBaseHeader& H) {
  // The zero-filled copy lets the fixed offsets below be read whatever n is. With n = 22,
  // BaseMsgNum gets its two low bytes from the input and zeros above them. H is overwritten in
  // full even when the result is False.
  unsigned char b[kJamBaseHdrSize] = {};
  std::memcpy(b, p, std::min(n, kJamBaseHdrSize));
  std::memcpy(H.Signature.data(), b, 4);
  H.DateCreated = GetS32LE(b + 4);
  H.ModCounter = GetS32LE(b + 8);
  H.ActiveMsgs = GetS32LE(b + 12);
  H.PasswordCRC = GetU32LE(b + 16);
  H.BaseMsgNum = GetS32LE(b + 20);
  std::memcpy(H.Reserved.data(), b + 24, H.Reserved.size());
  return n >= kJamBaseHdrSize;
}

// Offsets mirror the decoder and must change with it. The 24 bytes of fields and 1000 reserved
// bytes fill all 1024, so a decoded header encodes back to the same bytes.
void EncodeJamBaseHeader(const JamBaseHeader& H, unsigned char* out) {
  std::memcpy(out, H.Signature.data(), 4);
  PutS32LE(out + 4, H.DateCreated);
  PutS32LE(out + 8, H.ModCounter);
  PutS32LE(out + 12, H.ActiveMsgs);
  PutU32LE(out + 16, H.PasswordCRC);
  PutS32LE(out + 20, H.BaseMsgNum);
  std::memcpy(out + 24, H.Reserved.data(), H.Reserved.size());
}

bool DecodeJamMsgHeader(const unsigned char* p, size_t n, JamMsgHeader& H) {
  // Fewer bytes than the fixed part read as zeros past them.
  unsigned char padded[kJamMsgHdrSize];
  // A complete header is decoded in place; only a short one pays for the padded copy.
  const unsigned char* b = p;
  if (n < kJamMsgHdrSize) {
    std::memset(padded, 0, sizeof padded);
    if (n > 0) std::memcpy(padded, p, n);
    b = padded;
  }
  std::memcpy(H.Signature.data(), b, 4);
  H.Revision = GetU16LE(b + 4);
  H.ReservedWord = GetU16LE(b + 6);
  // Taken as stored, even negative or too large: ForEachJamSubfield bounds the walk by the bytes
  // held.
  H.SubfieldLen = GetS32LE(b + 8);
  H.TimesRead = GetS32LE(b + 12);
  H.MSGIDcrc = GetU32LE(b + 16);
  H.REPLYcrc = GetU32LE(b + 20);
  H.ReplyTo = GetS32LE(b + 24);
  H.Reply1st = GetS32LE(b + 28);
  H.ReplyNext = GetS32LE(b + 32);
  H.DateWritten = GetS32LE(b + 36);
  H.DateReceived = GetS32LE(b + 40);
  H.DateProcessed = GetS32LE(b + 44);
  H.MsgNum = GetS32LE(b + 48);
  H.Attribute = GetU32LE(b + 52);
  H.Attribute2 = GetU32LE(b + 56);
  // Not checked against the .JDT size here; LoadHeader rejects a bad offset and clamps the length.
  H.TxtOffset = GetS32LE(b + 60);
  H.TxtLen = GetS32LE(b + 64);
  H.PasswordCRC = GetU32LE(b + 68);
  H.Cost = GetS32LE(b + 72);
  return n >= kJamMsgHdrSize;
}

void EncodeJamMsgHeader(const JamMsgHeader& H, unsigned char* out) {
  std::memcpy(out, H.Signature.data(), 4);
  PutU16LE(out + 4, H.Revision);
  PutU16LE(out + 6, H.ReservedWord);
  PutS32LE(out + 8, H.SubfieldLen);
  PutS32LE(out + 12, H.TimesRead);
  PutU32LE(out + 16, H.MSGIDcrc);
  PutU32LE(out + 20, H.REPLYcrc);
  PutS32LE(out + 24, H.ReplyTo);
  PutS32LE(out + 28, H.Reply1st);
  PutS32LE(out + 32, H.ReplyNext);
  PutS32LE(out + 36, H.DateWritten);
  PutS32LE(out + 40, H.DateReceived);
  PutS32LE(out + 44, H.DateProcessed);
  PutS32LE(out + 48, H.MsgNum);
  PutU32LE(out + 52, H.Attribute);
  PutU32LE(out + 56, H.Attribute2);
  PutS32LE(out + 60, H.TxtOffset);
  PutS32LE(out + 64, H.TxtLen);
  PutU32LE(out + 68, H.PasswordCRC);
  PutS32LE(out + 72, H.Cost);
}

bool DecodeJamIndexRec(const unsigned char* p, size_t n, JamIndexRec& R) {
  ByteReader r(p, n);
  R.UserCRC = r.U32();
  // Read as signed, so the free mark FFFFFFFFh becomes the -1 that MsgExists tests. SeekNext reads
  // this field straight from the index window at byte 4, so a layout change must reach it too.
  R.HdrOffset = r.S32();
  return !r.Failed();
}

void EncodeJamIndexRec(const JamIndexRec& R, unsigned char* out) {
  PutU32LE(out, R.UserCRC);
  PutS32LE(out + 4, R.HdrOffset);
}

bool DecodeJamLastRead(const unsigned char* p, size_t n, JamLastRead& R) {
  ByteReader r(p, n);
  R.UserCRC = r.U32();
  R.UserID = r.S32();
  R.LastReadMsg = r.S32();
  // GetLastRead finds a record by UserID and returns this field, not LastReadMsg.
  R.HighReadMsg = r.S32();
  return !r.Failed();
}

void EncodeJamLastRead(const JamLastRead& R, unsigned char* out) {
  PutU32LE(out, R.UserCRC);
  PutS32LE(out + 4, R.UserID);
  PutS32LE(out + 8, R.LastReadMsg);
  PutS32LE(out + 12, R.HighReadMsg);
}

std::vector<JamSubfieldRef> WalkJamSubfields(const unsigned char* area, size_t held,
                                             int32_t SubfieldLen) {
  std::vector<JamSubfieldRef> out;
  WalkJamSubfields(area, held, SubfieldLen, out);
  return out;
}

void WalkJamSubfields(const unsigned char* area, size_t held, int32_t SubfieldLen,
                      std::vector<JamSubfieldRef>& out) {
  out.clear();
  // Offsets count from the area's start, so the list stays valid for a copy of the area. Only a
  // subfield's start is held against SubfieldLen: with SubfieldLen 10 and a first DatLen of 20,
  // the entry {LoID, 8, 20} is still taken if 28 bytes are held.
  ForEachJamSubfield(area, held, SubfieldLen, [&out](uint16_t LoID, uint32_t DataOffset, uint32_t DatLen) {
    out.push_back({LoID, DataOffset, DatLen});
  });
}

uint32_t NameCrc(std::string_view S) {
  uint32_t crc = 0xFFFFFFFFu;
  // The unsigned type keeps bytes from 80h up from turning negative. "IVAN" and "Ivan" give the
  // same CRC, and an empty name gives the start value FFFFFFFFh.
  for (unsigned char c : S) crc = Crc32Byte(LowerChar(c), crc);
  return crc;
}

uint32_t JamAttrBit(uint32_t Attr) {
  // The whole value is compared, so a mask of several codes is not mapped bit by bit.
  switch (Attr) {
    case attrPrivate: return 0x4;
    case attrCrash: return 0x100;
    case attrReceived: return 0x8;
    case attrSent: return 0x10;
    case attrFileAttach: return 0x2000;
    case attrInTransit: return 0x2;
    case attrOrphan: return 0x40000;
    case attrKillSent: return 0x20;
    case attrLocal: return 0x1;
    case attrHold: return 0x80;
    case attrFileRequest: return 0x1000;
    case attrReturnReceiptRequest: return 0x10000;
    case attrAuditRequest: return 0x20000;
    case attrTypeLocal: return 0x800000;
    case attrTypeEcho: return 0x1000000;
    case attrTypeNet: return 0x2000000;
    default: return 0;
  }
}

std::string JamBaseName(const std::string& P) {
  // Testing for empty first matters, as back() on an empty string is undefined. "AREA." stays as
  // it is, "AREA.OLD" becomes "AREA.OLD." and an empty path becomes ".".
  if (!P.empty() && P.back() == '.') return P;
  return P + ".";
}
