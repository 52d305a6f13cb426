/*
 * Builds the strings that HTML pages are put together from: head and footer, escaped text,
 * figures, bars and links between pages. Nothing is kept between calls. A page is HtmlPageStart,
 * then the caller's content, then HtmlPageEnd, which closes the elements the start leaves open.
 * Shares and bar widths are worked out in whole tenths of a per cent, so no floating point reaches
 * the output.
 */
#include "stats/html_page.h"

#include <vector>

#include "stats/report_text.h"
#include "support/text.h"

namespace {

// The style sheet of every page: one column at most about 56 characters wide,
// tables that fill it, bars in the brand blue; phones get narrower padding, and
// a printout drops the width limit and keeps rows and charts whole.
constexpr std::string_view kStyle =
    ":root{color-scheme:light;--ink:#1d232b;--muted:#5b6572;--rule:#dde2e8;--bar:#2f6db5;"
    "--head:#f2f4f7}\n"
    "*{box-sizing:border-box}\n"
    "body{margin:0 auto;max-width:58rem;padding:1rem 1.25rem;color:var(--ink);background:#fff;"
    "font:16px/1.45 system-ui,-apple-system,\"Segoe UI\",Roboto,\"Noto Sans\",sans-serif}\n"
    "h1{font-size:1.6rem;margin:.4rem 0 1rem;overflow-wrap:anywhere}\n"
    "h2{font-size:1.15rem;margin:2rem 0 .6rem;padding-bottom:.2rem;border-bottom:2px solid var(--bar)}\n"
    "table{border-collapse:collapse;width:100%}\n"
    "th,td{padding:.3rem .45rem;text-align:left;vertical-align:baseline;"
    "border-bottom:1px solid var(--rule)}\n"
    "thead th{background:var(--head);font-weight:600;font-size:.9rem}\n"
    "tfoot td{font-weight:600;border-top:2px solid var(--rule)}\n"
    ".n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}\n"
    ".name{overflow-wrap:anywhere}\n"
    ".rank{width:2.5rem}\n"
    "td.bar{width:35%;vertical-align:middle}\n"
    "svg.bar{display:block;width:100%;height:.8rem}\n"
    "svg.bar rect,svg.columns rect{fill:var(--bar)}\n"
    "table.figures{width:auto;min-width:18rem}\n"
    "table.figures th{font-weight:normal;color:var(--muted)}\n"
    ".note{color:var(--muted);font-size:.9rem;margin:.4rem 0}\n"
    "figure{margin:0;overflow-x:auto}\n"
    "svg.columns{display:block;width:100%;height:auto}\n"
    "svg.columns text{font-size:10px;fill:var(--ink);text-anchor:middle}\n"
    "svg.columns text.label{fill:var(--muted)}\n"
    "svg.columns line{stroke:var(--muted);stroke-width:1}\n"
    "ul.tags{padding-left:1.2rem}\n"
    "footer{margin-top:2.5rem;padding-top:.5rem;border-top:1px solid var(--rule);color:var(--muted);"
    "font-size:.85rem}\n"
    "@media (max-width:36rem){body{padding:.6rem;font-size:15px}th,td{padding:.25rem .3rem}"
    "td.bar{width:25%}}\n"
    "@media print{body{max-width:none;padding:0;font-size:10pt}tr,figure{break-inside:avoid}"
    "h2{break-after:avoid}figure{overflow:visible}svg.columns{min-width:0 !important}"
    "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}\n";

// Plain text, not yet escaped: both users pass the result through HtmlText.
std::string SignatureText(const ReportSignature& S) {
  return S.Product + "/" + S.Platform + " ver." + S.Version;
}

// A path's root ("" for a relative one, "/" or a drive such as "c:/") and its
// folders and name, "." left out and "dir/.." taken away.
struct SplitPath {
  std::string Root;
  std::vector<std::string> Parts;
};

// Works on the text alone and never asks the file system. "C:\a\.\b\..\x.html" gives the root
// "c:/" and the parts "a" and "x.html".
SplitPath Split(std::string_view P) {
  SplitPath out;
  size_t i = 0;
  if (P.size() >= 2 && P[1] == ':' &&
      ((P[0] >= 'a' && P[0] <= 'z') || (P[0] >= 'A' && P[0] <= 'Z'))) {
    // Setting bit 0x20 lowers an ASCII letter, which the test above has made sure of, so "C:" and
    // "c:" compare equal as roots. "c:x" keeps the root "c:", which differs from "c:/".
    out.Root = std::string(1, static_cast<char>(P[0] | 0x20)) + ":";
    i = 2;
  }
  // The separator is not skipped here: the loop meets it with an empty part, which flush drops.
  if (i < P.size() && (P[i] == '/' || P[i] == '\\')) out.Root += "/";
  std::string part;
  auto flush = [&] {
    // Empty parts come from a leading, doubled or trailing separator.
    if (part.empty() || part == ".") {
    } else if (part == ".." && !out.Parts.empty() && out.Parts.back() != "..") {
      out.Parts.pop_back();
    } else {
      // A ".." with no named folder before it is kept, so "../../a" stays three parts.
      out.Parts.push_back(part);
    }
    part.clear();
  };
  for (; i < P.size(); ++i) {
    if (P[i] == '/' || P[i] == '\\') {
      flush();
    } else {
      part += P[i];
    }
  }
  // The last name has no separator after it to flush it.
  flush();
  return out;
}

std::string PercentEncoded(std::string_view S) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : S) {
    // Where char is signed, a byte above 0x7F would be negative and its shift would index before
    // kHex.
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    // "/" stays as it is, so a whole path can be encoded at once. A UTF-8 letter becomes one
    // escape per byte: C3 A9 gives "%C3%A9".
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string HtmlText(std::string_view Utf8) {
  // Done before the escaping, so the references added below are not themselves filtered.
  const std::string shown = ShowableUtf8(Utf8);
  std::string out;
  out.reserve(shown.size());
  for (const char c : shown) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string HtmlPageStart(std::string_view Title, const ReportSignature& Signature) {
  std::string s;
  s += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  s += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  s += "<meta name=\"generator\" content=\"" + HtmlText(SignatureText(Signature)) + "\">\n";
  s += "<title>" + HtmlText(Title) + "</title>\n";
  // The style sheet goes in unescaped: browsers do not decode character references inside a style
  // element.
  s += "<style>\n" + std::string(kStyle) + "</style>\n";
  s += "</head>\n<body>\n<main>\n";
  return s;
}

std::string HtmlPageEnd(const ReportSignature& Signature) {
  return "</main>\n<footer>" + HtmlText(SignatureText(Signature)) + "</footer>\n</body>\n</html>\n";
}

std::string HtmlCount(int64_t N) { return std::to_string(N); }

std::string HtmlShare(int64_t Part, int64_t Whole) {
  // Part * 1000 must fit in 64 bits. 1 of 3 gives 333, shown as "33.3%".
  const int64_t tenths = Whole != 0 ? RoundDiv(Part * 1000, Whole) : 0;
  // The sign is taken off first: -5 tenths would otherwise lose it in the division and print a
  // negative remainder, where "-0.5%" is wanted.
  const int64_t mag = tenths < 0 ? -tenths : tenths;
  return (tenths < 0 ? "-" : "") + std::to_string(mag / 10) + "." + std::to_string(mag % 10) + "%";
}

std::string HtmlDate(const ReportDay& Day) {
  return TwoDigits(Day.Day) + "." + TwoDigits(Day.Month) + "." + std::to_string(Day.Year);
}

// The viewBox is 100 units wide and stretched to the cell, so a rect's width reads as per cent.
// Value is not limited to Top.
std::string HtmlBar(int64_t Value, int64_t Top) {
  // Tenths of a per cent of the cell's width.
  const int64_t tenths = Top > 0 && Value > 0 ? RoundDiv(Value * 1000, Top) : 0;
  std::string s = "<svg class=\"bar\" viewBox=\"0 0 100 10\" preserveAspectRatio=\"none\" aria-hidden=\"true\">";
  // A share that rounds to zero tenths, such as 1 of 3000, draws no rect either.
  if (tenths > 0)
    s += "<rect width=\"" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
         "\" height=\"10\"></rect>";
  s += "</svg>";
  return s;
}

// From "out/a/x.html" to "out/b/y.html" one folder is shared and one is left to climb, which gives
// "../b/y.html".
std::string RelativeHref(std::string_view From, std::string_view To) {
  SplitPath from = Split(From), to = Split(To);
  // A To such as "a/.." comes down to no parts and has no name to link to.
  if (from.Root != to.Root || to.Parts.empty()) return std::string();
  // Folders on a drive are named in any letter case: compared in one.
  const bool anyCase = from.Root.find(':') != std::string::npos;
  auto same = [anyCase](const std::string& A, const std::string& B) {
    if (!anyCase) return A == B;
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
      if (LowerChar(static_cast<unsigned char>(A[i])) != LowerChar(static_cast<unsigned char>(B[i]))) return false;
    return true;
  };
  // The folders of From (its name left off) below what the two paths share.
  const size_t fromFolders = from.Parts.empty() ? 0 : from.Parts.size() - 1;
  size_t shared = 0;
  // To's last part is never matched, so a link always ends in a name: from "a/b/x" to "a/b" it is
  // "../b".
  while (shared < fromFolders && shared + 1 < to.Parts.size() && same(from.Parts[shared], to.Parts[shared]))
    ++shared;
  std::string href;
  for (size_t i = shared; i < fromFolders; ++i) {
    // Only a ".." beyond the shared folders matters: "../a/x" to "../b/y" still gives "../b/y".
    if (from.Parts[i] == "..") return std::string();  // a folder whose name is not known here
    href += "../";
  }
  for (size_t i = shared; i < to.Parts.size(); ++i) {
    if (i > shared) href += "/";
    // To's own spelling is written, even where letter case was ignored in matching.
    href += to.Parts[i];
  }
  return PercentEncoded(href);
}
