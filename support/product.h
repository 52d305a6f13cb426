// The program's name and version: the banner, the report's signature and every
// other place that names the program take them from here. The platform word
// beside them differs per program (support/flavour.h).
#pragma once

#include <string_view>

inline constexpr std::string_view kProductName = "Norvel";
// The version is the project's, set in CMakeLists.txt.
#ifndef NORVEL_VERSION
#error "NORVEL_VERSION is defined by the build (CMakeLists.txt)"
#endif
inline constexpr std::string_view kProductVersion = NORVEL_VERSION;
