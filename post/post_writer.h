// Posting a text into an echo: the messages of the post go into one fresh packet in
// the directory a tosser tosses from (its local inbound), which then stores,
// dupe-checks and exports them as any incoming mail. No message base is written.
//
// The packet is written under a temporary name, <8 hex digits>.pkt.tmp, and then
// moved to a fresh <8 hex digits>.pkt that no existing file has, so a tosser never
// sees half a packet and no file is ever replaced; a failure leaves nothing behind.
// A temporary packet that a run stopped half-way (killed, or the machine went
// down) left behind is removed by a later post into the same directory once it is
// a minute old (a younger one may be another run's at work).
//
// MSGID serials: the local time in seconds since 1970, kept above the last serial
// used, which the file norvel.seq in the post directory holds (eight hex digits).
// A missing or unreadable norvel.seq leaves the clock alone to choose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "post/post_message.h"
#include "support/addr.h"

// The post settings of the configuration, shared by every post of a run.
struct PostSetup {
  bool HaveAddress = false;  // false: no (valid) address line
  FidoAddr Address;
  std::string PostDir;       // empty: none
  std::string Origin = "Norvel echo statistics";
  size_t PostSize = kDefaultPostSize;
};

// One post: the echo, the names and the text.
struct PostRequest {
  std::string Area;     // the echo's tag
  std::string From = "Norvel";
  std::string To = "All";
  std::string Subject;  // empty: "Statistics of <Area>"
  std::string Chrs = "CP866 2";  // the text's character set, as the CHRS kludge names it
  PostText Text;
};

enum class PostOutcome { Done, NotConfigured, WriteFailed };

// Writes the packet of one post: the text split into parts of at most
// Setup.PostSize body bytes, dated by the clock (support/clock.h).
PostOutcome PostIntoEcho(const PostSetup& Setup, const PostRequest& Request);
// What completes the console line "Posting statistic into [TAG]... ":
// "done.", "No address or postdir defined." or "Unable to write packet.".
std::string_view PostOutcomeText(PostOutcome Outcome);

// The serial the clock gives: the local time's seconds since 1970-01-01 00:00:00.
uint32_t ClockSerial(const platform::LocalTime& T);
// The first of a run of serials: the clock's, unless that is not above the last
// one used (a clock set back, or several posts within a second); then the last
// one plus one.
uint32_t FirstSerial(uint32_t Clock, std::optional<uint32_t> LastUsed);
// The state file's last serial: its leading eight hex digits (either case).
std::optional<uint32_t> DecodeSerialState(std::string_view Bytes);

// Writes Bytes into directory Dir under a temporary name and moves them to a fresh
// "<8 hex>.pkt", trying the name of NameSerial, then of the next serials. Returns the
// packet's name (without its directory), or nothing when it could not be written
// (nothing is then left behind).
// A temporary packet's name: eight hex digits and ".pkt.tmp" (any letter case).
bool IsPacketLeftover(std::string_view Name);
// How old a temporary packet must be, in seconds, before RemoveLeftoverPackets
// takes it for a stopped run's.
inline constexpr int64_t kLeftoverSeconds = 60;
// Removes from Dir the temporary packets written at least kLeftoverSeconds before
// the serial state file (just written by the post that calls this).
void RemoveLeftoverPackets(const std::string& Dir);

std::optional<std::string> WritePacketFile(const std::string& Dir, std::string_view Bytes,
                                           uint32_t NameSerial);
