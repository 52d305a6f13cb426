// Character sets of message texts: their names (as configurations and CHRS or
// CODEPAGE kludges write them), decoding to UTF-8, encoding to code page 866,
// and letter case folding. The tables come from published mappings
// (support/charset_tables.py writes support/charset_tables.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The character sets a message can be decoded from. The single-byte sets come
// first (their order is that of the generated tables).
enum class Charset : uint8_t {
  CP437,
  CP850,
  CP852,
  CP866,
  CP1250,
  CP1251,
  CP1252,
  KOI8R,
  KOI8U,
  ISO8859_1,
  ISO8859_2,
  ISO8859_5,
  ISO8859_15,
  UTF8,
};

// The set's own name: "CP866", "KOI8-R", "ISO-8859-1", "UTF-8", ...
std::string_view CharsetName(Charset C);

// A set by name, in any letter case: its own name or an alias in use ("IBM866",
// "+7_FIDO", "RUFIDO", "LATIN-1", "WINDOWS-1251", "UTF8", ...). "IBMPC" is code
// page 437, as the character set kludge standard has it. nullopt for any other name.
std::optional<Charset> FindCharset(std::string_view Name);

// How the names of CHRS and CODEPAGE kludges are read: each name as FindCharset
// reads it, except the names mapped otherwise (a configuration's chrsmap lines).
class KludgeCharsets {
 public:
  // KludgeName (any letter case) is read as Set from now on; a later mapping of
  // the same name replaces an earlier one.
  void Map(std::string_view KludgeName, Charset Set);
  // The set a kludge name stands for; nullopt for an empty or unknown name.
  std::optional<Charset> Find(std::string_view KludgeName) const;
  // The value of a CHRS kludge, "<name> <level>" ("UTF-8 4", "CP866 2"): its first
  // word; the level is ignored.
  std::optional<Charset> FromChrs(std::string_view Value) const;
  // The value of a CODEPAGE kludge: a number n ("866") names the set "CPn",
  // anything else is a name as in CHRS.
  std::optional<Charset> FromCodepage(std::string_view Value) const;

 private:
  std::vector<std::pair<std::string, Charset>> mapped_;  // names in upper case
};

// ---- UTF-8 ----

constexpr char32_t kReplacement = 0xFFFD;

// The character at S[I] (I < S.size()), I moved past it. An ill-formed sequence
// gives U+FFFD for each of its maximal subparts (as Unicode recommends): a
// stray or invalid byte alone, a sequence cut short up to the byte that breaks
// it (which is read again as the start of the next character).
char32_t NextUtf8(std::string_view S, size_t& I);
// C (at most U+10FFFF, not a surrogate) as UTF-8, appended to Out.
void AppendUtf8(std::string& Out, char32_t C);
// The characters of S, as NextUtf8 reads them.
size_t Utf8Length(std::string_view S);
// The longest start of S that holds at most N characters.
std::string_view Utf8Prefix(std::string_view S, size_t N);

// True when S is well-formed UTF-8 holding at least one character beyond ASCII.
// With MayBeCut (a text that fills a fixed-width field), an incomplete sequence
// at the very end is allowed after such a character: the field's width cut it.
bool LooksLikeUtf8(std::string_view S, bool MayBeCut);

// ---- Decoding and encoding ----

// True when every byte of S is below 80h: the same text in every set here.
bool IsAscii(std::string_view S);

// Bytes of Set as UTF-8, appended to Out. Bytes a single-byte set leaves
// undefined and ill-formed UTF-8 become U+FFFD; decoding never stops early.
void AppendDecoded(Charset Set, std::string_view Bytes, std::string& Out);
// Bytes of a single-byte Set decoded and folded in one pass: the same as
// AppendDecoded into Out, and AppendFolded of what it appended into Folded.
// For UTF-8, AppendDecoded and AppendFolded.
void AppendDecodedFolded(Charset Set, std::string_view Bytes, std::string& Out, std::string& Folded);
// Code page 866 from UTF-8, appended to Out: each character that code page 866
// has becomes its byte, any other (U+FFFD too) a "?".
void AppendCp866(std::string_view Utf8, std::string& Out);

// ---- Letter case ----

// Unicode simple case folding of one character (A-Z to a-z, А-Я to а-я, Ё to ё,
// Σ and ς to σ, ...); a character without a folding stays as it is.
char32_t FoldCase(char32_t C);
// UTF-8 text folded character by character (ill-formed parts as U+FFFD), appended.
void AppendFolded(std::string_view Utf8, std::string& Out);
// The same for a text known to be ASCII (IsAscii).
void AppendFoldedAscii(std::string_view Ascii, std::string& Out);
// A code page 866 byte folded without decoding: the byte of its character's
// folding (a-z, а-я, ё, є, ї, ў for their capitals); every other byte unchanged.
unsigned char FoldCp866(unsigned char B);
void AppendFoldedCp866(std::string_view Bytes, std::string& Out);
