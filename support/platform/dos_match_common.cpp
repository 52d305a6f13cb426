/*
 * Matches directory entries against DOS name patterns and attribute masks. DosMatch tries the
 * whole pattern with GlobMatch first, then retries without a trailing ".*" or lone dot, so that
 * "*.*" also finds README.
 */
#include "support/platform/dos_match.h"

#include "support/platform/platform.h"

namespace platform {
namespace {

unsigned char AsciiLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 0x20) : c;
}

bool GlobMatch(std::string_view pat, std::string_view name) {
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pat.size() &&
               (pat[p] == '?' || AsciiLower(static_cast<unsigned char>(pat[p])) ==
                                     AsciiLower(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last star takes in one more character and matching resumes behind it;
      // earlier stars need no second try.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

}  // namespace

bool DosMatch(std::string_view pat, std::string_view name) {
  if (GlobMatch(pat, name)) return true;
  if (pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*")
    return GlobMatch(pat.substr(0, pat.size() - 2), name);
  if (pat.size() >= 2 && pat.back() == '.' && pat[pat.size() - 2] != '.' &&
      name.find('.') == std::string_view::npos)
    return GlobMatch(pat.substr(0, pat.size() - 1), name);
  return false;
}

bool MaskAdmits(uint32_t attr, uint32_t mask) {
  constexpr uint32_t kSpecial = kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory;
  // Read-only and archive bits never block an entry: 21h passes a mask of 0, while 10h needs the
  // directory bit there.
  return (attr & kSpecial & ~mask) == 0;
}

}  // namespace platform
