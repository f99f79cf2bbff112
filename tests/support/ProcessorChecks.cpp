/*
 * Looks for the first sign that a processor is no longer usable, in its parameter values, in its
 * sound and in its saved state. firstProblem passes one processor through the three checks and
 * stops at the first text that is not empty. The audio check changes its subject: it prepares it
 * again at this file's rate and block size and leaves it so.
 */
#include "ProcessorChecks.h"

#include <VoiceSignal.h>

#include <cmath>

namespace checks
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 8;
constexpr int numChannels = 2;
constexpr float sungHz = 196.0f;

const std::vector<float>& voicedTake()
{
    // Built once, on first use, and then shared by later calls. The length asked for is 512 * 8 =
    // 4096 samples, about 85 ms, which is what audioProblem reads block by block.
    static const std::vector<float> take = [] {
        voice::Style style;
        style.sampleRate = sampleRate;
        style.vibratoHz = 5.0f;
        style.vibratoCents = 30.0f;
        return voice::steadyVoice (sungHz, (double) (blockSize * numBlocks) / sampleRate, style);
    }();
    return take;
}
} // namespace

juce::String parameterProblem (VocalynxProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            return parameter->getName (64) + " is not a ranged parameter";

        const auto& range = ranged->getNormalisableRange();
        const float normalised = parameter->getValue();
        const float plain = processor.apvts.getRawParameterValue (ranged->paramID)->load();

        // The negated form also catches NaN, for which both comparisons are false; a plain test
        // for being out of range would let it pass.
        if (! (normalised >= 0.0f && normalised <= 1.0f))
            return ranged->paramID + " has the normalised value " + juce::String (normalised);

        if (! (plain >= range.start && plain <= range.end))
            return ranged->paramID + " = " + juce::String (plain) + " lies outside " + juce::String (range.start) + " ... "
                   + juce::String (range.end);
    }

    return {};
}

juce::String audioProblem (VocalynxProcessor& processor)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto& take = voicedTake();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < numBlocks; ++block)
    {
        // processBlock overwrites the buffer with its output, so the take has to be copied in
        // again for each block.
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, take.data() + block * blockSize, blockSize);

        processor.processBlock (buffer, midi);

        // Written as "not below" so that NaN is reported along with infinity and levels that are
        // too high.
        for (int c = 0; c < numChannels; ++c)
            for (int n = 0; n < blockSize; ++n)
                if (const float y = buffer.getSample (c, n); ! (std::abs (y) < implausibleLevel))
                    return "output sample " + juce::String (block * blockSize + n) + " of channel " + juce::String (c) + " is "
                           + juce::String (y);
    }

    return {};
}

juce::String roundTripProblem (VocalynxProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // A new processor starts without the values of the old one, so a changed parameter that the
    // state fails to carry shows up as a difference.
    VocalynxProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());

    const auto& original = processor.getParameters();
    const auto& copy = restored.getParameters();

    // A value that came in from outside (a fuzzed or hand-written state) may
    // sit between the values the parameter's skewed range maps exactly; its
    // first save and restore can move it by a few float steps, never more.
    constexpr float savedPrecision = 1.0e-6f;

    // Pairs the parameters by index, which relies on both processors creating them in the same
    // order.
    for (int i = 0; i < original.size(); ++i)
        if (std::abs (original[i]->getValue() - copy[i]->getValue()) > savedPrecision)
            return original[i]->getName (64) + " was " + juce::String (original[i]->getValue()) + " and restored as "
                   + juce::String (copy[i]->getValue());

    return {};
}

juce::String firstProblem (VocalynxProcessor& processor)
{
    for (auto* check : { &parameterProblem, &audioProblem, &roundTripProblem })
        if (auto problem = check (processor); problem.isNotEmpty())
            return problem;

    return {};
}
} // namespace checks
