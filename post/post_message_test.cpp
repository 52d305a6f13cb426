/*
 * Checks the steps from a report to its packed messages one at a time: splitting into lines and
 * sections, masking of body lines, cutting into parts, the composed subject, zone and origin
 * fields, and the numbering of parts. For the cutting tests, Sections generates texts of known
 * size and BodySize measures the parts the way SplitPost counts them. The tables of cases print
 * the case at hand when a check fails.
 */
#include "post/post_message.h"

#include <gtest/gtest.h>

namespace {

TEST(PostText, LinesAndSectionsOfAReport) {
  const PostText T = PostTextOf(" Title\r\n\r\n Summary\r\n  a\r\n\r\n Table\r\n\r\nlast");
  EXPECT_EQ(T.Lines, (std::vector<std::string>{" Title", "", " Summary", "  a", "", " Table", "", "last"}));
  // The empty lines are at 1, 4 and 6, so sections start right after them, and index 0 opens the
  // first.
  EXPECT_EQ(T.SectionStarts, (std::vector<size_t>{0, 2, 5, 7}));
  // LF alone ends a line too; a CR inside a line stays in it.
  const PostText U = PostTextOf("a\nb\rc\r\n");
  EXPECT_EQ(U.Lines, (std::vector<std::string>{"a", "b\rc"}));
  EXPECT_TRUE(PostTextOf("").Lines.empty());
}

TEST(PostText, SectionsGivenBeginAfterTheEmptyLinesThatSetThemApart) {
  const PostText T = PostTextOfSections({" Title\r\n Summary\r\n", "\r\n Table\r\n  row\r\n\r\n", "\r\n\r\n", "\r\n// sig\r\n"});
  EXPECT_EQ(T.Lines, (std::vector<std::string>{" Title", " Summary", "", " Table", "  row", "", "", "", "", "// sig"}));
  // The second section starts at 2 + 1, past its empty line; the third holds nothing but empty
  // lines and adds no start; the fourth starts at 8 + 1.
  EXPECT_EQ(T.SectionStarts, (std::vector<size_t>{0, 3, 9}));
}

TEST(PostText, BodyLinesNeverFormATearlineOriginKludgeOrSeenBy) {
  const struct {
    std::string In, Out;
  } Cases[] = {
      {"---", " ---"},
      {"--- Norvel", " --- Norvel"},
      {"--", "--"},
      {" --- indented", " --- indented"},
      {" * Origin: fake (1:2/3)", "  * Origin: fake (1:2/3)"},
      {" * Origin", " * Origin"},
      {"\x01MSGID: 1:2/3 4", " \x01MSGID: 1:2/3 4"},
      {"SEEN-BY: 1/2", " SEEN-BY: 1/2"},
      {"  1 name\r * Origin: x", "  1 name  * Origin: x"},
      {std::string("a\0b\nc", 5), "a b c"},
      {"\r---", " ---"},
      {"plain", "plain"},
      {"", ""},
  };
  // Near misses such as "--", or " * Origin" without its colon, must come back unchanged: the
  // space is added just for a full marker.
  for (const auto& C : Cases) EXPECT_EQ(BodyLine(C.In), C.Out) << C.In;
}

size_t BodySize(const std::vector<std::string>& Part) {
  size_t N = 0;
  // The extra byte is the CR, which SplitPost counts though the lines do not hold it.
  for (const auto& L : Part) N += L.size() + 1;
  return N;
}

// A text of sections, each of `lines` lines of `width` characters (+ CR each),
// set apart by empty lines.
std::string Sections(std::initializer_list<std::pair<int, int>> Shape) {
  std::string Out;
  char Fill = 'a';
  bool First = true;
  for (auto [Lines, Width] : Shape) {
    // The separator is written ahead of a section, yet PostTextOf makes it the last line of the
    // one before: two sections of ten 99-character lines measure 1001 and 1000.
    if (!First) Out += "\r\n";
    First = false;
    for (int I = 0; I < Lines; ++I) Out += std::string(static_cast<size_t>(Width), Fill) + "\r\n";
    ++Fill;
  }
  return Out;
}

TEST(SplitPost, PartsStayWithinThePostSizeAndJoinToTheText) {
  const struct {
    const char* Name;
    std::string Text;
    size_t PostSize;
    std::vector<size_t> PartSizes;
  } Cases[] = {
      // 20 lines of 99 + CR = 2000 bytes.
      {"just under", Sections({{20, 99}}), 2001, {2000}},
      {"at", Sections({{20, 99}}), 2000, {2000}},
      // One section longer than a part: cut at lines.
      {"over", Sections({{20, 99}}), 1999, {1900, 100}},
      {"one long section", Sections({{50, 99}}), 2048, {2000, 2000, 1000}},
      // Sections of 1000 + 1 (the empty line ends the section before), 1001, 1000.
      {"at sections", Sections({{10, 99}, {10, 99}, {10, 99}}), 2048, {2002, 1000}},
      {"section too long begins a part", Sections({{2, 99}, {30, 99}, {1, 9}}), 2048,
       {201, 2000, 1001 + 10}},
      {"empty", "", 2048, {0}},
  };
  for (const auto& C : Cases) {
    const PostText T = PostTextOf(C.Text);
    // In "section too long begins a part" the sections measure 201, 3001 and 10. The second does
    // not fit after 201, so it fills a new part with 20 lines, and its last 1001 bytes leave room
    // for the third.
    const auto Parts = SplitPost(T, C.PostSize);
    std::vector<size_t> Sizes;
    std::vector<std::string> Joined;
    for (const auto& P : Parts) {
      Sizes.push_back(BodySize(P));
      EXPECT_LE(BodySize(P), C.PostSize) << C.Name;
      Joined.insert(Joined.end(), P.begin(), P.end());
    }
    EXPECT_EQ(Sizes, C.PartSizes) << C.Name;
    // Holds because no line in these cases needs BodyLine's space or is longer than a part.
    EXPECT_EQ(Joined, T.Lines) << C.Name;
  }
}

TEST(SplitPost, ALineLongerThanAPartIsCutIntoPieces) {
  PostText T;
  // No SectionStarts are set, so SplitPost takes the lines as one section. The limit of 12 gives
  // pieces of 10: the x run, "---" with seven y, ten y and three y. The second gains a space and
  // fills its part exactly.
  T.Lines = {std::string(10, 'x') + "---" + std::string(20, 'y')};
  const auto Parts = SplitPost(T, 12);
  std::string Joined;
  for (const auto& P : Parts) {
    ASSERT_EQ(P.size(), 1u);
    EXPECT_LE(P[0].size() + 1, 12u);
    EXPECT_NE(P[0].substr(0, 3), "---");
    Joined += P[0];
  }
  EXPECT_EQ(Joined, std::string(10, 'x') + " ---" + std::string(20, 'y'));
}

TEST(PostFields, SubjectsTzutcAndOrigin) {
  EXPECT_EQ(PartSubject("Statistics of RU.FIDO", 1, 1), "Statistics of RU.FIDO");
  EXPECT_EQ(PartSubject("Statistics of RU.FIDO", 2, 3), "Statistics of RU.FIDO [2/3]");
  EXPECT_EQ(PartSubject(std::string(80, 's'), 1, 1), std::string(71, 's'));
  EXPECT_EQ(PartSubject(std::string(71, 's'), 10, 12), std::string(63, 's') + " [10/12]");

  const struct {
    int Minutes;
    const char* Text;
  } Zones[] = {{0, "0000"}, {180, "0300"}, {-300, "-0500"}, {345, "0545"}, {-570, "-0930"}, {840, "1400"}};
  for (const auto& Z : Zones) EXPECT_EQ(TzutcText(Z.Minutes), Z.Text) << Z.Minutes;

  const FidoAddr A{2, 5020, 999, 0};
  EXPECT_EQ(OriginLine("Norvel echo statistics", A), " * Origin: Norvel echo statistics (2:5020/999)");
  const std::string Long = OriginLine(std::string(100, 'o'), A);
  EXPECT_EQ(Long.size(), kMaxOriginLine);
  // The tail is 13 characters long, so this shows the address stayed whole.
  EXPECT_EQ(Long.substr(Long.size() - 13), " (2:5020/999)");
  EXPECT_EQ(OriginLine("", FidoAddr{2, 5020, 999, 1}), " * Origin:  (2:5020/999.1)");
}

TEST(PostMessages, EveryPartHasItsOwnSerialAndNumberedSubject) {
  PostEnvelope H;
  H.Address = {2, 5020, 999, 0};
  H.Area = "RU.TEST";
  H.From = std::string(40, 'F');
  H.To = "All";
  H.Subject = "Statistics of RU.TEST";
  H.Pid = "Norvel/W32 0.2.7";
  H.Written = {2027, 1, 2, 3, 4, 5, 0};
  // The first serial lies two below the 32-bit wrap, so the third part gets 0.
  const auto M = PostMessages(H, {{"a"}, {"b"}, {"c"}}, 0xFFFFFFFEu);
  ASSERT_EQ(M.size(), 3u);
  const char* Serials[] = {"fffffffe", "ffffffff", "00000000"};
  for (size_t I = 0; I < 3; ++I) {
    EXPECT_EQ(M[I].Subject, "Statistics of RU.TEST [" + std::to_string(I + 1) + "/3]");
    EXPECT_NE(M[I].Text.find(std::string("\x01MSGID: 2:5020/999 ") + Serials[I] + "\r"), std::string::npos);
    EXPECT_EQ(M[I].From, std::string(35, 'F'));
    EXPECT_EQ(M[I].DateText, "02 Jan 27  03:04:05");
  }
}

}  // namespace
