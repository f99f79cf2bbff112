#pragma once

#include "Availability.h"

#include <gtest/gtest.h>

// In a test body:
//     SKIP_OR_FAIL_UNLESS_AVAILABLE (take);
// skips the test when a package is missing and fails it on any other
// problem. A macro, because skipping returns from the test body.
#define SKIP_OR_FAIL_UNLESS_AVAILABLE(thing) \
 if (! (thing).missing.empty())              \
  GTEST_SKIP() << (thing).missing;           \
 ASSERT_TRUE ((thing).available()) << (thing).failure
