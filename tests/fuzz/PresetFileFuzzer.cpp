#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

// Preset-file text, as a user's preset folder may hold it: edited by hand,
// truncated, or not a preset at all.
namespace
{
const juce::File& presetFile()
{
    static const juce::TemporaryFile file (".vlynx");
    return file.getFile();
}

// A file that was refused must leave every parameter as it was.
void abortIfRefusedFileChangedAnything (VocalynxProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getValue() != parameter->getDefaultValue())
        {
            std::fprintf (stderr, "a refused preset file changed %s\n", parameter->getName (64).toRawUTF8());
            std::abort();
        }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::initialiseFramework();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! presetFile().replaceWithData (data, size))
    {
        std::fprintf (stderr, "cannot write %s\n", presetFile().getFullPathName().toRawUTF8());
        std::abort();
    }

    VocalynxProcessor processor;
    if (! processor.loadPresetFile (presetFile()))
        abortIfRefusedFileChangedAnything (processor);

    fuzzing::abortUnlessSound (processor, "loadPresetFile");
    return 0;
}
