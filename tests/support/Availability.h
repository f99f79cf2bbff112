#pragma once

#include <string>

// What every render and analysis by an outside program says besides its
// result. A package that is not installed is no fault of the code under test,
// so a test skips; a program that ran and failed is a fault, so it fails
// (SkipOrFail.h says so in one line, and comes with every header of the
// recorded material but the framework-free PeerCorrector.h).
struct Availability
{
    std::string missing; // the package that is not installed, and what needs it
    std::string failure; // what went wrong although everything was installed

    bool available() const { return missing.empty() && failure.empty(); }
};
