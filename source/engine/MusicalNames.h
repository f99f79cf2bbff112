#pragma once

#include <juce_core/juce_core.h>

// The names the controls and the display show for pitch classes (0 = C) and
// for the scale choices, in the order of their indices. Built once on first use.
const juce::StringArray& noteNames();
const juce::StringArray& scaleNames();
