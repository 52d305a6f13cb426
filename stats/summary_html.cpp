/*
 * Builds the page as one string, from top to bottom: page start, figures, table of areas, two
 * lists of tags, page end. The model is only read, and its rows keep their order. Tags are decoded
 * from code page 866 to UTF-8 before they are turned into HTML, and the cells and list items
 * passed between the helpers are finished markup that must not be escaped again.
 */
#include "stats/summary_html.h"

#include "stats/html_page.h"
#include "support/charset.h"

namespace {

// A tag (code page 866, as the configuration gives it) for the page.
std::string TagText(std::string_view Tag) {
  std::string utf8;
  AppendDecoded(Charset::CP866, Tag, utf8);
  return HtmlText(utf8);
}

std::string AreaCell(const std::string& Tag, const std::vector<AreaPageLink>& Pages) {
  // Tags are compared as code page 866 bytes, before decoding, so a link's Tag must be spelled
  // exactly as in the summary. Without a match that has an Href the tag stays plain text.
  for (const AreaPageLink& p : Pages)
    if (p.Tag == Tag && !p.Href.empty()) return "<a href=\"" + HtmlText(p.Href) + "\">" + TagText(Tag) + "</a>";
  return TagText(Tag);
}

// Five cells, in the order of the last five headings of the areas table. The area rows and the
// Total row share them, so a column changed here must be changed in the heading too.
std::string RowCells(const SummaryRow& R) {
  return "<td class=\"n\">" + HtmlCount(R.Messages) + "</td><td class=\"n\">" + HtmlCount(R.Users) +
         "</td><td class=\"n\">" + HtmlCount(R.PerDay) + "</td><td class=\"n\">" + HtmlCount(R.AvgDelivery) +
         "</td><td class=\"n\">" + HtmlText(R.LastDate) + "</td>";
}

// Items must already be HTML, as they can hold the links AreaCell makes; Id and Title also go in
// as they are.
std::string TagList(std::string_view Id, std::string_view Title, const std::vector<std::string>& Items) {
  std::string s = "<section id=\"" + std::string(Id) + "\">\n<h2>" + std::string(Title) + ": " +
                  HtmlCount(static_cast<int64_t>(Items.size())) + "</h2>\n";
  if (Items.empty()) return s + "<p class=\"note\">None.</p>\n</section>\n";
  s += "<ul class=\"tags\">\n";
  for (const std::string& item : Items) s += "<li>" + item + "</li>\n";
  return s + "</ul>\n</section>\n";
}

}  // namespace

std::string SummaryHtml(const SummaryModel& m, const std::vector<AreaPageLink>& Pages) {
  std::string s = HtmlPageStart("Statistics for all areas", m.Signature);
  s += "<h1>Statistics for all areas</h1>\n";
  struct Figure {
    std::string_view Title;
    std::string Value;
  };
  const std::string none = "-";
  // Areas adds those not read to those scanned: 5 scanned and 2 not read show as 7. A missing
  // first or last date shows as a hyphen.
  const Figure figures[] = {
      {"Period", (m.FirstDate.empty() ? none : m.FirstDate) + " \xE2\x80\x93 " +
                     (m.LastDate.empty() ? none : m.LastDate)},
      {"Areas", HtmlCount(m.AreasScanned + static_cast<int64_t>(m.NotRead.size()))},
      {"Messages", HtmlCount(m.Totals.Messages)},
      {"Users", HtmlCount(m.Totals.Users)},
      {"Days", HtmlCount(m.Days)},
      {"Messages per day", HtmlCount(m.Totals.PerDay)},
      {"Average delivery time (hours)", HtmlCount(m.Totals.AvgDelivery)},
  };
  s += "<section id=\"summary\">\n<h2>Areas summary</h2>\n<table class=\"figures\">\n<tbody>\n";
  for (const Figure& f : figures)
    s += "<tr><th scope=\"row\">" + HtmlText(f.Title) + "</th><td class=\"n\">" + HtmlText(f.Value) +
         "</td></tr>\n";
  s += "</tbody>\n</table>\n</section>\n";

  s += "<section id=\"areas\">\n<h2>Areas by messages</h2>\n";
  if (m.Rows.empty()) {
    s += "<p class=\"note\">None.</p>\n";
  } else {
    s += "<table class=\"top\">\n<thead><tr><th class=\"n rank\">#</th><th>Area</th><th class=\"n\">Messages</th>"
         "<th class=\"n\">Users</th><th class=\"n\">Per day</th><th class=\"n\">Hours</th>"
         "<th class=\"n\">Last message</th></tr></thead>\n<tbody>\n";
    for (size_t i = 0; i < m.Rows.size(); ++i)
      s += "<tr><td class=\"n rank\">" + HtmlCount(static_cast<int64_t>(i + 1)) + "</td><td class=\"name\">" +
           AreaCell(m.Rows[i].Tag, Pages) + "</td>" + RowCells(m.Rows[i]) + "</tr>\n";
    s += "</tbody>\n<tfoot><tr><td></td><td>Total</td>" + RowCells(m.Totals) + "</tr></tfoot>\n</table>\n";
  }
  s += "</section>\n";

  // Areas without messages can link to a page; those not read stay text with a reason, and a
  // reason other than NoBase shows as unable to open.
  std::vector<std::string> empty, notRead;
  for (const std::string& tag : m.Empty) empty.push_back(AreaCell(tag, Pages));
  for (const SummaryNotRead& n : m.NotRead)
    notRead.push_back(TagText(n.Tag) + (n.Reason == NotReadReason::NoBase ? " (no message base defined)"
                                                                          : " (unable to open message base)"));
  s += TagList("empty", "Areas without messages", empty);
  s += TagList("not-read", "Areas not read", notRead);
  return s + HtmlPageEnd(m.Signature);
}
