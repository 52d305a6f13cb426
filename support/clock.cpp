/*
 * Gives the current time, preferring a fixed value over the system clock.
 */
#include "support/clock.h"

namespace {
std::optional<platform::LocalTime> g_fixed;
}  // namespace

platform::LocalTime ClockNow() { return g_fixed ? *g_fixed : platform::Now(); }

void SetFixedClock(std::optional<platform::LocalTime> t) { g_fixed = t; }
