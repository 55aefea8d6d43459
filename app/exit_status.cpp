#include "app/exit_status.h"

namespace {
bool failed = false;
}

void note_invocation_failure() { failed = true; }
bool invocation_failed() { return failed; }
