#include "BenchmarkHost.h"
#include "VoiceTake.h"

#include <engine/PitchShifter.h>
#include <plugin/VocalynxProcessor.h>

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
using namespace benchmarkHost;

const std::vector<float>& voicedPhrase()
{
    static const std::vector<float> phrase = sungPhrase (hostRate);
    return phrase;
}

// Multiples of real time on one core: seconds of audio per second of CPU time.
void processBlockOnVoice (benchmark::State& state, bool everythingOn)
{
    // The parameter tree and its timer expect the framework to run, as in a
    // host; it outlives the processor.
    const juce::ScopedJuceInitialiser_GUI framework;
    VocalynxProcessor processor;
    prepareStereo (processor, everythingOn);

    const auto& phrase = voicedPhrase();
    const auto blocksInPhrase = phrase.size() / (size_t) hostBlock;
    juce::AudioBuffer<float> buffer (2, hostBlock);
    juce::MidiBuffer midi;
    size_t block = 0;

    for (auto _ : state)
    {
        const float* source = phrase.data() + block * (size_t) hostBlock;
        buffer.copyFrom (0, 0, source, hostBlock);
        buffer.copyFrom (1, 0, source, hostBlock);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[hostBlock - 1]);
        block = (block + 1) % blocksInPhrase;
    }

    state.counters["xRealTime"] = benchmark::Counter ((double) hostBlock / hostRate, benchmark::Counter::kIsIterationInvariantRate);
}

// The shifter's own cost for the main voice: every sample pushed and rendered
// at a small correction, without the rest of the pipeline.
void shifterMainVoice (benchmark::State& state)
{
    const auto& phrase = voicedPhrase();
    const auto seconds = (double) phrase.size() / hostRate;
    PitchShifter shifter;
    shifter.prepare (hostRate);
    shifter.setPeriod ((float) (hostRate / 220.0), true);

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const float x : phrase)
        {
            shifter.push (x);
            sum += shifter.render (0, 1.03f, 1.0f);
        }
        benchmark::DoNotOptimize (sum);
    }

    state.counters["xRealTime"] = benchmark::Counter (seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void processBlockDefaults (benchmark::State& state) { processBlockOnVoice (state, false); }
void processBlockEverythingOn (benchmark::State& state) { processBlockOnVoice (state, true); }
} // namespace

BENCHMARK (shifterMainVoice)->MinTime (1.0);
BENCHMARK (processBlockDefaults)->MinTime (1.0);
BENCHMARK (processBlockEverythingOn)->MinTime (1.0);
