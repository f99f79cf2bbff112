#pragma once

#include <juce_core/juce_core.h>

// The framework's settings file quietly starts empty when it cannot read its
// file, and overwrites the file at the next save, so a settings file that
// cannot be read in full (not the framework's XML, nested too deep to
// parse, or holding a saved plug-in state whose byte count its text does
// not hold) is renamed to the same name with ".bad" added before the
// framework opens it. Returns the one-line message that says so, or nothing
// when the file is absent or readable.
juce::String keepUnreadableSettingsAside (const juce::File& settingsFile);
