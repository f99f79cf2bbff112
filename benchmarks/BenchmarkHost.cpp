/*
 * Prepares a processor for the benchmarks in the order a host would: bus layout, then any
 * parameter values, then the rate and block size, and prepareToPlay last. The parameter values are
 * plain ones in each parameter's own units, not normalised to 0..1, and a choice is given as the
 * index of its entry.
 */
#include "BenchmarkHost.h"

namespace benchmarkHost
{
void setEverythingOn (VocalynxProcessor& processor)
{
    const std::pair<const char*, float> settings[] = {
        { "scale", 1.0f }, // Major
        { "harm1Interval", (float) harmonyIntervalIndex (+2) },
        { "harm1Level", 60.0f },
        { "harm1Pan", -60.0f },
        { "harm2Interval", (float) harmonyIntervalIndex (+4) },
        { "harm2Level", 50.0f },
        { "harm2Pan", 60.0f },
        { "harm3Interval", (float) harmonyIntervalIndex (-3) },
        { "harm3Level", 40.0f },
        { "harm3Pan", 0.0f },
        { "mechMode", (float) mechComb },
        { "mechFreq", 180.0f },
        { "mechMix", 50.0f },
        { "cleanOn", 1.0f },
        { "lowCut", 80.0f },
        { "hum", 1.0f },
        { "cleanup", 50.0f },
        { "vibrato", 30.0f },
        { "drive", 30.0f },
        { "width", 140.0f },
    };

    for (const auto& [id, value] : settings)
        processor.setParameterPlain (id, value);
}

void prepareStereo (VocalynxProcessor& processor, bool everythingOn)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);

    if (everythingOn)
        setEverythingOn (processor);

    // prepareToPlay does not store these two in the AudioProcessor base, so getSampleRate and
    // getBlockSize are right inside it only because they are set first.
    processor.setRateAndBufferSizeDetails (hostRate, hostBlock);
    processor.prepareToPlay (hostRate, hostBlock);
}
} // namespace benchmarkHost
