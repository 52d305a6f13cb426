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

void DecodeField(Charset Set, std::string_view Bytes, bool Subject, std::string& Out) {
  if (Set != Charset::UTF8 && LooksLikeUtf8(Bytes, Bytes.size() >= (Subject ? kFullSubject : kFullName)))
    Set = Charset::UTF8;
  AppendDecoded(Set, Bytes, Out);
}

void NameReader::Read(MsgBase& Base, const std::string& FromBytes, const std::string& ToBytes,
                      const std::string& SubjBytes) {
  Charset set = rules_.Default;
  if (rules_.Decode) {
    Base.GetCharsetKludges(kludges_);
    set = MessageCharset(rules_, kludges_);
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
  if (rules_.Decode) {
    shown_[F].clear();
    DecodeField(Set, Bytes, F == Subj, shown_[F]);
  }
  if (rules_.IgnoreCase) {
    key_[F].clear();
    if (rules_.Decode) {
      AppendFolded(shown_[F], key_[F]);
    } else {
      AppendFoldedCp866(Bytes, key_[F]);
    }
  }
}
