// FidoNet packets of type 2+ (the 58-byte header with the capability word 0001h,
// zones and points filled in) holding packed messages of type 2. Pure functions
// over bytes; nothing here touches a file.
//
// Header, every number a little-endian 16-bit word:
//   0 origin node       2 destination node   4 year        6 month (0 = January)
//   8 day              10 hour              12 minute     14 second
//  16 baud (0)         18 packet type (2)   20 origin net 22 destination net
//  24 product code, low byte   25 revision, major   26 password (8 bytes, zero-filled)
//  34 origin zone      36 destination zone  38 auxiliary net (0)
//  40 capability word, byte-swapped copy (0100h)
//  42 product code, high byte  43 revision, minor   44 capability word (0001h)
//  46 origin zone      48 destination zone  50 origin point  52 destination point
//  54 product data (4 bytes, zero)
// Packed message: type word 2, origin node, destination node, origin net,
// destination net, attribute, cost; the 20-byte date field ("DD Mon YY  HH:MM:SS"
// and a zero byte); then to, from, subject and the text, each ended by a zero
// byte. The packet ends with a zero word.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/addr.h"
#include "support/platform/platform.h"

constexpr size_t kPacketHeaderSize = 58;
// The longest names and subject a packed message carries (their fields in a
// message base hold one byte more for the terminator).
constexpr size_t kMaxPostName = 35;
constexpr size_t kMaxPostSubject = 71;

struct PackedMessage {
  FidoAddr Orig;          // net/node go into the packed header
  FidoAddr Dest;
  std::string DateText;   // "DD Mon YY  HH:MM:SS"; cut to 19 bytes
  std::string To;         // cut to 35 bytes
  std::string From;       // cut to 35 bytes
  std::string Subject;    // cut to 71 bytes
  std::string Text;       // the message text, without its ending zero byte
};

// The 58 header bytes of a packet from Orig to Dest made at Created.
std::string PacketHeaderBytes(const FidoAddr& Orig, const FidoAddr& Dest,
                              const platform::LocalTime& Created);
// One packed message. A zero byte inside a name, the subject or the text would end
// that field early: each becomes a space.
std::string PackedMessageBytes(const PackedMessage& M);
// The whole packet: header, the messages in order, the final zero word.
std::string PacketBytes(const FidoAddr& Orig, const FidoAddr& Dest,
                        const platform::LocalTime& Created,
                        const std::vector<PackedMessage>& Messages);
