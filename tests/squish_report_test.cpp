// End to end: the program reports the Squish bases written by an independent
// tosser (hpt), and its tables agree with an independent dump of those bases.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/e2e.h"
#include "tests/support/squish_fixture.h"

namespace {

const std::string kHpt = std::string(NORVEL_TEST_DATA) + "/squish/hpt/";

// One line of a table without its rank. Both the report's rows and the expected ones are sorted by
// the order below before they are compared, so the order in which the program lists equal counts
// has no effect.
struct Row {
  std::string Name;
  long Value = 0;
  // The value decides between equal names, which can occur once names are cut to 23 characters.
  bool operator<(const Row& O) const { return Name != O.Name ? Name < O.Name : Value < O.Value; }
  bool operator==(const Row& O) const { return Name == O.Name && Value == O.Value; }
};

// Lets the test library print a row readably when a comparison fails. It has to stay in the
// namespace of Row to be found.
std::ostream& operator<<(std::ostream& S, const Row& R) { return S << "{" << R.Name << "|" << R.Value << "}"; }

// Splits at CR LF pairs only, so a lone LF stays inside its line. "a\r\n\r\nb" gives "a", "" and
// "b", and a final CR LF adds no empty line at the end.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Out;
  size_t Start = 0;
  for (size_t P; (P = Text.find("\r\n", Start)) != std::string::npos; Start = P + 2)
    Out.push_back(Text.substr(Start, P - Start));
  if (Start < Text.size()) Out.push_back(Text.substr(Start));
  return Out;
}

std::string TrimRight(std::string S) {
  while (!S.empty() && S.back() == ' ') S.pop_back();
  return S;
}

// The rows of a top list: the lines after its title and three header lines, up to
// the next empty line.
std::vector<std::string> Section(const std::vector<std::string>& Report, const std::string& Title) {
  const auto It = std::find(Report.begin(), Report.end(), Title);
  // With fewer than four lines left, It + 4 would point past the end. A missing title gives an
  // empty list, which then differs from any tally that has rows.
  if (It == Report.end() || Report.end() - It < 4) return {};
  std::vector<std::string> Out;
  for (auto R = It + 4; R != Report.end() && !R->empty(); ++R) Out.push_back(*R);
  return Out;
}

// Writers and recipients: rank, a name cut to 23 characters, a count in 6.
std::vector<Row> NameRows(const std::vector<std::string>& Rows) {
  std::vector<Row> Out;
  for (const std::string& R : Rows) {
    // The count occupies positions 28 to 33, so a full row has at least 34 characters. A shorter
    // one is recorded as a failure and skipped, since substr throws when its start lies past the
    // end.
    EXPECT_GE(R.size(), 34u) << R;
    if (R.size() < 34) continue;
    // The name starts after four characters of rank, and its padding is trimmed. Leading spaces of
    // the count are skipped by stol.
    Out.push_back({TrimRight(R.substr(4, 23)), std::stol(R.substr(28, 6))});
  }
  std::sort(Out.begin(), Out.end());
  return Out;
}

struct Stored {
  std::string From, To, Subj;
  long Size = 0;
};

std::map<std::string, std::vector<Stored>> LoadDump() {
  std::map<std::string, std::vector<Stored>> Out;
  std::istringstream In(sqfix::ReadFile(kHpt + "expected.tsv"));
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.empty() || Line[0] == '#') continue;
    std::vector<std::string> F(1);
    for (char C : Line) {
      if (C == '\t')
        F.emplace_back();
      else
        F.back() += C;
    }
    if (F.size() != 11) continue;
    // The statistics count an empty name or subject as one space.
    auto Blank = [](const std::string& S) { return S.empty() ? std::string(" ") : S; };
    // Column 8 must be a number, or stol throws. The single space put in for an empty name is
    // trimmed away again in Tally, just as NameRows trims the report's blank column, so both sides
    // end up with an empty name.
    Out[F[0]].push_back({Blank(F[3]), Blank(F[4]), Blank(F[5]), std::stol(F[8])});
  }
  return Out;
}

// Field selects the member to group by, and Sizes switches from counting messages to adding up
// their sizes. Messages of 100 and 50 bytes from one writer give 2, or 150 with Sizes.
std::vector<Row> Tally(const std::vector<Stored>& Msgs, std::string Stored::*Field, bool Sizes = false) {
  std::map<std::string, long> Sum;
  for (const Stored& M : Msgs) Sum[M.*Field] += Sizes ? M.Size : 1;
  std::vector<Row> Out;
  // Names are cut only after the sums are made. Two writers who share their first 23 characters
  // thus stay two rows, where cutting first would merge them into one.
  for (const auto& [Name, V] : Sum) Out.push_back({TrimRight(Name.substr(0, 23)), V});
  std::sort(Out.begin(), Out.end());
  return Out;
}

