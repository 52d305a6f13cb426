/*
 * Answers time queries from a fixed value when one is set, else from the platform; time and offset
 * are fixed independently.
 */
#include "support/clock.h"

namespace {
std::optional<platform::LocalTime> g_fixed;
std::optional<int> g_fixed_offset;
}  // namespace

platform::LocalTime ClockNow() { return g_fixed ? *g_fixed : platform::Now(); }

void SetFixedClock(std::optional<platform::LocalTime> t) { g_fixed = t; }

int ClockUtcOffset() { return g_fixed_offset ? *g_fixed_offset : platform::UtcOffsetMinutes(); }

void SetFixedUtcOffset(std::optional<int> minutes) { g_fixed_offset = minutes; }
