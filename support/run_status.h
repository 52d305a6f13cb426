// How the run has gone so far, for the exit status of the native program: each
// step that leaves an area unreported (its base could not be read, its report or
// posting could not be written) or cannot write the data file says so here, and
// the run goes on to the end.
#pragma once

// Starts a run with nothing failed.
void ResetRunStatus();
// Something the run should have read or written could not be.
void NoteRunFailure();
// True when NoteRunFailure was called since the last ResetRunStatus.
bool RunFailed();
