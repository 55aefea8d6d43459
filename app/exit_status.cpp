/*
 * Holds one failure flag that is never cleared once set; stop_invocation sets it, flushes both
 * output layers and exits with status 1.
 */
#include "app/exit_status.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {
bool failed = false;
}

void note_invocation_failure() { failed = true; }
bool invocation_failed() { return failed; }

void stop_invocation() {
    note_invocation_failure();
    std::cout.flush();
    std::fflush(stdout);
    std::exit(invocation_failed() ? 1 : 0);
}
