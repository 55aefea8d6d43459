#pragma once

// The one place that decides the process exit status: any part of an
// invocation that failed (a command-line error, a run without results, a
// result file not written, a refused or skipped file pair) marks it here.
void note_invocation_failure();
bool invocation_failed();
