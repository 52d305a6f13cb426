#include "stats/summary_text.h"

#include <array>


namespace {

// Box-drawing characters, as bytes of code page 866.
constexpr std::string_view kDownRight = "\xD5";  // double horizontal, down and right
constexpr std::string_view kDownLeft = "\xB8";   // double horizontal, down and left
constexpr std::string_view kUpRight = "\xD4";    // double horizontal, up and right
constexpr std::string_view kUpLeft = "\xBE";     // double horizontal, up and left
constexpr std::string_view kDown = "\xD1";       // double horizontal, single down
constexpr std::string_view kUp = "\xCF";         // double horizontal, single up
constexpr char kDouble = '\xCD';                 // double horizontal
constexpr std::string_view kVertical = "\xB3";   // light vertical
constexpr char kLight = '\xC4';                  // light horizontal
constexpr std::string_view kNumero = "\xFC";

constexpr size_t kWidth = 78;  // the boxes and the rule under the rows

// The table's cells between its vertical lines. A row puts a space under each
// line: the rank in three characters (under the left corner and the first
// cell), then each value in its cell's width.
constexpr size_t kRankCell = 2;
constexpr size_t kTagCell = 30;  // a longer tag pushes the rest of its row right
constexpr size_t kMessagesCell = 7;
constexpr size_t kUsersCell = 6;
constexpr size_t kPerDayCell = 7;
constexpr size_t kHoursCell = 5;
constexpr size_t kLastCell = 13;
constexpr size_t kRankWidth = 3;
constexpr std::array<size_t, 7> kCells = {kRankCell,   kTagCell,   kMessagesCell, kUsersCell,
                                          kPerDayCell, kHoursCell, kLastCell};

std::string Num(int64_t n) { return std::to_string(n); }

std::string RightAlign(std::string s, size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string LeftAlign(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

class Text {
 public:
  void Line(std::string_view s) {
    text_.append(s);
    text_.append("\r\n");
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

// A border of the table: Left, the cells filled with double lines, Joint
// between them, Right.
std::string Border(std::string_view Left, std::string_view Joint, std::string_view Right) {
  std::string s(Left);
  for (size_t i = 0; i < kCells.size(); ++i) {
    if (i > 0) s += Joint;
    s.append(kCells[i], kDouble);
  }
  s += Right;
  return s;
}

std::string Box(std::string_view Left, std::string_view Right) {
  std::string s(Left);
  s.append(kWidth - 2, kDouble);
  s += Right;
  return s;
}

std::string Values(std::string First, const SummaryRow& R) {
  std::string s = std::move(First);
  s += LeftAlign(R.Tag.empty() ? std::string("Total") : R.Tag, kTagCell);
  s += " " + RightAlign(Num(R.Messages), kMessagesCell);
  s += " " + RightAlign(Num(R.Users), kUsersCell);
  s += " " + RightAlign(Num(R.PerDay), kPerDayCell);
  s += " " + RightAlign(Num(R.AvgDelivery), kHoursCell);
  if (!R.LastDate.empty()) s += " " + R.LastDate;
  return s;
}

void AreaTable(Text& t, const SummaryModel& m) {
  t.Line("");
  t.Line(" Areas by messages");
  t.Line(Border(kDownRight, kDown, kDownLeft));
  std::string head(kVertical);
  head += " " + std::string(kNumero);
  const std::array<std::string, 6> titles = {
      LeftAlign(" Area", kTagCell),    RightAlign("Msgs", kMessagesCell),
      RightAlign("Users", kUsersCell), RightAlign("Per day", kPerDayCell),
      RightAlign("Hours", kHoursCell), LeftAlign("Last message", kLastCell),
  };
  for (const std::string& title : titles) head += std::string(kVertical) + title;
  head += kVertical;
  t.Line(head);
  t.Line(Border(kUpRight, kUp, kUpLeft));
  for (size_t i = 0; i < m.Rows.size(); ++i)
    t.Line(Values(RightAlign(Num(static_cast<int64_t>(i + 1)), kRankWidth) + " ", m.Rows[i]));
  t.Line(std::string(kWidth, kLight));
  t.Line(Values(std::string(kRankWidth + 1, ' '), m.Totals));
}

void TagList(Text& t, std::string_view Title, const std::vector<std::string>& Tags) {
  t.Line("");
  t.Line(std::string(Title) + Num(static_cast<int64_t>(Tags.size())));
  for (const std::string& tag : Tags) t.Line("    " + tag);
}

}  // namespace

std::string SummaryText(const SummaryModel& m) {
  Text t;
  t.Line(" Statistics for all areas");
  t.Line("");
  t.Line(Box(kDownRight, kDownLeft));
  t.Line(std::string(kVertical) + LeftAlign(" Areas summary", kWidth - 2) + std::string(kVertical));
  t.Line(Box(kUpRight, kUpLeft));
  t.Line("  Period: " + m.FirstDate + "-" + m.LastDate);
  t.Line("  Areas: " + Num(m.AreasScanned + static_cast<int64_t>(m.NotRead.size())));
  t.Line("  Messages: " + Num(m.Totals.Messages));
  t.Line("  Users: " + Num(m.Totals.Users));
  t.Line("  Days: " + Num(m.Days));
  t.Line("  Messages per day: " + Num(m.Totals.PerDay));
  t.Line("  Average delivering time (hours): " + Num(m.Totals.AvgDelivery));
  AreaTable(t, m);
  TagList(t, " Areas without messages: ", m.Empty);
  std::vector<std::string> notRead;
  for (const SummaryNotRead& n : m.NotRead)
    notRead.push_back(n.Tag + (n.Reason == NotReadReason::NoBase
                                   ? " (no message base defined)"
                                   : " (unable to open message base)"));
  TagList(t, " Areas not read: ", notRead);
  t.Line("");
  t.Line("// " + m.Signature.Product + "/" + m.Signature.Platform + " ver." + m.Signature.Version + ".");
  return t.Take();
}
