#include "support/addr.h"

#include <charconv>

#include "support/helpers.h"

namespace {

// The first four words of s (maximal runs of characters outside delims), numbered
// as ExtractWord numbers them; the missing ones are empty.
struct Words {
  std::string_view w[4];
};

Words SplitWords(std::string_view s, std::string_view delims) {
  auto isDelim = [delims](char c) {
    for (const char d : delims)
      if (d == c) return true;
    return false;
  };
  Words out;
  size_t i = 0;
  for (int n = 0; n < 4; ++n) {
    while (i < s.size() && isDelim(s[i])) ++i;
    const size_t start = i;
    while (i < s.size() && !isDelim(s[i])) ++i;
    out.w[n] = s.substr(start, i - start);
  }
  return out;
}

// A word as a number: StrToInt16's rules, 0 for a missing word.
int16_t Num(std::string_view w) {
  // The usual word, one to nine digits, cannot overflow the 32-bit value that
  // StrToInt16 cuts to 16 bits: it is worked out here at once.
  if (!w.empty() && w.size() <= 9) {
    uint32_t d = 0;
    size_t i = 0;
    for (; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i) d = d * 10 + static_cast<uint32_t>(w[i] - '0');
    if (i == w.size()) return static_cast<int16_t>(static_cast<uint16_t>(d));
  }
  int16_t v = 0;
  StrToInt16(w, v);
  return v;
}

}  // namespace

void ClearAddr(FidoAddr& A) { A = FidoAddr{}; }

// Accepted forms: Zone:Net/Node[.Point], Net/Node[.Point], Node[.Point] and .Point,
// each optionally followed by "@domain" (dropped). A leading "/" is ignored.
// Only "-", ".", "/", ":" and digits may remain; anything else fails with A
// untouched. A text with a zone but no net ("1:23") succeeds and changes nothing.
bool StrToAddr(std::string_view S, FidoAddr& A) {
  std::string_view t = S.substr(0, 255);
  if (t.empty()) return false;
  if (t.front() == '/') t.remove_prefix(1);
  t = t.substr(0, t.find('@'));
  if (t.empty()) return false;
  for (const char c : t) {
    if ((c < '0' || c > '9') && c != '-' && c != '.' && c != '/' && c != ':') return false;
  }

  const bool hasColon = t.find(':') != std::string_view::npos;
  const bool hasSlash = t.find('/') != std::string_view::npos;
  // The parts are the words of t (t is within the 255 characters a word is taken
  // from), each read as a 16-bit number.
  if (hasColon && hasSlash) {
    const Words w = SplitWords(t, ".:/");
    A.Zone = Num(w.w[0]);
    A.Net = Num(w.w[1]);
    A.Node = Num(w.w[2]);
    A.Point = Num(w.w[3]);
  } else if (hasColon) {
    // a zone and a net without a node: nothing to take
  } else if (hasSlash) {
    const Words w = SplitWords(t, "./");
    A.Net = Num(SplitWords(t, "/").w[0]);
    A.Node = Num(w.w[1]);
    A.Point = Num(w.w[2]);
  } else if (t.front() == '.') {
    int16_t v = 0;
    StrToInt16(t.substr(1), v);
    A.Point = v;
  } else {
    const Words w = SplitWords(t, ".");
    A.Node = Num(w.w[0]);
    A.Point = Num(w.w[1]);
  }
  return true;
}

namespace {

void AppendNumber(std::string& s, int16_t v) {
  char b[8];  // "-32768" is the longest
  const auto r = std::to_chars(b, b + sizeof b, v);
  s.append(b, r.ptr);
}

// "Zone:Net/Node" and, when WithPoint, ".Point", decimal.
std::string FormatAddr(const FidoAddr& A, bool WithPoint) {
  std::string s;
  s.reserve(27);  // four signed 16-bit numbers and three separators
  AppendNumber(s, A.Zone);
  s += ':';
  AppendNumber(s, A.Net);
  s += '/';
  AppendNumber(s, A.Node);
  if (WithPoint) {
    s += '.';
    AppendNumber(s, A.Point);
  }
  return s;
}

}  // namespace

std::string AddrToStr4D(const FidoAddr& A) { return FormatAddr(A, true); }

std::string AddrToStr3D(const FidoAddr& A) { return FormatAddr(A, false); }

std::string AddrToStr(const FidoAddr& A) { return FormatAddr(A, A.Point != 0); }

int CompareAddr(const FidoAddr& A, const FidoAddr& B) {
  const int16_t a[] = {A.Zone, A.Net, A.Node, A.Point};
  const int16_t b[] = {B.Zone, B.Net, B.Node, B.Point};
  for (int i = 0; i < 4; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

namespace {

// One number of a canonical address text at P: "0" or one to five digits without
// a leading zero. P moves past the digits taken; a digit right after them (a
// leading zero, a sixth digit) is left for the caller to refuse.
[[gnu::always_inline]] inline bool CanonicalNumber(const unsigned char*& P, const unsigned char* E,
                                                   int32_t& V) {
  if (P == E || static_cast<unsigned>(*P - '0') > 9) return false;
  V = *P++ - '0';
  if (V == 0) return true;
  for (int i = 1; i < 5 && P < E && static_cast<unsigned>(*P - '0') <= 9; ++i) V = V * 10 + (*P++ - '0');
  return V <= 32767;
}

}  // namespace

bool ParseCanonicalAddr(std::string_view S, FidoAddr& A) {
  const auto* p = reinterpret_cast<const unsigned char*>(S.data());
  const unsigned char* const e = p + S.size();
  int32_t zone = 0, net = 0, node = 0, point = 0;
  if (!CanonicalNumber(p, e, zone) || p == e || *p++ != ':') return false;
  if (!CanonicalNumber(p, e, net) || p == e || *p++ != '/') return false;
  if (!CanonicalNumber(p, e, node)) return false;
  if (p != e) {
    // A point, written only when it is not 0.
    if (*p++ != '.' || !CanonicalNumber(p, e, point) || p != e || point == 0) return false;
  }
  A.Zone = static_cast<int16_t>(zone);
  A.Net = static_cast<int16_t>(net);
  A.Node = static_cast<int16_t>(node);
  A.Point = static_cast<int16_t>(point);
  return true;
}
