#pragma once

// The one place that decides the process exit status: any part of an
// invocation that failed (a command-line error, a run without results, a
// result file not written, a refused or skipped file pair) marks it here.
void note_invocation_failure();
bool invocation_failed();

// Ends the whole invocation at once as failed (status 1), the standard
// output flushed: for a run that must not start, where the next runs of a
// sweep or of the file pairs would meet the same obstacle.
[[noreturn]] void stop_invocation();
