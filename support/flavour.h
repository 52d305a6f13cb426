// What differs between the two programs built from the same sources. Each
// executable links exactly one flavour file (app/flavour_w32.cpp or
// app/flavour_os2.cpp); the tests link the W32 flavour.
#pragma once

#include <cstdint>

// "W32" or "OS2": printed in the banner and in the report signature.
const char* PlatformWord();
// Attribute mask of the FastEcho flag-directory search: 3Fh, or 37h without volume labels.
uint32_t FlagDirSearchMask();
// Sharing byte 00h: true when it means "others may not open the file" (W32),
// false when it means "others may read and write it" (OS2).
bool ShareZeroDeniesAll();
