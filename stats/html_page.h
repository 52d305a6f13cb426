// What the HTML pages (an area's, the summary's) share: escaping, the page's
// head with its style sheet, its footer, the figures' text and a relative link
// from one page to another. Every page is one HTML5 file in UTF-8 with its style
// inline and its charts as inline SVG: no script, no font, image or style sheet
// from elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "stats/report_model.h"

// UTF-8 text for an element's content or an attribute's value in double quotes:
// & < > " ' as character references, and (ShowableUtf8) a control character or a
// line, paragraph or bidirectional control as U+FFFD.
std::string HtmlText(std::string_view Utf8);

// The page up to and with the opening <body> and <main>: the document type, the
// UTF-8 declaration, the viewport for phones, Title and the style sheet.
std::string HtmlPageStart(std::string_view Title, const ReportSignature& Signature);
// The rest of the page: the end of <main>, the footer with the signature, the end.
std::string HtmlPageEnd(const ReportSignature& Signature);

// A count as a page shows it: its digits.
std::string HtmlCount(int64_t N);
// A share, Part out of Whole, in per cent with one decimal, a half rounded away
// from zero: "4.0%", "100.0%"; a Whole of 0 gives "0.0%".
std::string HtmlShare(int64_t Part, int64_t Whole);
// A day as "DD.MM.YYYY".
std::string HtmlDate(const ReportDay& Day);

// The bar of Value out of Top as an inline SVG as wide as its cell; an empty bar
// for a Value of 0 or a Top of 0.
std::string HtmlBar(int64_t Value, int64_t Top);

// The href that leads from the page written to From to the file To, both paths as
// a configuration gives them ('/' or '\' between folders): relative to From's
// folder, each byte outside letters, digits and "-._~/" percent-encoded. Empty
// when there is none: one path absolute and the other not, or on another drive.
std::string RelativeHref(std::string_view From, std::string_view To);
