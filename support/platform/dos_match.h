// DOS name patterns and attribute masks, shared by every platform file.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// "*" any run of characters, "?" one character, ASCII letters without regard to
// case. A pattern ending in ".*" also matches the names without that dot ("*.*"
// matches every name); a pattern ending in a lone "." matches names without a dot.
bool DosMatch(std::string_view pat, std::string_view name);

// An entry with none of the hidden, system, volume and directory bits always
// matches; an entry with any of them only when the mask has it.
bool MaskAdmits(uint32_t attr, uint32_t mask);

}  // namespace platform
