#include "support/addr.h"

#include "support/helpers.h"

namespace {

int16_t Word(int n, std::string_view s, std::string_view delims) {
  int16_t v = 0;
  StrToInt16(ExtractWord(n, s, delims), v);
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
  if (hasColon && hasSlash) {
    A.Zone = Word(1, t, ".:/");
    A.Net = Word(2, t, ".:/");
    A.Node = Word(3, t, ".:/");
    A.Point = Word(4, t, ".:/");
  } else if (hasColon) {
    // a zone and a net without a node: nothing to take
  } else if (hasSlash) {
    A.Net = Word(1, t, "/");
    A.Node = Word(2, t, "./");
    A.Point = Word(3, t, "./");
  } else if (t.front() == '.') {
    int16_t v = 0;
    StrToInt16(t.substr(1), v);
    A.Point = v;
  } else {
    A.Node = Word(1, t, ".");
    A.Point = Word(2, t, ".");
  }
  return true;
}

std::string AddrToStr4D(const FidoAddr& A) { return AddrToStr3D(A) + "." + IntToStr(A.Point); }

std::string AddrToStr3D(const FidoAddr& A) {
  return IntToStr(A.Zone) + ":" + IntToStr(A.Net) + "/" + IntToStr(A.Node);
}

std::string AddrToStr(const FidoAddr& A) { return A.Point != 0 ? AddrToStr4D(A) : AddrToStr3D(A); }

int CompareAddr(const FidoAddr& A, const FidoAddr& B) {
  const int16_t a[] = {A.Zone, A.Net, A.Node, A.Point};
  const int16_t b[] = {B.Zone, B.Net, B.Node, B.Point};
  for (int i = 0; i < 4; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}
