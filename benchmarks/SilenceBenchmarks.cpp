/*
 * Feeds the prepared processor one fixed block of digital silence or of subnormal noise, over and
 * over, and reports how many times faster than real time it runs. Four small wrappers pair each
 * input with the default and the everything-on settings. The processor lives through the whole
 * timing loop, so its internal state carries on from block to block.
 */
#include "BenchmarkHost.h"

#include <plugin/VocalynxProcessor.h>

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <limits>
#include <random>

namespace
{
using namespace benchmarkHost;

enum class Quiet
{
    silence,
    denormals
};

// Multiples of real time on one core for input without a voice. The stream
// runs for as long as the benchmark does (minutes of audio), so a slow-down
// that builds up over time shows in the figure.
void processBlockOnQuietInput (benchmark::State& state, Quiet quiet, bool everythingOn)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    VocalynxProcessor processor;
    prepareStereo (processor, everythingOn);

    std::vector<float> input ((size_t) hostBlock, 0.0f);
    if (quiet == Quiet::denormals)
    {
        // The fixed seed gives the same noise in every run. The smallest normal float is about
        // 1.18e-38, so half of it times a factor within -1..1 stays below 5.9e-39, which only a
        // subnormal or zero can hold.
        std::mt19937 random (1);
        std::uniform_real_distribution<float> mantissa (-1.0f, 1.0f);
        for (auto& x : input)
            x = mantissa (random) * std::numeric_limits<float>::min() * 0.5f;
    }

    juce::AudioBuffer<float> buffer (2, hostBlock);
    juce::MidiBuffer midi;
    double seconds = 0.0;

    for (auto _ : state)
    {
        // processBlock writes its output over the buffer, so the input has to be copied in again
        // before each block.
        buffer.copyFrom (0, 0, input.data(), hostBlock);
        buffer.copyFrom (1, 0, input.data(), hostBlock);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[hostBlock - 1]);
        seconds += hostBlock / hostRate;
    }

    state.counters["xRealTime"] = benchmark::Counter ((double) hostBlock / hostRate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["audioSeconds"] = seconds;
}

void silenceDefaults (benchmark::State& state) { processBlockOnQuietInput (state, Quiet::silence, false); }
void silenceEverythingOn (benchmark::State& state) { processBlockOnQuietInput (state, Quiet::silence, true); }
void denormalsDefaults (benchmark::State& state) { processBlockOnQuietInput (state, Quiet::denormals, false); }
void denormalsEverythingOn (benchmark::State& state) { processBlockOnQuietInput (state, Quiet::denormals, true); }
} // namespace

BENCHMARK (silenceDefaults)->MinTime (1.0);
BENCHMARK (silenceEverythingOn)->MinTime (1.0);
BENCHMARK (denormalsDefaults)->MinTime (1.0);
BENCHMARK (denormalsEverythingOn)->MinTime (1.0);
