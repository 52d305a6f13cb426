// A writer of FidoNet packets for tests: FTS-0001 packets of type 2+ (the
// capability word of FSC-0039/FSC-0048) holding echomail messages, built from a
// list of messages that the writer keeps as the ground truth of what was sent.
//
//   pkt::PacketWriter W({{2, 5020, 100, 0}, {2, 5020, 999, 0}, {2024, 3, 1, 12, 0, 0}});
//   pkt::EchoMessage M;
//   M.Area = "RU.TEST"; M.From = "Ivan Petrov"; M.To = "All"; M.Subject = "Hello";
//   M.Written = {2024, 3, 1, 11, 30, 0};
//   M.DateText = pkt::FtsDateText(M.Written);
//   M.Body = {"Hello All!", "", "> quoted"};
//   M.Tear = "--- editor 1.0";
//   M.Origin = " * Origin: A node (2:5020/103)";
//   M.SeenBy = {"5020/100 5020/103"};
//   M.Path = {"5020/103 100"};
//   W.Add(M);
//   std::string Bytes = W.Bytes();       // the packet file
//   W.Messages();                        // what went into it, in packet order
//
// Texts are single bytes (code page 866 for Cyrillic); nothing is converted.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pkt {

struct Address {
  int Zone = 0, Net = 0, Node = 0, Point = 0;
};

// A civil date and time without a zone.
struct DateTime {
  int Year = 1980, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
};

// "DD Mon YY  HH:MM:SS", the FTS-0001 form (19 characters).
std::string FtsDateText(const DateTime& D);
// "Www DD Mon YY HH:MM", the SEAdog form (19 characters).
std::string SeadogDateText(const DateTime& D);
// The code page 866 bytes of a UTF-8 text of ASCII and Russian letters (other
// characters become "?"), so that tests can be written readably.
std::string Cp866(const std::string& Utf8);
// Days since 1970-01-01 of a civil date (negative before it).
long DaysFromCivil(int Year, int Month, int Day);
// The civil date and time of a count of seconds since 1970-01-01 00:00:00.
DateTime FromUnixSeconds(long long Seconds);

struct EchoMessage {
  std::string Area;     // the AREA: line's tag
  std::string From;     // written as given: tossers refuse more than 35 characters
  std::string To;       // likewise 35
  std::string Subject;  // likewise 71
  std::string DateText; // the 20-byte date field, cut to 19 characters
  DateTime Written;     // the date DateText stands for (ground truth only)
  Address Orig;         // the packed message's origin node (net/node only)
  Address Dest;         // its destination node (net/node only)
  uint16_t Attribute = 0;
  std::vector<std::string> Kludges;  // "MSGID: 2:5020/103 1a2b3c4d", without the 01h
  std::vector<std::string> Body;     // text lines between the kludges and the tear line
  std::string Tear;                  // the whole tear line; empty: none
  std::string Origin;                // the whole Origin line; empty: none
  std::vector<std::string> SeenBy;   // what follows "SEEN-BY: " on each line
  std::vector<std::string> Path;     // what follows "\x01PATH: " on each line
  std::string LineEnd = "\r";        // "\r\n" writes lines ended by CR LF
  bool EmptyText = false;            // the text is the AREA line alone

  // The message text as it stands in the packet, without its ending zero byte.
  std::string PacketText() const;
};

struct PacketHeader {
  Address Orig;
  Address Dest;
  DateTime Created;
  std::string Password;  // at most 8 characters
};

class PacketWriter {
 public:
  explicit PacketWriter(PacketHeader Header) : Header_(std::move(Header)) {}

  void Add(EchoMessage M) { Messages_.push_back(std::move(M)); }
  // The messages in packet order: the ground truth of this packet.
  const std::vector<EchoMessage>& Messages() const { return Messages_; }
  // The packet file: a 58-byte header, the packed messages, two zero bytes.
  std::string Bytes() const;

 private:
  PacketHeader Header_;
  std::vector<EchoMessage> Messages_;
};

}  // namespace pkt
