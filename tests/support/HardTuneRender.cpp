/*
 * Renders a take through the hard-tune program in C major. vocalynxHardTune() adds a tail,
 * averages the two outputs and makes up for the reported latency, while hardTuneInCMajor() returns
 * the left output as it comes. Both choose the program and the parameters before preparing the
 * processor.
 */
#include "HardTuneRender.h"

namespace peer
{
namespace
{
constexpr int hardTuneProgram = 1;
constexpr float keyOfC = 0.0f;
constexpr float majorScale = 1.0f;
} // namespace

Render vocalynxHardTune (const std::vector<float>& input, double sampleRate, const ParameterSettings& extra)
{
    constexpr int stereo = 2;
    ProcessorHarness harness (sampleRate, stereo, stereo, blockSize);
    harness->setCurrentProgram (hardTuneProgram);
    harness.set ("key", keyOfC);
    harness.set ("scale", majorScale);
    // Applied last, so an extra setting for the key or scale replaces the one above.
    for (const auto& [id, value] : extra)
        harness.set (id, value);
    harness->prepareToPlay (sampleRate, blockSize);

    Render render;
    render.latency = harness->getLatencySamples();
    // The tail pushes the delayed end of the take out of the processor; a latency longer than the
    // tail would lose that end, so it is reported as a failure.
    if (render.latency < 0 || render.latency > tailSamples)
    {
        render.failure = "Vocalynx reported a latency of " + std::to_string (render.latency);
        return render;
    }

    const auto channels = harness.process (copies (withTail (input), stereo), ProcessorHarness::fixedBlocks (blockSize));
    std::vector<float> mono (channels[0].size());
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (channels[0][i] + channels[1][i]);

    render.output = linedUp (mono, render.latency, input.size());
    return render;
}

std::vector<float> hardTuneInCMajor (const std::vector<float>& input, double sampleRate)
{
    ProcessorHarness harness;
    harness->setCurrentProgram (hardTuneProgram);
    harness.set ("key", keyOfC);
    harness.set ("scale", majorScale);
    harness->prepareToPlay (sampleRate, blockSize);
    return harness.process (copies (input, 2))[0];
}
} // namespace peer
