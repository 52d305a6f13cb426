// The Squish base's on-disk format: a data file (.SQD: base header, then frames
// holding the messages), an index file (.SQI: one 12-byte record per message, in
// message order) and a last-read file (.SQL: 4 bytes per user), sharing one base
// name. Message numbers are the unique identifiers kept in the index records.
//
// Every on-disk record is decoded field by field from a byte span; all numbers
// are little-endian. Also here: the recipient hash, the control information split
// into kludge lines, the stored attribute bits and date stamps.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "support/addr.h"
#include "support/dates.h"

constexpr int32_t kSqBaseHeaderSize = 256;
constexpr int32_t kSqFrameHeaderSize = 28;
constexpr int32_t kSqMsgHeaderSize = 238;
constexpr int32_t kSqIndexRecSize = 12;
constexpr uint32_t kSqFrameSignature = 0xAFAE4453;
constexpr uint16_t kSqFrameMessage = 0;
constexpr uint16_t kSqFrameFree = 1;
// The control information is read into a buffer of its length plus one byte,
// which must stay at or below this size.
constexpr int32_t kSqMaxControlBuffer = 65520;

// Base header: the first 256 bytes of the data file.
struct SqBaseHeader {
  uint16_t Len = 0;          // 0: size of this header, 256
  uint16_t Reserved = 0;     // 2
  int32_t NumMsg = 0;        // 4: number of messages
  int32_t HighMsg = 0;       // 8: highest message number in the ordinal sense
  int32_t SkipMsg = 0;       // 12: messages to skip
  int32_t HighWater = 0;     // 16: high-water mark
  int32_t Uid = 0;           // 20: next unique identifier to hand out
  std::array<unsigned char, 80> Base{};  // 24: base name, zero-terminated
  int32_t BeginFrame = 0;    // 104: first message frame (0 = none)
  int32_t LastFrame = 0;     // 108: last message frame
  int32_t FreeFrame = 0;     // 112: first free frame
  int32_t LastFreeFrame = 0; // 116: last free frame
  int32_t EndFrame = 0;      // 120: end of the used file area
  int32_t MaxMsg = 0;        // 124: maximum number of messages
  uint16_t KeepDays = 0;     // 128: days to keep messages
  uint16_t SzSqhdr = 0;      // 130: size of the message header, 238
  std::array<unsigned char, 124> Rsvd{};  // 132: reserved
};

// Frame header at the start of every frame.
struct SqFrameHeader {
  uint32_t Id = 0;           // 0: signature AFAE4453h
  int32_t NextFrame = 0;     // 4: next frame of its chain (0 = none)
  int32_t PrevFrame = 0;     // 8: previous frame of its chain (0 = none)
  int32_t FrameLength = 0;   // 12: length of the frame after this header
  int32_t MsgLength = 0;     // 16: message header + control information + text
  int32_t CLen = 0;          // 20: length of the control information
  uint16_t FrameType = 0;    // 24: 0 = message, 1 = free
  uint16_t Rsvd = 0;         // 26
};

// Message header, directly after the frame header.
struct SqMsgHeader {
  uint32_t Attr = 0;                        // 0: attribute bits
  std::array<unsigned char, 36> From{};     // 4: sender, zero-terminated
  std::array<unsigned char, 36> To{};       // 40: recipient, zero-terminated
  std::array<unsigned char, 72> Subj{};     // 76: subject, zero-terminated
  FidoAddr Orig;                            // 148: zone, net, node, point (signed 16)
  FidoAddr Dest;                            // 156
  uint32_t DateWritten = 0;                 // 164: date word low, time word high
  uint32_t DateArrived = 0;                 // 168
  int16_t UtcOfs = 0;                       // 172: offset from UTC
  int32_t ReplyTo = 0;                      // 174
  std::array<int32_t, 9> Replies{};         // 178
  int32_t UMsgId = 0;                       // 214: unique identifier of this message
  std::array<unsigned char, 20> FtscDate{}; // 218: "DD Mon YY  HH:MM:SS", zero-terminated
};

// Index record: one per message, identifiers rising.
struct SqIndexRec {
  int32_t Ofs = 0;      // frame offset in the data file
  int32_t UMsgId = 0;   // unique identifier
  uint32_t Hash = 0;    // SquishHash of the recipient name
};

// Decoders return False when the span holds fewer bytes than the record.
bool DecodeSqBaseHeader(std::span<const unsigned char> B, SqBaseHeader& H);
bool DecodeSqFrameHeader(std::span<const unsigned char> B, SqFrameHeader& F);
bool DecodeSqMsgHeader(std::span<const unsigned char> B, SqMsgHeader& M);
bool DecodeSqIndexRec(std::span<const unsigned char> B, SqIndexRec& R);
void EncodeSqBaseHeader(const SqBaseHeader& H, std::span<unsigned char, kSqBaseHeaderSize> B);
void EncodeSqFrameHeader(const SqFrameHeader& F, std::span<unsigned char, kSqFrameHeaderSize> B);
void EncodeSqMsgHeader(const SqMsgHeader& M, std::span<unsigned char, kSqMsgHeaderSize> B);
void EncodeSqIndexRec(const SqIndexRec& R, std::span<unsigned char, kSqIndexRecSize> B);

// Hash of a recipient name as kept in the index: only A-Z are lowered.
uint32_t SquishHash(std::string_view Name);

// Splits stored control information into kludge lines: a line starts at every 01h
// byte, zero bytes are left out, each line is ended by a CR and holds at most
// KludgeBufSize - 1 bytes (the rest of a longer kludge is dropped). Bytes before a
// first 01h form a line of their own; a line with no byte at all is not written.
std::string SplitControlInfo(std::span<const unsigned char> Ctrl);
// The same lines stored at Out, which must hold 2 * Ctrl.size() + 16 bytes;
// returns how many bytes were stored. Readable: how many bytes from Ctrl.data()
// on may be read (bytes past Ctrl are looked at only to read in larger steps).
size_t SplitControlInfoInto(std::span<const unsigned char> Ctrl, unsigned char* Out, size_t Readable = 0);


// The stored bit of a common attribute code; 0 when the code does not map.
uint32_t SqAttrBit(uint32_t Code);

// A text into a zero-terminated fixed field: at most MaxLen bytes (and one fewer
// than the field), the rest zero.
template <size_t N>
inline void PutSqField(std::array<unsigned char, N>& Field, const std::string& S, size_t MaxLen) {
  Field.fill(0);
  const size_t L = std::min({S.size(), MaxLen, N - 1});
  std::memcpy(Field.data(), S.data(), L);
}

// A stored stamp (date word low, time word high) into the date record; Sec100
// is left as it was.
inline void SqStampToDate(uint32_t Raw, DateTimeRec& D) {
  const MsgStamp M = MsgStamp::FromPacked(Raw);
  DosStamp S;
  S.Time = M.Time;
  S.Date = M.Date;
  const uint16_t Keep = D.Sec100;
  UnpackDosStamp(S, D);
  D.Sec100 = Keep;
}

inline uint32_t SqDateToStamp(const DateTimeRec& D) {
  DosStamp S;
  PackDosStamp(D, S);
  MsgStamp M;
  M.Date = S.Date;
  M.Time = S.Time;
  return M.Packed();
}

// The name the three files share: the base path and a dot.
std::string SqBaseName(const std::string& P);
