#pragma once

#include <plugin/VocalynxProcessor.h>

// Checks that a processor is still fit for use after something hostile has
// happened to it (fuzzed state, concurrent abuse). Each returns an empty
// string when all is well and otherwise a description of the first problem.
namespace checks
{
// A sample above this (about 24 dB over full scale) means the chain has blown
// up: the loudest legal settings stay far below it on a voice at -20 dBFS.
inline constexpr float implausibleLevel = 16.0f;

// Every parameter's normalised value lies in 0 ... 1 and its plain value, as
// the audio thread reads it, inside the parameter's range.
juce::String parameterProblem (VocalynxProcessor& processor);

// Prepares the processor and streams a short voiced take through it in
// stereo: every output sample must be finite and below implausibleLevel.
juce::String audioProblem (VocalynxProcessor& processor);

// Saves the state, restores it into a fresh processor and compares every
// parameter: a state that does not survive its own round trip holds values
// the parameters cannot represent.
juce::String roundTripProblem (VocalynxProcessor& processor);

// The three checks above, in that order.
juce::String firstProblem (VocalynxProcessor& processor);
} // namespace checks
