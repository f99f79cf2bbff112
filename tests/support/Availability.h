#pragma once

#include <gtest/gtest.h>

#include <string>

// What every render and analysis by an outside program says besides its
// result. A package that is not installed is no fault of the code under test,
// so a test skips; a program that ran and failed is a fault, so it fails:
//     SKIP_OR_FAIL_UNLESS_AVAILABLE (take);
struct Availability
{
    std::string missing; // the package that is not installed, and what needs it
    std::string failure; // what went wrong although everything was installed

    bool available() const { return missing.empty() && failure.empty(); }
};

// Skips the test when a package is missing and fails it on any other
// problem. A macro, because skipping returns from the test body.
#define SKIP_OR_FAIL_UNLESS_AVAILABLE(thing) \
 if (! (thing).missing.empty())              \
  GTEST_SKIP() << (thing).missing;           \
 ASSERT_TRUE ((thing).available()) << (thing).failure
