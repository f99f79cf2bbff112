#pragma once

#include <plugin/VocalynxProcessor.h>

namespace render
{
// The ways the command line changes the processor's parameters. Each goes
// through the processor's own interface, as a host or the editor would, and
// fails with a one-line message without changing anything.

// A factory preset by name (any letter case) or by program index.
juce::Result applyPreset (VocalynxProcessor& processor, const juce::String& nameOrIndex);

// A preset file saved by the plug-in.
juce::Result applyStateFile (VocalynxProcessor& processor, const juce::File& file);

// One "ID=VALUE" assignment; VALUE is read by parsePlainValue.
juce::Result applySetting (VocalynxProcessor& processor, const juce::String& assignment);

// Every parameter, one line each, with its ID, name, default, current value
// and accepted range, under a header line.
juce::String parameterTable (VocalynxProcessor& processor);
} // namespace render
