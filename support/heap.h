#pragma once

#include <cstdint>

// Bytes currently held by live allocations made through operator new.
int32_t AllocatedBytes();
