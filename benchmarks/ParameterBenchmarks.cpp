#include <plugin/VocalynxProcessor.h>

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
// One automation point as the plug-in's wrapper delivers it, on the audio
// thread during playback: the parameter takes the value, then the tree state
// reads it back into the raw value the engine uses.
void hostAutomationPoint (benchmark::State& state, const char* id)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    VocalynxProcessor processor;
    auto* parameter = processor.apvts.getParameter (id);

    constexpr int pointsPerCycle = 1000;
    int i = 0;
    for (auto _ : state)
    {
        const auto value = (float) (i++ % pointsPerCycle) / (float) pointsPerCycle + 0.0003f;
        parameter->setValue (value);
        parameter->sendValueChangedMessageToListeners (value);
        benchmark::DoNotOptimize (processor.apvts.getRawParameterValue (id)->load());
    }
}

// What a host does when it reads a parameter back, for example to draw it.
void hostReadsValue (benchmark::State& state, const char* id)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    VocalynxProcessor processor;
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (0.4137f);

    for (auto _ : state)
        benchmark::DoNotOptimize (parameter->getValue());
}
} // namespace

BENCHMARK_CAPTURE (hostAutomationPoint, linear mix, "mix");
BENCHMARK_CAPTURE (hostAutomationPoint, skewed low cut, "lowCut");
BENCHMARK_CAPTURE (hostAutomationPoint, stepped formant, "formant");
BENCHMARK_CAPTURE (hostAutomationPoint, on off clean, "cleanOn");
BENCHMARK_CAPTURE (hostReadsValue, skewed low cut, "lowCut");
BENCHMARK_CAPTURE (hostReadsValue, linear mix, "mix");
