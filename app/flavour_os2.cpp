/*
 * Constant answers for OS2, whose search mask and share rule differ from W32's.
 */
#include "support/flavour.h"

const char* PlatformWord() { return "OS2"; }
uint32_t FlagDirSearchMask() { return 0x37; }
bool ShareZeroDeniesAll() { return false; }
bool NativeProgram() { return false; }
int32_t DefaultWaitLock() { return 0; }
