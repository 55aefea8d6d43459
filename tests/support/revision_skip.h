#pragma once

#include <gtest/gtest.h>

#include "base/revision.h"

// Opens a test of behaviour that only the current revision has (its option
// set, screen layout, node type -1, labelled reports, global parts...); the
// earlier revision's own tests cover what it does instead.
#define SKIP_IN_EARLIER_REVISION() \
    if (revision::macos) GTEST_SKIP() << "current revision only"
