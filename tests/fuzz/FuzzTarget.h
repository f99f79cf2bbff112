#pragma once

#include <plugin/VocalynxProcessor.h>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares: the framework is initialised once per
// process, and after each input the processor must pass the checks of
// support/ProcessorChecks.h, or the process aborts with the problem on stderr
// so that libFuzzer keeps the input as a crash.
// The entry points libFuzzer calls, defined by each target.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace fuzzing
{
void initialiseFramework();
void abortUnlessSound (VocalynxProcessor& processor, const char* afterWhat);
} // namespace fuzzing
