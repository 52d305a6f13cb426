#include "stats/name_decode.h"

namespace {

// The shortest text that may fill a fixed-width field and so have lost the end
// of its last character: the sender's and recipient's fields hold 36 bytes, the
// subject's 72 (some writers keep a closing zero within them).
constexpr size_t kFullName = 35;
constexpr size_t kFullSubject = 71;

}  // namespace

NameRules AreaNameRules(const AreaDef& Area) {
  NameRules r;
  r.Decode = Area.Decode;
  r.IgnoreCase = Area.IgnoreCase;
  // The configuration took only names it knows; anything else stays code page 866.
  r.Default = FindCharset(Area.Charset).value_or(Charset::CP866);
  for (const ChrsMapping& m : Area.ChrsMap)
    if (const auto set = FindCharset(m.Charset)) r.Kludges.Map(m.Kludge, *set);
  return r;
}

Charset MessageCharset(const NameRules& Rules, const MsgBase::CharsetKludges& Kludges) {
  if (Kludges.HasChrs)
    if (const auto set = Rules.Kludges.FromChrs(Kludges.Chrs)) return *set;
  if (Kludges.HasCodepage)
    if (const auto set = Rules.Kludges.FromCodepage(Kludges.Codepage)) return *set;
  return Rules.Default;
}

void DecodeField(Charset Set, std::string_view Bytes, bool Subject, std::string& Out, std::string* Folded) {
  if (IsAscii(Bytes)) {
    Out.append(Bytes);
    if (Folded != nullptr) AppendFoldedAscii(Bytes, *Folded);
    return;
  }
  if (Set != Charset::UTF8 && LooksLikeUtf8(Bytes, Bytes.size() >= (Subject ? kFullSubject : kFullName)))
    Set = Charset::UTF8;
  if (Folded != nullptr) {
    AppendDecodedFolded(Set, Bytes, Out, *Folded);
  } else {
    AppendDecoded(Set, Bytes, Out);
  }
}

void NameReader::Read(MsgBase& Base, const std::string& FromBytes, const std::string& ToBytes,
                      const std::string& SubjBytes) {
  Charset set = rules_.Default;
  if (rules_.Decode) {
    Base.GetCharsetKludges(kludges_);
    // Most messages of an area carry the same kludges as the one before.
    const MsgBase::CharsetKludges& last = lastKludges_;
    if (haveLast_ && kludges_.HasChrs == last.HasChrs && kludges_.HasCodepage == last.HasCodepage &&
        kludges_.Chrs == last.Chrs && kludges_.Codepage == last.Codepage) {
      set = lastSet_;
    } else {
      set = MessageCharset(rules_, kludges_);
      lastKludges_ = kludges_;  // (kludges_ keeps its values: the next are compared with them)
      lastSet_ = set;
      haveLast_ = true;
    }
  }
  Take(set, FromBytes, ToBytes, SubjBytes);
}

void NameReader::Take(Charset Set, std::string_view FromBytes, std::string_view ToBytes,
                      std::string_view SubjBytes) {
  One(From, Set, FromBytes);
  One(To, Set, ToBytes);
  One(Subj, Set, SubjBytes);
}

void NameReader::One(Field F, Charset Set, std::string_view Bytes) {
  raw_[F] = Bytes;
  std::string& key = key_[F];
  if (rules_.IgnoreCase) key.clear();
  if (rules_.Decode) {
    std::string& shown = shown_[F];
    shown.clear();
    DecodeField(Set, Bytes, F == Subj, shown, rules_.IgnoreCase ? &key : nullptr);
  } else if (rules_.IgnoreCase) {
    AppendFoldedCp866(Bytes, key);
  }
}
