#include "support/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Decoded(Charset Set, std::string_view Bytes) {
  std::string out;
  AppendDecoded(Set, Bytes, out);
  return out;
}

std::string Cp866(std::string_view Utf8) {
  std::string out;
  AppendCp866(Utf8, out);
  return out;
}

std::string Folded(std::string_view Utf8) {
  std::string out;
  AppendFolded(Utf8, out);
  return out;
}

TEST(CharsetTest, SingleByteSetsDecodeByTheirPublishedMappings) {
  struct Case {
    Charset Set;
    const char* Bytes;
    const char* Utf8;
  } cases[] = {
      {Charset::CP866, "\x91\xA5\xE0\xA3\xA5\xA9 \xF0\xAB\xAA\xA8\xAD", "Сергей Ёлкин"},
      {Charset::KOI8R, "\xF3\xC5\xD2\xC7\xC5\xCA \xB3\xCC\xCB\xC9\xCE", "Сергей Ёлкин"},
      {Charset::CP1251, "\xD1\xE5\xF0\xE3\xE5\xE9 \xA8\xEB\xEA\xE8\xED", "Сергей Ёлкин"},
      {Charset::ISO8859_5, "\xC1\xD5\xE0\xD3\xD5\xD9 \xA1\xDB\xDA\xD8\xDD", "Сергей Ёлкин"},
      {Charset::KOI8U, "\xB7\xD6\xC1\xCB \xA6", "Їжак і"},
      {Charset::KOI8R, "\xB7\xA6", "╥╕"},  // box drawing where KOI8-U has letters
      {Charset::CP437, "M\x81ller \xB3\xDC", "Müller │▄"},
      {Charset::CP850, "\x9D", "Ø"},
      {Charset::CP852, "\x9Dukasz", "Łukasz"},
      {Charset::CP1250, "\xA3ukasz", "Łukasz"},
      {Charset::ISO8859_2, "\xA3ukasz", "Łukasz"},
      {Charset::CP1252, "\x80 \x81", "€ \xEF\xBF\xBD"},  // 81h is undefined there
      {Charset::ISO8859_15, "\xA4", "€"},
      {Charset::ISO8859_1, "\xA4\xC3\xA9", "¤Ã©"},
      {Charset::CP866, "\xF2\xF4\xF6\xFC\xFF", "ЄЇЎ№\xC2\xA0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(c.Set, c.Bytes), c.Utf8) << CharsetName(c.Set);
}

TEST(CharsetTest, IllFormedUtf8BecomesReplacementCharactersAndDecodingGoesOn) {
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string Bytes, Utf8;
  } cases[] = {
      {"plain", "plain"},
      {"\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 ok"},  // a four-byte character kept
      {"\xC3", R},                                     // cut at the end
      {"\xE2\x82", R},                                 // one replacement for the cut sequence
      {"\xE2\x82" "A", R + "A"},                       // the breaking byte read again
      {"\x80x", R + "x"},                              // a stray continuation byte
      {"\xC0\xAF", R + R},                             // overlong
      {"\xED\xA0\x80", R + R + R},                     // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},             // beyond U+10FFFF
      {"\xFF\xFE", R + R},
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(Charset::UTF8, c.Bytes), c.Utf8) << c.Bytes;
  EXPECT_EQ(Utf8Length("С\xE2\x82" "A"), 3u);
  EXPECT_EQ(Utf8Prefix("Сергей", 2), "Се");
  EXPECT_EQ(Utf8Prefix("ab", 5), "ab");
}

TEST(CharsetTest, LooksLikeUtf8) {
  struct Case {
    const char* Bytes;
    bool MayBeCut, Expected;
  } cases[] = {
      {"Сергей", false, true},
      {"Sergey", false, false},                              // ASCII alone says nothing
      {"\x91\xA5\xE0\xA3\xA5\xA9", false, false},            // code page 866
      {"\xF3\xC5\xD2\xC7\xC5\xCA", false, false},            // KOI8-R
      {"\xD1\xE5\xF0\xE3\xE5\xE9", false, false},            // CP1251
      {"Сергей \xD0", false, false},                         // cut, in a text that may not be
      {"Сергей \xD0", true, true},                           // cut by a field's width
      {"\xD0", true, false},                                 // nothing complete before the cut
      {"Сер\xD0гей", true, false},                           // broken inside
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeUtf8(c.Bytes, c.MayBeCut), c.Expected) << c.Bytes;
}

TEST(CharsetTest, NamesAndKludgeNames) {
  for (int i = 0; i <= static_cast<int>(Charset::UTF8); ++i) {
    const auto set = static_cast<Charset>(i);
    EXPECT_EQ(FindCharset(CharsetName(set)), set) << CharsetName(set);
  }
  struct Case {
    const char* Name;
    std::optional<Charset> Set;
  } names[] = {
      {"cp866", Charset::CP866},   {"+7_FIDO", Charset::CP866},   {"RuFido", Charset::CP866},
      {"IBMPC", Charset::CP437},   {"latin-1", Charset::ISO8859_1}, {"utf8", Charset::UTF8},
      {"Windows-1251", Charset::CP1251}, {"KOI8-U", Charset::KOI8U}, {"", std::nullopt},
      {"ASCII", std::nullopt},     {"CP866 2", std::nullopt},
  };
  for (const Case& c : names) EXPECT_EQ(FindCharset(c.Name), c.Set) << c.Name;

  KludgeCharsets standard;
  KludgeCharsets russian;
  russian.Map("ibmpc", Charset::CP437);
  russian.Map("IBMPC", Charset::CP866);  // the later mapping wins
  struct Kludge {
    const char* Value;
    std::optional<Charset> Standard, Russian;
  } chrs[] = {
      {"IBMPC 2", Charset::CP437, Charset::CP866},
      {"CP866 2", Charset::CP866, Charset::CP866},
      {"UTF-8 4", Charset::UTF8, Charset::UTF8},
      {"UTF-8 2", Charset::UTF8, Charset::UTF8},  // the level is ignored
      {" \tKOI8-R", Charset::KOI8R, Charset::KOI8R},
      {"", std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt},
      {"MARTIAN 2", std::nullopt, std::nullopt},
  };
  for (const Kludge& k : chrs) {
    EXPECT_EQ(standard.FromChrs(k.Value), k.Standard) << k.Value;
    EXPECT_EQ(russian.FromChrs(k.Value), k.Russian) << k.Value;
  }
  EXPECT_EQ(standard.FromCodepage("866"), Charset::CP866);
  EXPECT_EQ(standard.FromCodepage("1251"), Charset::CP1251);
  EXPECT_EQ(standard.FromCodepage("CP437"), Charset::CP437);
  EXPECT_EQ(standard.FromCodepage("999"), std::nullopt);
}

TEST(CharsetTest, Cp866RoundTripsAndShowsWhatItLacksAsQuestionMarks) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Cp866(Decoded(Charset::CP866, all)), all);
  EXPECT_EQ(Cp866("Іван Müller €"), "?\xA2\xA0\xAD M?ller ?");
  EXPECT_EQ(Cp866("\xEF\xBF\xBD" "a\xE2"), "?a?");
  EXPECT_EQ(Cp866("Їжак ║"), "\xF4\xA6\xA0\xAA \xBA");
}

