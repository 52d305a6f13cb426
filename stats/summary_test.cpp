/*
 * Feeds hand-made areas to the summary builder and checks the resulting model, then the text
 * rendered from it. The scan is replaced by a small struct that fills the sender and day tables
 * directly, so results such as the average are plain inputs. The cases cover a mixed run compared
 * with the full text, name counting with and without letter case, ties in message count, and a run
 * without areas.
 */
#include <gtest/gtest.h>

#include "stats/summary_model.h"
#include "stats/summary_text.h"

namespace {

DateTimeRec Day(int y, int m, int d) {
  DateTimeRec r;
  r.Year = static_cast<uint16_t>(y);
  r.Month = static_cast<uint16_t>(m);
  r.Day = static_cast<uint16_t>(d);
  return r;
}

// An area as a scan leaves it: its results and its senders and days.
struct Scanned {
  AreaDef Area;
  EchoStats Stats;
  // The flags of Area are left at their defaults here; a test that needs others sets them on the
  // public member afterwards.
  Scanned(const char* tag, std::initializer_list<const char*> senders,
          std::initializer_list<DateTimeRec> days, int32_t perDay, int32_t avg)
      : Area(tag) {
    // A repeated sender raises the count of its existing entry, so Writers ends up with one entry
    // per distinct spelling.
    for (const char* s : senders) ++FindOrAddName(Stats.Writers, s).Count;
    for (const DateTimeRec& d : days) ++FindOrAddDay(Stats.Days, d).Count;
    // Counts repeats too: four senders with "Bob" twice give 4 messages but 3 users.
    Area.MsgCount = static_cast<int32_t>(senders.size());
    Area.PerDay = perDay;
    Area.AvgDelivery = avg;
  }
};

// The bytes of a text written with "|" for the light vertical line and "\n" for
// the line end; the box characters of the borders as themselves.
std::string Cp866(std::string s) {
  std::string out;
  for (const char c : s) {
    if (c == '\n')
      out += "\r\n";
    else
      out += c;
  }
  return out;
}

TEST(Summary, ThreeAreasOneEmptyOneNotRead) {
  // Two days for four messages are enough, because the builder reads only the dates of the first
  // and last entry, not their counts.
  Scanned fido("RU.FIDO", {"Bob", "Ann", "Bob", "Eve"}, {Day(2024, 2, 3), Day(2024, 2, 29)}, 0, 10);
  Scanned quiet("SU.QUIET", {}, {}, 0, 0);
  Scanned general("SU.GENERAL", {"bob", "Ann"}, {Day(2024, 2, 1)}, 2, 4);
  SummaryBuilder b;
  // The row shows the average stored in the area (10); the 30 hours over 3 go into the totals
  // alone.
  b.AddScanned(fido.Area, fido.Stats, 30, 3);
  // Added before "AA.NOBASE", so the expected order below proves the sorting by tag.
  b.AddNotRead("RU.BROKEN", NotReadReason::CannotOpen);
  b.AddScanned(quiet.Area, quiet.Stats, 0, 0);
  b.AddScanned(general.Area, general.Stats, 8, 2);
  b.AddNotRead("AA.NOBASE", NotReadReason::NoBase);
  const SummaryModel m = b.Build();

  EXPECT_EQ(m.FirstDate, "01.02.2024");
  EXPECT_EQ(m.LastDate, "29.02.2024");
  // From 1 to 29 February is 28 days, which makes the total per day 6 / 28 = 0.
  EXPECT_EQ(m.Days, 28);
  ASSERT_EQ(m.Rows.size(), 2u);
  EXPECT_EQ(m.Rows[0], (SummaryRow{"RU.FIDO", 4, 3, 0, 10, "29.02.2024"}));
  EXPECT_EQ(m.Rows[1], (SummaryRow{"SU.GENERAL", 2, 2, 2, 4, "01.02.2024"}));
  // Users once across areas by name: Bob, Ann, Eve and bob; the delivery hours
  // of both areas together (38 / 5).
  EXPECT_EQ(m.Totals, (SummaryRow{"", 6, 4, 0, 7, "29.02.2024"}));
  EXPECT_EQ(m.Empty, std::vector<std::string>{"SU.QUIET"});
  EXPECT_EQ(m.NotRead, (std::vector<SummaryNotRead>{{"AA.NOBASE", NotReadReason::NoBase},
                                                    {"RU.BROKEN", NotReadReason::CannotOpen}}));
  // Would fail if Build sorted or changed the builder's own lists in a way that showed in the
  // result.
  EXPECT_EQ(b.Build(), m);  // building again gives the same model

  // 78 columns less the two corners.
  const std::string box(76, '\xCD');
  // The area count of 5 is three scanned, the quiet one included, plus two not read. The last line
  // repeats what ProgramSignature returns, so this text has to change along with it.
  const std::string expected = Cp866(
      " Statistics for all areas\n"
      "\n"
      "\xD5" +
      box +
      "\xB8\n"
      "| Areas summary                                                              |\n"
      "\xD4" +
      box +
      "\xBE\n"
      "  Period: 01.02.2024-29.02.2024\n"
      "  Areas: 5\n"
      "  Messages: 6\n"
      "  Users: 4\n"
      "  Days: 28\n"
      "  Messages per day: 0\n"
      "  Average delivering time (hours): 7\n"
      "\n"
      " Areas by messages\n"
      "\xD5\xCD\xCD\xD1" +
      std::string(30, '\xCD') + "\xD1" + std::string(7, '\xCD') + "\xD1" + std::string(6, '\xCD') +
      "\xD1" + std::string(7, '\xCD') + "\xD1" + std::string(5, '\xCD') + "\xD1" +
      std::string(13, '\xCD') +
      "\xB8\n"
      "| \xFC| Area                         |   Msgs| Users|Per day|Hours|Last message |\n"
      "\xD4\xCD\xCD\xCF" +
      std::string(30, '\xCD') + "\xCF" + std::string(7, '\xCD') + "\xCF" + std::string(6, '\xCD') +
      "\xCF" + std::string(7, '\xCD') + "\xCF" + std::string(5, '\xCD') + "\xCF" +
      std::string(13, '\xCD') +
      "\xBE\n"
      "  1 RU.FIDO                              4      3       0    10 29.02.2024\n"
      "  2 SU.GENERAL                           2      2       2     4 01.02.2024\n" +
      std::string(78, '\xC4') +
      "\n"
      "    Total                                6      4       0     7 29.02.2024\n"
      "\n"
      " Areas without messages: 1\n"
      "    SU.QUIET\n"
      "\n"
      " Areas not read: 2\n"
      "    AA.NOBASE (no message base defined)\n"
      "    RU.BROKEN (unable to open message base)\n"
      "\n"
      "// Norvel/W32 ver.0.2.7.\n");
  // The expected text keeps "|" for the vertical line, so the real byte is mapped to it here
  // before comparing.
  std::string got = SummaryText(m);
  for (char& c : got)
    if (c == '\xB3') c = '|';
  EXPECT_EQ(got, expected);
}

// Areas that ignore letter case count a name once over the areas in any case,
// Cyrillic ones of code page 866 (or UTF-8, where the area decodes) included.
TEST(Summary, UsersAcrossAreasWithoutLetterCase) {
  Scanned a("RU.A", {"Bob", "\x88\xA2\xA0\xAD"}, {Day(2024, 1, 1)}, 0, 0);            // Иван
  Scanned b("RU.B", {"BOB", "\x88\x82\x80\x8D", "Ann"}, {Day(2024, 1, 2)}, 0, 0);     // ИВАН
  Scanned c("RU.C", {"bob", "\xD0\x98\xD0\x92\xD0\x90\xD0\x9D"}, {Day(2024, 1, 3)}, 0, 0);  // ИВАН in UTF-8
  Scanned d("RU.D", {"Иван", "иван"}, {Day(2024, 1, 4)}, 0, 0);
  // With exact names the areas give 2 + 3 + 2 + 2 = 9 different byte strings. Folding leaves 4,
  // not 3, since it does not convert between encodings: the same Cyrillic name in code page 866
  // and in UTF-8 remains two entries.
  const struct {
    bool ignore;
    int64_t users;
  } cases[] = {{false, 9}, {true, 4}};
  for (const auto& k : cases) {
    // The sender tables were filled before this flag is set and stay the same in both cases, so
    // the difference in the total comes from the builder's folding alone.
    a.Area.IgnoreCase = b.Area.IgnoreCase = k.ignore;
    c.Area.IgnoreCase = d.Area.IgnoreCase = k.ignore;
    // Selects UTF-8 folding for c and d; the other two are folded byte by byte as code page 866.
    // It has no effect on the count while letter case matters.
    c.Area.Decode = d.Area.Decode = true;
    // A new builder for each case, because names gathered earlier would stay in its set.
    SummaryBuilder s;
    for (const Scanned* x : {&a, &b, &c, &d}) s.AddScanned(x->Area, x->Stats, 0, 0);
    // Folded: bob, иван (code page 866), ann, иван (UTF-8).
    EXPECT_EQ(s.Build().Totals.Users, k.users) << k.ignore;
  }
}

TEST(Summary, EqualCountsByTagAndNoAreas) {
  // One message each makes a tie, and "RU.B" is added first, so the order by tag cannot come from
  // the order of adding.
  Scanned b1("RU.B", {"x"}, {Day(2024, 1, 1)}, 1, 0);
  Scanned a1("RU.A", {"x"}, {Day(2024, 1, 2)}, 1, 0);
  SummaryBuilder b;
  b.AddScanned(b1.Area, b1.Stats, 0, 0);
  b.AddScanned(a1.Area, a1.Stats, 0, 0);
  const SummaryModel m = b.Build();
  ASSERT_EQ(m.Rows.size(), 2u);
  EXPECT_EQ(m.Rows[0].Tag, "RU.A");
  EXPECT_EQ(m.Totals.Users, 1);
  EXPECT_EQ(m.Totals.PerDay, 2);  // one day apart
  // Zero delay sums are skipped, and without a delay count the average is 0 instead of a division
  // by zero.
  EXPECT_EQ(m.Totals.AvgDelivery, 0);

  const SummaryModel none = SummaryBuilder().Build();
  // An empty run differs from a default model only in the signature, which Build fills in
  // regardless.
  SummaryModel Empty;
  Empty.Signature = ProgramSignature();
  EXPECT_EQ(none, Empty);
  const std::string text = SummaryText(none);
  // Both dates are empty strings, so only the dash between them remains.
  EXPECT_NE(text.find("  Period: -\r\n  Areas: 0\r\n  Messages: 0\r\n"), std::string::npos);
  // "Total" is padded to the 30 columns of the tag cell, hence 25 spaces; the row ends after the
  // hours because there is no last date.
  EXPECT_NE(text.find(std::string(78, '\xC4') + "\r\n    Total" + std::string(25, ' ') +
                      "       0      0       0     0\r\n"),
            std::string::npos);
  EXPECT_NE(text.find(" Areas without messages: 0\r\n\r\n Areas not read: 0\r\n"),
            std::string::npos);
}

}  // namespace
