/*
 * Gives the W32 answers to the platform questions of support/flavour.h.
 */
#include "support/flavour.h"

const char* PlatformWord() { return "W32"; }
uint32_t FlagDirSearchMask() { return 0x3F; }
bool ShareZeroDeniesAll() { return true; }
