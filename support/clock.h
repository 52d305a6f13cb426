// The clock seam: tests can fix "now" for everything that asks for the date.
#pragma once

#include <optional>

#include "support/platform/platform.h"

platform::LocalTime ClockNow();
// Fixes the clock (tests); std::nullopt returns to the system clock.
void SetFixedClock(std::optional<platform::LocalTime> t);
// The local offset from UTC in minutes (east positive), as the clock's "now" has it.
int ClockUtcOffset();
// Fixes the offset (tests); std::nullopt returns to the system's.
void SetFixedUtcOffset(std::optional<int> minutes);
