#include "support/charset.h"

#include <algorithm>
#include <cstring>

#include "support/charset_tables.h"

namespace {

struct NamedSet {
  std::string_view Name;  // upper case
  Charset Set;
};

// The sets' own names first (in the order of Charset), then the aliases in use.
constexpr NamedSet kNames[] = {
    {"CP437", Charset::CP437},
    {"CP850", Charset::CP850},
    {"CP852", Charset::CP852},
    {"CP866", Charset::CP866},
    {"CP1250", Charset::CP1250},
    {"CP1251", Charset::CP1251},
    {"CP1252", Charset::CP1252},
    {"KOI8-R", Charset::KOI8R},
    {"KOI8-U", Charset::KOI8U},
    {"ISO-8859-1", Charset::ISO8859_1},
    {"ISO-8859-2", Charset::ISO8859_2},
    {"ISO-8859-5", Charset::ISO8859_5},
    {"ISO-8859-15", Charset::ISO8859_15},
    {"UTF-8", Charset::UTF8},
    // Aliases.
    {"IBMPC", Charset::CP437},
    {"IBM437", Charset::CP437},
    {"PC-8", Charset::CP437},
    {"IBM850", Charset::CP850},
    {"IBM852", Charset::CP852},
    {"+7_FIDO", Charset::CP866},
    {"+7", Charset::CP866},
    {"RUFIDO", Charset::CP866},
    {"IBM866", Charset::CP866},
    {"ALT", Charset::CP866},
    {"WINDOWS-1250", Charset::CP1250},
    {"WIN1250", Charset::CP1250},
    {"WINDOWS-1251", Charset::CP1251},
    {"WIN1251", Charset::CP1251},
    {"WINDOWS-1252", Charset::CP1252},
    {"WIN1252", Charset::CP1252},
    {"KOI8R", Charset::KOI8R},
    {"KOI8", Charset::KOI8R},
    {"KOI8U", Charset::KOI8U},
    {"LATIN-1", Charset::ISO8859_1},
    {"LATIN1", Charset::ISO8859_1},
    {"ISO8859-1", Charset::ISO8859_1},
    {"ISO_8859-1", Charset::ISO8859_1},
    {"LATIN-2", Charset::ISO8859_2},
    {"LATIN2", Charset::ISO8859_2},
    {"ISO8859-2", Charset::ISO8859_2},
    {"ISO_8859-2", Charset::ISO8859_2},
    {"ISO8859-5", Charset::ISO8859_5},
    {"ISO_8859-5", Charset::ISO8859_5},
    {"LATIN-9", Charset::ISO8859_15},
    {"LATIN9", Charset::ISO8859_15},
    {"ISO8859-15", Charset::ISO8859_15},
    {"ISO_8859-15", Charset::ISO8859_15},
    {"UTF8", Charset::UTF8},
};

std::string Upper(std::string_view S) {
  std::string r(S);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first blank-separated word of S.
std::string_view FirstWord(std::string_view S) {
  size_t b = 0;
  while (b < S.size() && IsBlank(S[b])) ++b;
  size_t e = b;
  while (e < S.size() && !IsBlank(S[e])) ++e;
  return S.substr(b, e - b);
}

// The result of reading one UTF-8 character: its code, whether it was well
// formed, and whether it was a sequence broken by the end of the text.
struct Utf8Step {
  char32_t Code;
  bool Valid;
  bool CutByEnd;
};

Utf8Step Step(std::string_view S, size_t& I) {
  const auto b0 = static_cast<unsigned char>(S[I++]);
  if (b0 < 0x80) return {b0, true, false};
  int need;
  char32_t code;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    code = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    code = b0 & 0x0Fu;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    code = b0 & 0x07u;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return {kReplacement, false, false};
  }
  for (int k = 0; k < need; ++k) {
    if (I >= S.size()) return {kReplacement, false, true};
    const auto b = static_cast<unsigned char>(S[I]);
    if (b < lo || b > hi) return {kReplacement, false, false};
    lo = 0x80;
    hi = 0xBF;
    code = (code << 6) | (b & 0x3Fu);
    ++I;
  }
  return {code, true, false};
}

// The length of the ASCII run at the start of S, eight bytes a step.
size_t AsciiRun(std::string_view S) {
  size_t i = 0;
  for (; i + 8 <= S.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, S.data() + i, 8);
    if ((w & 0x8080808080808080ull) != 0) break;
  }
  while (i < S.size() && static_cast<unsigned char>(S[i]) < 0x80) ++i;
  return i;
}

