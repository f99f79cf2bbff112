#include "FuzzTarget.h"

// Host state bytes, as a host hands them back from a project file that may be
// damaged or come from anything at all.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::initialiseFramework();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    VocalynxProcessor processor;
    processor.setStateInformation (data, (int) size);
    fuzzing::abortUnlessSound (processor, "setStateInformation");
    return 0;
}
