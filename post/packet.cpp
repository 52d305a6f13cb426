/*
 * Builds a packet as one byte string by appending its fields in layout order. Word writes the
 * 16-bit numbers and Field the zero-ended texts. PacketBytes joins the header, the messages in the
 * order given and a closing zero word, which stands where the type word of a further message would
 * be. No offset is computed: the order of the appends is the layout, and moving or resizing one
 * shifts all that follows.
 */
#include "post/packet.h"

#include "support/bytes.h"

namespace {

// The product code 00FEh: a program with no code of its own registered.
constexpr unsigned char kProductLow = 0xFE;
constexpr unsigned char kProductHigh = 0x00;
// The program's version 0.2 as the revision bytes.
constexpr unsigned char kRevisionMajor = 0;
constexpr unsigned char kRevisionMinor = 2;
constexpr uint16_t kCapabilityWord = 0x0001;
constexpr uint16_t kPacketType = 2;
constexpr uint16_t kPackedMessageType = 2;
constexpr size_t kDateField = 20;

// Keeps the low 16 bits of V and writes the low byte first: 5020 (139Ch) goes out as 9C 13.
void Word(std::string& Out, int V) {
  unsigned char B[2];
  PutU16LE(B, static_cast<uint16_t>(V));
  Out.append(reinterpret_cast<const char*>(B), 2);
}

// S cut to Max bytes, zero bytes made spaces, then a zero byte.
void Field(std::string& Out, const std::string& S, size_t Max) {
  std::string F = S.substr(0, Max);
  for (char& C : F)
    if (C == '\0') C = ' ';
  Out += F;
  Out += '\0';
}

}  // namespace

std::string PacketHeaderBytes(const FidoAddr& Orig, const FidoAddr& Dest,
                              const platform::LocalTime& Created) {
  std::string Out;
  Out.reserve(kPacketHeaderSize);
  Word(Out, Orig.Node);
  Word(Out, Dest.Node);
  Word(Out, Created.Year);
  // Created counts months from 1 and the header from 0, so December goes out as 11.
  Word(Out, Created.Month - 1);
  Word(Out, Created.Day);
  Word(Out, Created.Hour);
  Word(Out, Created.Min);
  Word(Out, Created.Sec);
  Word(Out, 0);  // baud
  Word(Out, kPacketType);
  Word(Out, Orig.Net);
  Word(Out, Dest.Net);
  Out += static_cast<char>(kProductLow);
  Out += static_cast<char>(kRevisionMajor);
  Out.append(8, '\0');  // no password
  Word(Out, Orig.Zone);
  Word(Out, Dest.Zone);
  Word(Out, 0);  // auxiliary net: the origin net above is the real one
  Word(Out, static_cast<uint16_t>((kCapabilityWord << 8) | (kCapabilityWord >> 8)));
  Out += static_cast<char>(kProductHigh);
  Out += static_cast<char>(kRevisionMinor);
  Word(Out, kCapabilityWord);
  Word(Out, Orig.Zone);
  Word(Out, Dest.Zone);
  Word(Out, Orig.Point);
  Word(Out, Dest.Point);
  Out.append(4, '\0');  // product data
  return Out;
}

std::string PackedMessageBytes(const PackedMessage& M) {
  std::string Out;
  Out.reserve(14 + kDateField + M.To.size() + M.From.size() + M.Subject.size() + M.Text.size() + 4);
  Word(Out, kPackedMessageType);
  Word(Out, M.Orig.Node);
  Word(Out, M.Dest.Node);
  Word(Out, M.Orig.Net);
  Word(Out, M.Dest.Net);
  Word(Out, 0);  // attribute
  Word(Out, 0);  // cost
  // Cutting to 19 before padding to 20 leaves at least one zero byte at the end; this fixed-width
  // field does not go through Field, which would add one.
  std::string Date = M.DateText.substr(0, kDateField - 1);
  Date.resize(kDateField, '\0');
  Out += Date;
  Field(Out, M.To, kMaxPostName);
  Field(Out, M.From, kMaxPostName);
  Field(Out, M.Subject, kMaxPostSubject);
  // With its own size as the limit the text is not cut, but its zero bytes still become spaces.
  Field(Out, M.Text, M.Text.size());
  return Out;
}

std::string PacketBytes(const FidoAddr& Orig, const FidoAddr& Dest,
                        const platform::LocalTime& Created,
                        const std::vector<PackedMessage>& Messages) {
  std::string Out = PacketHeaderBytes(Orig, Dest, Created);
  for (const PackedMessage& M : Messages) Out += PackedMessageBytes(M);
  Word(Out, 0);
  return Out;
}
