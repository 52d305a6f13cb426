// How the scan reads the names of an area's messages (sender, recipient,
// subject) when the area asks for more than their bytes: decoded by the
// character set the message's CHRS or CODEPAGE kludge names, and counted without
// regard to letter case.
#pragma once

#include <string>
#include <string_view>

#include "config/area_def.h"
#include "msgbase/msg_base.h"
#include "support/charset.h"

struct NameRules {
  bool Decode = false;                  // decode by the message's character set
  Charset Default = Charset::CP866;     // for a message without a usable kludge
  KludgeCharsets Kludges;               // how kludge names are read
  bool IgnoreCase = false;              // count by folded text
  // False: names are counted by their bytes, as they always were.
  bool Active() const { return Decode || IgnoreCase; }
};

// The rules of an area's settings (decode, charset, chrsmap, ignorecase).
NameRules AreaNameRules(const AreaDef& Area);

// The character set of a message by its kludges: the set the CHRS kludge names,
// else the one the CODEPAGE kludge names, else Rules.Default (no kludge, no name
// in it, or a name no rule knows).
Charset MessageCharset(const NameRules& Rules, const MsgBase::CharsetKludges& Kludges);

// One message's names as the scan counts them: Shown as a report shows them
// (UTF-8 when the rules decode, else the bytes), Key what an entry is found by
// (Shown folded when the rules ignore case, else Shown itself).
class NameReader {
 public:
  explicit NameReader(const NameRules& Rules) : rules_(Rules) {}

  enum Field { From = 0, To = 1, Subj = 2 };

  // The loaded message's names (as GetNames gave them) read by the rules; its
  // kludges are looked at only when the rules decode.
  void Read(MsgBase& Base, const std::string& FromBytes, const std::string& ToBytes,
            const std::string& SubjBytes);
  // The same for names whose message is in Set.
  void Take(Charset Set, std::string_view FromBytes, std::string_view ToBytes, std::string_view SubjBytes);

  std::string_view Shown(Field F) const { return rules_.Decode ? std::string_view(shown_[F]) : raw_[F]; }
  std::string_view Key(Field F) const { return rules_.IgnoreCase ? std::string_view(key_[F]) : Shown(F); }

 private:
  void One(Field F, Charset Set, std::string_view Bytes);

  // A copy of its own: the reader asks for the rules at every name, and where
  // they were made (a walk's stack) the walk's thread writes all the time.
  const NameRules rules_;
  MsgBase::CharsetKludges kludges_;
  // The kludges of the message before and the set they gave.
  MsgBase::CharsetKludges lastKludges_;
  Charset lastSet_ = Charset::CP866;
  bool haveLast_ = false;
  std::string_view raw_[3];
  std::string shown_[3], key_[3];  // their memory reused from one message to the next
};

// Bytes of a field as UTF-8 by the message's set: a field that is well-formed
// UTF-8 beyond ASCII is read as UTF-8 whatever a single-byte set says (software
// writes UTF-8 without a kludge, or under a kludge of code page 437), and may end
// in a character cut short when it fills a fixed-width name field. Appended to Out;
// with Folded, the same folded (AppendFolded) appended there.
void DecodeField(Charset Set, std::string_view Bytes, bool Subject, std::string& Out,
                 std::string* Folded = nullptr);
