/*
 * Applies the settings in the order given and calls prepareToPlay last, for blocks of up to 512
 * samples.
 */
#include "ConfiguredHarness.h"

std::unique_ptr<ProcessorHarness> preparedHarness (const ParameterSettings& settings, double sampleRate, int numInputs, int numOutputs)
{
    auto harness = std::make_unique<ProcessorHarness> (sampleRate, numInputs, numOutputs);
    for (const auto& [id, value] : settings)
        harness->set (id, value);
    (*harness)->prepareToPlay (sampleRate, 512);
    return harness;
}
