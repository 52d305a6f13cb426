/*
 * Constant answers for W32; RunStatistics prints the platform word in its banner.
 */
#include "support/flavour.h"

const char* PlatformWord() { return "W32"; }
uint32_t FlagDirSearchMask() { return 0x3F; }
bool ShareZeroDeniesAll() { return true; }
bool NativeProgram() { return false; }
int32_t DefaultWaitLock() { return 0; }
