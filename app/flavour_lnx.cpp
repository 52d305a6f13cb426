// The native POSIX program `norvel`: the W32 flag mask and sharing, its own
// platform word, and the conventions of a Linux command (see app/main_native.cpp).
#include "support/flavour.h"

const char* PlatformWord() { return "LNX"; }
uint32_t FlagDirSearchMask() { return 0x3F; }
bool ShareZeroDeniesAll() { return true; }
bool NativeProgram() { return true; }
int32_t DefaultWaitLock() { return 30; }