TEST(CharsetTest, CaseFolding) {
  EXPECT_EQ(Folded("СЕРГЕЙ ЁЛКИН"), Folded("сергей ёлкин"));
  EXPECT_EQ(Folded("СЕРГЕЙ ЁЛКИН"), "сергей ёлкин");
  EXPECT_EQ(Folded("ΣΑΣ"), Folded("σας"));  // the final sigma folds like the others
  EXPECT_EQ(Folded("ÄÖÜ Straße ЇЄІҐ"), "äöü straße їєіґ");  // simple folding: ß stays
  EXPECT_EQ(FoldCase(U'A'), U'a');
  EXPECT_EQ(FoldCase(0x10400), 0x10428u);  // Deseret, beyond the basic plane
  EXPECT_EQ(FoldCase(U'1'), U'1');

  std::string bytes;
  AppendFoldedCp866("SERGEY \x91\xA5\xE0\xA3\xA5\xA9 \xF0\xAB\xAA\xA8\xAD \xF2\xF4\xF6 \xB3", bytes);
  EXPECT_EQ(bytes, "sergey \xE1\xA5\xE0\xA3\xA5\xA9 \xF1\xAB\xAA\xA8\xAD \xF3\xF5\xF7 \xB3");
}

// Folding by tables (a byte of a single-byte set, a two-byte character, an ASCII
// run) must give what folding each decoded character on its own gives.
TEST(CharsetTest, FoldingByTablesAgreesWithFoldingEachCharacter) {
  const auto byCharacter = [](std::string_view Utf8) {
    std::string out;
    for (size_t i = 0; i < Utf8.size();) AppendUtf8(out, FoldCase(NextUtf8(Utf8, i)));
    return out;
  };
  std::string every;  // every byte, with ASCII runs of several lengths between
  for (int b = 0; b < 256; ++b) {
    every.push_back(static_cast<char>(b));
    if (b % 16 == 0) every.append(std::string("Mixed Case ASCII ").substr(0, static_cast<size_t>(b % 17)));
  }
  for (int s = 0; s <= static_cast<int>(Charset::UTF8); ++s) {
    const auto set = static_cast<Charset>(s);
    std::string shown, folded;
    AppendDecodedFolded(set, every, shown, folded);
    EXPECT_EQ(shown, Decoded(set, every)) << CharsetName(set);
    EXPECT_EQ(folded, byCharacter(shown)) << CharsetName(set);
    EXPECT_EQ(Folded(shown), folded) << CharsetName(set);
  }
  std::string twoByte;  // every character from U+0080 to U+07FF, and one cut short at the end
  for (char32_t c = 0x80; c < 0x800; ++c) AppendUtf8(twoByte, c);
  twoByte.push_back('\xD0');
  EXPECT_EQ(Folded(twoByte), byCharacter(twoByte));
  // ASCII of every length up to three words, the bytes next to A-Z among them.
  const std::string ascii = "@AZ[`az{ Mixed CASE Text @Z[ZA`";
  for (size_t n = 0; n <= ascii.size(); ++n) {
    std::string out = "x";
    AppendFoldedAscii(ascii.substr(0, n), out);
    EXPECT_EQ(out, "x" + byCharacter(ascii.substr(0, n))) << n;
  }
}

}  // namespace