TEST(SquishReport, HptBasesReportedAsStored) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir Dir;
  const char* const Bases[] = {"test.one", "ru.test", "local.chat"};
  std::string Cfg = "datafile norvel.dat\r\n";
  for (const char* B : Bases) {
    for (const char* Ext : {".sqd", ".sqi"}) Dir.Write(std::string(B) + Ext, sqfix::ReadFile(kHpt + B + Ext));
    Cfg += std::string("define ") + B + "\r\npath squish " + B + "\r\nout " + B +
           ".txt\r\ndaystostat -1\r\nbyfrom 100\r\nbyto 100\r\nbysize 100\r\nbysubjects 100\r\nend\r\n";
  }
  Dir.Write("Norvel.Cfg", Cfg);
  // Kept to check at the end that the run has left this file as it was.
  const std::string SqdBefore = Dir.Read("test.one.sqd");

  const e2e::RunResult R = e2e::RunW32(Dir, {"Norvel.Cfg"});
  EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
  EXPECT_EQ(R.Out.find("Unable to open message base."), std::string::npos) << R.Out;

  const auto Dump = LoadDump();
  for (const char* B : Bases) {
    SCOPED_TRACE(B);
    ASSERT_TRUE(Dir.Exists(std::string(B) + ".txt")) << R.Out;
    const auto Report = Lines(Dir.Read(std::string(B) + ".txt"));
    // A base absent from the dump makes at() throw, which fails the test instead of comparing with
    // an empty list.
    const std::vector<Stored>& Msgs = Dump.at(B);
    std::string Tag = B;
    // The report's title has the name in capitals, so "test.one" is looked for as "TEST.ONE". The
    // parameter is unsigned because toupper is undefined for negative characters.
    std::transform(Tag.begin(), Tag.end(), Tag.begin(), [](unsigned char C) { return std::toupper(C); });
    ASSERT_FALSE(Report.empty());
    EXPECT_EQ(Report[0], " Statistics for echo: [" + Tag + "]");
    // The label is matched letter for letter, so its spelling here must stay equal to what the
    // program prints.
    EXPECT_NE(std::find(Report.begin(), Report.end(), "  Messgaes: " + std::to_string(Msgs.size())), Report.end());
    // Users are the distinct senders. Someone who only receives messages does not count, and all
    // messages without a sender count as one user.
    std::set<std::string> Users;
    for (const Stored& M : Msgs) Users.insert(M.From);
    EXPECT_NE(std::find(Report.begin(), Report.end(), "  Users: " + std::to_string(Users.size())), Report.end());

    EXPECT_EQ(NameRows(Section(Report, " Toplist of writers")), Tally(Msgs, &Stored::From));
    EXPECT_EQ(NameRows(Section(Report, " Toplist of readers")), Tally(Msgs, &Stored::To));
    // Sizes: rank, name in 23, a space, the summed text size in 8.
    std::vector<Row> Sizes;
    // The size ends at position 28 + 8 = 36. A shorter line is left out and then shows up as a
    // missing row in the comparison.
    for (const std::string& Line : Section(Report, " Toplist by size"))
      if (Line.size() >= 36) Sizes.push_back({TrimRight(Line.substr(4, 23)), std::stol(Line.substr(28, 8))});
    std::sort(Sizes.begin(), Sizes.end());
    EXPECT_EQ(Sizes, Tally(Msgs, &Stored::From, true));
    // Subjects: rank, the whole subject padded to 65, a space, the count.
    std::map<std::string, long> Subjects, Want;
    for (const std::string& Line : Section(Report, " Toplist of subjects")) {
      // A subject may contain spaces itself, so the count is taken from behind the last one.
      const size_t Sp = Line.rfind(' ');
      // Subjects that differ only in trailing spaces share a key after trimming. Their counts are
      // added up here, as they are in Want.
      Subjects[TrimRight(Line.substr(4, Sp - 4))] += std::stol(Line.substr(Sp + 1));
    }
    for (const Stored& M : Msgs) Want[TrimRight(M.Subj)] += 1;
    EXPECT_EQ(Subjects, Want);
  }
  EXPECT_EQ(Dir.Read("test.one.sqd"), SqdBefore);
}

}  // namespace
