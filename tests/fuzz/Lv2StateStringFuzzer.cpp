#include "FuzzTarget.h"

#include <plugin/SavedText.h>

#include <string_view>

// An LV2 host's saved state string, as a damaged session hands it back: the
// path the plug-in's LV2 entry point and the framework's wrapper take with
// it, the byte-count check, the framework's base-64 decoder, then the
// processor's own state restore.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::initialiseFramework();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    VocalynxProcessor processor;

    if (hasSoundByteCount (text))
    {
        juce::MemoryBlock block;
        block.fromBase64Encoding (juce::String (text.data(), text.size()));
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    fuzzing::abortUnlessSound (processor, "an LV2 state string");
    return 0;
}