// A character as UTF-8, ready to be copied whole: Length of the four bytes count.
struct alignas(8) Utf8Code {
  char Bytes[4];
  uint32_t Length;
};

Utf8Code Utf8CodeOf(char32_t C) {
  std::string s;
  AppendUtf8(s, C);
  Utf8Code e{};
  std::memcpy(e.Bytes, s.data(), s.size());
  e.Length = static_cast<uint32_t>(s.size());
  return e;
}

// Each byte of a single-byte set as UTF-8, as it is and folded.
struct ByteTables {
  Utf8Code Decoded[256], Folded[256];
};

const ByteTables& TablesOf(Charset Set) {
  using charset_tables::kSingleByteSets;
  static const auto* const all = [] {
    static ByteTables t[kSingleByteSets];
    for (size_t s = 0; s < kSingleByteSets; ++s)
      for (char32_t b = 0; b < 256; ++b) {
        const char32_t c = b < 0x80 ? b : charset_tables::kHighHalf[s][b - 0x80];
        t[s].Decoded[b] = Utf8CodeOf(c);
        t[s].Folded[b] = Utf8CodeOf(FoldCase(c));
      }
    return t;
  }();
  return all[static_cast<size_t>(Set)];
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Eight ASCII bytes with the capitals A-Z made small: a byte gains the 20h bit
// where adding 80h - 'A' sets its top bit and adding 80h - 'Z' - 1 does not (no
// sum carries into the next byte: every byte is below 80h).
inline uint64_t FoldAscii8(uint64_t W) {
  const uint64_t capitals = ((W + kOnes * (0x80 - 'A')) ^ (W + kOnes * (0x80 - 'Z' - 1))) & kHighBits;
  return W | (capitals >> 2);
}

// N ASCII bytes (every byte below 80h) at P folded into D: eight at a time, the
// last eight (or four) taken again where N is not a multiple (folding a folded
// byte changes nothing).
void FoldAsciiInto(const char* P, size_t N, char* D) {
  if (N >= 8) {
    for (size_t i = 0; i + 8 < N; i += 8) {
      uint64_t w;
      std::memcpy(&w, P + i, 8);
      w = FoldAscii8(w);
      std::memcpy(D + i, &w, 8);
    }
    uint64_t w;
    std::memcpy(&w, P + N - 8, 8);
    w = FoldAscii8(w);
    std::memcpy(D + N - 8, &w, 8);
  } else if (N >= 4) {
    uint32_t a, b;
    std::memcpy(&a, P, 4);
    std::memcpy(&b, P + N - 4, 4);
    const auto fa = static_cast<uint32_t>(FoldAscii8(a));
    const auto fb = static_cast<uint32_t>(FoldAscii8(b));
    std::memcpy(D, &fa, 4);
    std::memcpy(D + N - 4, &fb, 4);
  } else {
    for (size_t i = 0; i < N; ++i) {
      const auto c = static_cast<unsigned char>(P[i]);
      D[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    }
  }
}

// The eight bytes at P + I into W when the text holds eight from there and all
// are ASCII.
inline bool EightAscii(const char* P, size_t I, size_t N, uint64_t& W) {
  if (I + 8 > N || static_cast<unsigned char>(P[I]) >= 0x80) return false;
  std::memcpy(&W, P + I, 8);
  return (W & kHighBits) == 0;
}

// Where the UTF-8 of Bytes bytes goes, at most four for each: Out grown by the
// most it can take, shrunk at the end.
class Writer {
 public:
  Writer(std::string& Out, size_t Bytes) : out_(Out), at_(Out.size()) {
    Out.resize(at_ + 4 * Bytes);
    d_ = Out.data() + at_;
  }
  ~Writer() { out_.resize(static_cast<size_t>(d_ - out_.data())); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  void Put8(uint64_t W) {
    std::memcpy(d_, &W, 8);
    d_ += 8;
  }
  void Put(const Utf8Code& E) {
    std::memcpy(d_, E.Bytes, 4);
    d_ += E.Length;
  }
  void PutByte(char B) { *d_++ = B; }
  // C (at most U+10FFFF) as UTF-8: at most four bytes, written for each byte of
  // the text read it was read from (one where it replaces an ill-formed byte).
  void PutCode(char32_t C) {
    if (C < 0x80) {
      *d_++ = static_cast<char>(C);
    } else if (C < 0x800) {
      *d_++ = static_cast<char>(0xC0 | (C >> 6));
      *d_++ = static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
      *d_++ = static_cast<char>(0xE0 | (C >> 12));
      *d_++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
      *d_++ = static_cast<char>(0x80 | (C & 0x3F));
    } else {
      *d_++ = static_cast<char>(0xF0 | (C >> 18));
      *d_++ = static_cast<char>(0x80 | ((C >> 12) & 0x3F));
      *d_++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
      *d_++ = static_cast<char>(0x80 | (C & 0x3F));
    }
  }

 private:
  std::string& out_;
  size_t at_;
  char* d_;
};

// Bytes each replaced by its entry of Table (ASCII as it is, or folded when
// Fold), appended to Out; eight ASCII bytes at a time where they come so.
void AppendByTable(const Utf8Code* Table, std::string_view Bytes, bool Fold, std::string& Out) {
  Writer out(Out, Bytes.size());
  const char* p = Bytes.data();
  const size_t n = Bytes.size();
  for (size_t i = 0; i < n;) {
    uint64_t w;
    if (EightAscii(p, i, n, w)) {
      out.Put8(Fold ? FoldAscii8(w) : w);
      i += 8;
      continue;
    }
    out.Put(Table[static_cast<unsigned char>(p[i++])]);
  }
}

// The foldings of U+0080 to U+07FF (the two-byte characters), for AppendFolded.
const char32_t* TwoByteFolds() {
  static const auto* const folds = [] {
    static char32_t t[0x800 - 0x80];
    for (char32_t c = 0x80; c < 0x800; ++c) t[c - 0x80] = FoldCase(c);
    return t;
  }();
  return folds;
}

}  // namespace

std::string_view CharsetName(Charset C) {
  const auto i = static_cast<size_t>(C);
  return i < std::size(kNames) ? kNames[i].Name : std::string_view("CP866");
}

std::optional<Charset> FindCharset(std::string_view Name) {
  if (Name.empty()) return std::nullopt;
  const std::string upper = Upper(Name);
  for (const NamedSet& n : kNames)
    if (n.Name == upper) return n.Set;
  return std::nullopt;
}

void KludgeCharsets::Map(std::string_view KludgeName, Charset Set) {
  std::string upper = Upper(KludgeName);
  for (auto& m : mapped_)
    if (m.first == upper) {
      m.second = Set;
      return;
    }
  mapped_.emplace_back(std::move(upper), Set);
}

std::optional<Charset> KludgeCharsets::Find(std::string_view KludgeName) const {
  if (KludgeName.empty()) return std::nullopt;
  if (!mapped_.empty()) {
    const std::string upper = Upper(KludgeName);
    for (const auto& m : mapped_)
      if (m.first == upper) return m.second;
  }
  return FindCharset(KludgeName);
}

std::optional<Charset> KludgeCharsets::FromChrs(std::string_view Value) const {
  return Find(FirstWord(Value));
}

std::optional<Charset> KludgeCharsets::FromCodepage(std::string_view Value) const {
  const std::string_view word = FirstWord(Value);
  const bool number = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  if (number) return Find("CP" + std::string(word));
  return Find(word);
}

// ---- UTF-8 ----

char32_t NextUtf8(std::string_view S, size_t& I) { return Step(S, I).Code; }

void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out.push_back(static_cast<char>(C));
  } else if (C < 0x800) {
    Out.push_back(static_cast<char>(0xC0 | (C >> 6)));
    Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
  } else if (C < 0x10000) {
    Out.push_back(static_cast<char>(0xE0 | (C >> 12)));
    Out.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
  } else {
    Out.push_back(static_cast<char>(0xF0 | (C >> 18)));
    Out.push_back(static_cast<char>(0x80 | ((C >> 12) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
  }
}

size_t Utf8Length(std::string_view S) {
  size_t n = 0;
  for (size_t i = 0; i < S.size(); ++n) NextUtf8(S, i);
  return n;
}

std::string_view Utf8Prefix(std::string_view S, size_t N) {
  size_t i = 0;
  for (size_t n = 0; n < N && i < S.size(); ++n) NextUtf8(S, i);
  return S.substr(0, i);
}

bool LooksLikeUtf8(std::string_view S, bool MayBeCut) {
  bool beyondAscii = false;
  for (size_t i = 0; i < S.size();) {
    const auto b = static_cast<unsigned char>(S[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const Utf8Step s = Step(S, i);
    if (!s.Valid) return MayBeCut && s.CutByEnd && beyondAscii;
    beyondAscii = true;
  }
  return beyondAscii;
}

// ---- Decoding and encoding ----

void AppendDecoded(Charset Set, std::string_view Bytes, std::string& Out) {
  if (Set == Charset::UTF8) {
    if (IsAscii(Bytes)) {
      Out.append(Bytes);
      return;
    }
    for (size_t i = 0; i < Bytes.size();) {
      const size_t from = i;
      const Utf8Step s = Step(Bytes, i);
      if (s.Valid) {
        Out.append(Bytes.substr(from, i - from));
      } else {
        AppendUtf8(Out, kReplacement);
      }
    }
    return;
  }
  AppendByTable(TablesOf(Set).Decoded, Bytes, false, Out);
}

void AppendDecodedFolded(Charset Set, std::string_view Bytes, std::string& Out, std::string& Folded) {
  if (Set == Charset::UTF8) {
    const size_t from = Out.size();
    AppendDecoded(Set, Bytes, Out);
    AppendFolded(std::string_view(Out).substr(from), Folded);
    return;
  }
  const ByteTables& t = TablesOf(Set);
  Writer out(Out, Bytes.size()), folded(Folded, Bytes.size());
  const char* p = Bytes.data();
  const size_t n = Bytes.size();
  for (size_t i = 0; i < n;) {
    uint64_t w;
    if (EightAscii(p, i, n, w)) {
      out.Put8(w);
      folded.Put8(FoldAscii8(w));
      i += 8;
      continue;
    }
    const auto b = static_cast<unsigned char>(p[i++]);
    out.Put(t.Decoded[b]);
    folded.Put(t.Folded[b]);
  }
}

bool IsAscii(std::string_view S) { return AsciiRun(S) == S.size(); }

void AppendCp866(std::string_view Utf8, std::string& Out) {
  using charset_tables::CodeByte;
  const CodeByte* first = charset_tables::kCp866Encode;
  const CodeByte* last = first + charset_tables::kCp866EncodeCount;
  for (size_t i = 0; i < Utf8.size();) {
    const auto b = static_cast<unsigned char>(Utf8[i]);
    if (b < 0x80) {
      Out.push_back(Utf8[i++]);
      continue;
    }
    const char32_t c = NextUtf8(Utf8, i);
    const CodeByte* at =
        std::lower_bound(first, last, c, [](const CodeByte& e, char32_t v) { return e.Code < v; });
    Out.push_back(at != last && at->Code == c && c != kReplacement ? static_cast<char>(at->Byte) : '?');
  }
}

// ---- Letter case ----

char32_t FoldCase(char32_t C) {
  if (C < 0x80) return C >= 'A' && C <= 'Z' ? C + 0x20 : C;
  using charset_tables::CaseFold;
  const CaseFold* first = charset_tables::kCaseFold;
  const CaseFold* last = first + charset_tables::kCaseFoldCount;
  const CaseFold* at =
      std::lower_bound(first, last, C, [](const CaseFold& e, char32_t v) { return e.From < v; });
  return at != last && at->From == C ? at->To : C;
}

void AppendFoldedAscii(std::string_view Ascii, std::string& Out) {
  const size_t at = Out.size();
  Out.resize(at + Ascii.size());
  FoldAsciiInto(Ascii.data(), Ascii.size(), Out.data() + at);
}

void AppendFolded(std::string_view Utf8, std::string& Out) {
  // No character grows by more than its bytes times four (U+FFFD for one stray
  // byte is three; no folding of a two-byte character takes more than three).
  Writer out(Out, Utf8.size());
  const char* p = Utf8.data();
  const size_t n = Utf8.size();
  for (size_t i = 0; i < n;) {
    uint64_t w;
    if (EightAscii(p, i, n, w)) {
      out.Put8(FoldAscii8(w));
      i += 8;
      continue;
    }
    const auto b0 = static_cast<unsigned char>(p[i]);
    if (b0 < 0x80) {
      out.PutByte(static_cast<char>(b0 >= 'A' && b0 <= 'Z' ? b0 + 0x20 : b0));
      ++i;
      continue;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF && i + 1 < n && (static_cast<unsigned char>(p[i + 1]) & 0xC0) == 0x80) {
      // A two-byte character (Latin, Greek, Cyrillic, ...), by its table.
      const char32_t c = (static_cast<char32_t>(b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(p[i + 1]) & 0x3Fu);
      out.PutCode(TwoByteFolds()[c - 0x80]);
      i += 2;
      continue;
    }
    out.PutCode(FoldCase(NextUtf8(Utf8, i)));
  }
}

unsigned char FoldCp866(unsigned char B) { return charset_tables::kCp866Fold[B]; }

void AppendFoldedCp866(std::string_view Bytes, std::string& Out) {
  const size_t at = Out.size();
  Out.resize(at + Bytes.size());
  char* d = Out.data() + at;
  for (const char c : Bytes) *d++ = static_cast<char>(FoldCp866(static_cast<unsigned char>(c)));
}
