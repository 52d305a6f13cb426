/*
 * Posts a text into an echo by writing one packet file into the post directory. PostIntoEcho
 * splits the text, takes a run of serials from the clock or the state file, whichever is further
 * on, records the last of them, sweeps old temporary packets and writes the packet under a name
 * made from a serial. The order matters: the state file is saved before the sweep, which reads its
 * time as the present, and before the packet, so a later failure costs serials instead of
 * repeating them.
 */
#include "post/post_writer.h"

#include <vector>

#include "post/packet.h"
#include "support/clock.h"
#include "support/dates.h"
#include "support/flavour.h"
#include "support/helpers.h"  // HexLong
#include "support/platform/platform.h"
#include "support/product.h"
#include "support/text.h"
#include "support/whole_file.h"

namespace {

constexpr const char* kSerialStateName = "norvel.seq";
// How many names after the first a packet tries before it gives up.
constexpr uint32_t kNameTries = 256;

std::string InDir(const std::string& Dir, std::string_view Name) {
  std::string Path = Dir;
  if (!Path.empty() && Path.back() != '/' && Path.back() != '\\') Path += platform::PathSeparator();
  Path += Name;
  return Path;
}

bool Exists(const std::string& Path, bool* IsDir = nullptr) {
  uint32_t Attr = 0;
  int Error = 0;
  if (!platform::GetFileAttr(Path, &Attr, &Error)) return false;
  if (IsDir) *IsDir = (Attr & platform::kAttrDirectory) != 0;
  return true;
}

// A missing, unreadable, empty or malformed file gives nullopt, and FirstSerial then goes by the
// clock alone.
std::optional<uint32_t> ReadSerialState(const std::string& Dir) {
  int Error = 0;
  auto File = platform::OpenFile(InDir(Dir, kSerialStateName), platform::Access::Read,
                                 platform::Share::DenyNone, &Error);
  if (!File) return std::nullopt;
  // Room for the 8 digits and the CR LF that SaveSerialState writes.
  char Buf[16];
  const int64_t Got = File->Read(Buf, sizeof Buf);
  if (Got <= 0) return std::nullopt;
  return DecodeSerialState(std::string_view(Buf, static_cast<size_t>(Got)));
}

// Replaces the state file by the last serial used.
bool SaveSerialState(const std::string& Dir, uint32_t Last) {
  return ReplaceFileWith(InDir(Dir, kSerialStateName), HexLong(Last) + "\r\n");
}

// Seconds since 1970 of a directory entry's time (local, two-second steps).
int64_t EntrySeconds(uint32_t Time) {
  DateTimeRec D;
  UnpackDosStamp(DosStamp::FromPacked(Time), D);
  DateTimeRec Epoch;
  Epoch.Year = 1970;
  Epoch.Month = 1;
  Epoch.Day = 1;
  // The cast makes the product 64-bit, as seconds since 1970 outgrow a signed 32-bit number in
  // 2038. No zone is applied, since the sweep uses just the difference of two entries.
  return (static_cast<int64_t>(DateToJulian(D)) - DateToJulian(Epoch)) * 86400 + D.Hour * 3600 +
         D.Min * 60 + D.Sec;
}

bool IsHexDigit(char C) {
  return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

}  // namespace

bool IsPacketLeftover(std::string_view Name) {
  // Eight hex digits, ".pkt" and ".tmp" make 16; checking the length first keeps the indexing
  // below in range.
  if (Name.size() != 16) return false;
  for (size_t I = 0; I < 8; ++I)
    if (!IsHexDigit(Name[I])) return false;
  const std::string_view Ext = Name.substr(8);
  return LowerStr(Ext) == ".pkt.tmp";
}

void RemoveLeftoverPackets(const std::string& Dir) {
  const auto Find = platform::NewDirFind();
  platform::FindEntry E;
  // The state file was written just now: its time is the file system's "now",
  // whatever clock the run itself goes by.
  if (!Find->First(InDir(Dir, kSerialStateName), 0, &E)) return;
  // Taken here because the next search overwrites E.
  const int64_t Now = EntrySeconds(E.Time);
  std::vector<std::string> Stale;
  for (bool Found = Find->First(InDir(Dir, "*.tmp"), 0, &E); Found; Found = Find->Next(&E))
    if (IsPacketLeftover(E.Name) && Now - EntrySeconds(E.Time) >= kLeftoverSeconds)
      Stale.push_back(E.Name);
  Find->Close();
  // Deleted after the search is closed, so the directory is not changed by this loop while it is
  // being listed. A failed deletion is ignored and leaves the file for a later sweep.
  for (const std::string& Name : Stale) platform::DeleteFile(InDir(Dir, Name));
}

namespace {

}  // namespace

uint32_t ClockSerial(const platform::LocalTime& T) {
  DateTimeRec D;
  D.Year = static_cast<uint16_t>(T.Year);
  D.Month = static_cast<uint16_t>(T.Month);
  D.Day = static_cast<uint16_t>(T.Day);
  // Days since 1970-01-01 by the Julian day numbers of both dates.
  D.Hour = D.Min = D.Sec = 0;
  DateTimeRec Epoch;
  Epoch.Year = 1970;
  Epoch.Month = 1;
  Epoch.Day = 1;
  const int64_t Days = static_cast<int64_t>(DateToJulian(D)) - DateToJulian(Epoch);
  // For 1970-01-02 00:00:10 this is 1 * 86400 + 10 = 86410.
  const int64_t Secs = Days * 86400 + T.Hour * 3600 + T.Min * 60 + T.Sec;
  return static_cast<uint32_t>(Secs);
}

uint32_t FirstSerial(uint32_t Clock, std::optional<uint32_t> LastUsed) {
  // A clock that stands still or was set back must not repeat a serial: clock 100 after serial 105
  // gives 106, while after 99 it stays 100.
  if (LastUsed && Clock <= *LastUsed) return *LastUsed + 1;
  return Clock;
}

std::optional<uint32_t> DecodeSerialState(std::string_view Bytes) {
  if (Bytes.size() < 8) return std::nullopt;
  uint32_t V = 0;
  for (size_t I = 0; I < 8; ++I) {
    const char C = Bytes[I];
    uint32_t Digit = 0;
    if (C >= '0' && C <= '9')
      Digit = static_cast<uint32_t>(C - '0');
    else if (C >= 'a' && C <= 'f')
      Digit = static_cast<uint32_t>(C - 'a' + 10);
    else if (C >= 'A' && C <= 'F')
      Digit = static_cast<uint32_t>(C - 'A' + 10);
    else
      return std::nullopt;
    V = V << 4 | Digit;
  }
  return V;
}

std::optional<std::string> WritePacketFile(const std::string& Dir, std::string_view Bytes,
                                           uint32_t NameSerial) {
  // From 1234abcd.pkt the next name tried is 1234abce.pkt, so the file's name can differ from the
  // first message's serial.
  for (uint32_t K = 0; K < kNameTries; ++K) {
    const std::string Name = HexLong(NameSerial + K) + ".pkt";
    // This check reserves nothing: another run may take the name before the file is created, which
    // is why a refusal is looked into below.
    if (Exists(InDir(Dir, Name))) continue;
    if (CreateFileWith(InDir(Dir, Name), Bytes)) return Name;
    // Refused: the name, or its temporary file, is another run's (then the next
    // name is tried), or the file could not be written at all.
    if (!Exists(InDir(Dir, Name)) && !Exists(InDir(Dir, Name + ".tmp"))) return std::nullopt;
  }
  return std::nullopt;
}

PostOutcome PostIntoEcho(const PostSetup& Setup, const PostRequest& Request) {
  if (!Setup.HaveAddress || Setup.PostDir.empty()) return PostOutcome::NotConfigured;
  bool IsDir = false;
  if (!Exists(Setup.PostDir, &IsDir) || !IsDir) return PostOutcome::WriteFailed;

  PostEnvelope H;
  H.Address = Setup.Address;
  H.Area = Request.Area;
  H.From = Request.From;
  H.To = Request.To;
  H.Subject = Request.Subject.empty() ? "Statistics of " + Request.Area : Request.Subject;
  H.Origin = Setup.Origin;
  H.Chrs = Request.Chrs;
  H.Pid = std::string(kProductName) + "/" + PlatformWord() + " " + std::string(kProductVersion);
  // Read once, so the header, the date fields and the clock serial come from the same moment.
  H.Written = ClockNow();
  H.UtcOffset = ClockUtcOffset();

  const auto Parts = SplitPost(Request.Text, Setup.PostSize);
  const uint32_t First = FirstSerial(ClockSerial(H.Written), ReadSerialState(Setup.PostDir));
  // SplitPost gives at least one part, so the subtraction is sound: 3 parts from serial 100 end at
  // 102.
  const uint32_t Last = First + static_cast<uint32_t>(Parts.size()) - 1;
  // The serials are taken before the packet appears, so that a later run never
  // gives them again even when this one stops half-way.
  if (!SaveSerialState(Setup.PostDir, Last)) return PostOutcome::WriteFailed;
  RemoveLeftoverPackets(Setup.PostDir);
  const std::string Bytes = PacketBytes(H.Address, H.Address, H.Written, PostMessages(H, Parts, First));
  return WritePacketFile(Setup.PostDir, Bytes, First) ? PostOutcome::Done : PostOutcome::WriteFailed;
}

std::string_view PostOutcomeText(PostOutcome Outcome) {
  switch (Outcome) {
    case PostOutcome::Done:
      return "done.";
    case PostOutcome::NotConfigured:
      return "No address or postdir defined.";
    case PostOutcome::WriteFailed:
      // Leaves the switch for the text below, which also serves a value outside the enum.
      break;
  }
  return "Unable to write packet.";
}
