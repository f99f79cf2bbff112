#pragma once

#include "ProcessorHarness.h"

#include <memory>
#include <utility>
#include <vector>

// Parameter values by ID, applied in the order given.
using ParameterSettings = std::vector<std::pair<juce::String, float>>;

// A harness whose parameters are set before prepareToPlay, so that every
// smoother starts at its value instead of ramping toward it.
std::unique_ptr<ProcessorHarness> preparedHarness (const ParameterSettings& settings,
                                                   double sampleRate = 48000.0,
                                                   int numInputs = 2,
                                                   int numOutputs = 2);
