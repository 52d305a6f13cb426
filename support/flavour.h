// What differs between the programs built from the same sources. Each executable
// links exactly one flavour file (app/flavour_w32.cpp, app/flavour_os2.cpp or
// app/flavour_lnx.cpp); the tests link the W32 flavour.
#pragma once

#include <cstdint>

// "W32", "OS2" or "LNX": printed in the banner and in the report signature.
const char* PlatformWord();
// Attribute mask of the FastEcho flag-directory search: 3Fh, or 37h without volume labels.
uint32_t FlagDirSearchMask();
// Sharing byte 00h: true when it means "others may not open the file" (W32),
// false when it means "others may read and write it" (OS2).
bool ShareZeroDeniesAll();
// True for the native POSIX program `norvel` (LNX): it takes options, looks for
// its configuration in more than one place, has exit statuses 0, 1 and 2, and
// prints nothing about the area-file type when the configuration has no areafile
// line. False for norvel-w32 and norvel-os2, which behave as they always did.
bool NativeProgram();
// Seconds to wait for a base that a writer holds locked, when the configuration
// does not say (waitlock): 0 for norvel-w32 and norvel-os2, 30 for `norvel`.
int32_t DefaultWaitLock();
