/*
 * Holds one atomic failure flag that stays set until the next reset.
 */
#include "support/run_status.h"

#include <atomic>

namespace {
std::atomic<bool> failed{false};
}  // namespace

void ResetRunStatus() { failed.store(false); }
void NoteRunFailure() { failed.store(true); }
bool RunFailed() { return failed.load(); }
