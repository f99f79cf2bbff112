#include <VoiceSignal.h>

#include <engine/HarmonyWalk.h>
#include <engine/PitchCorrection.h>
#include <engine/PitchDetector.h>

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr double benchmarkRate = 48000.0;
constexpr double audioSeconds = 1.0;
constexpr int samplesPerUpdate = 32;

struct VoiceTypeCase
{
    const char* name;
    float lowestHz, highestHz;
    float sungHz;
};

// The voice ranges of the voiceType choices, each with a note inside it.
constexpr std::array<VoiceTypeCase, 5> voiceTypes { {
    { "Soprano", 170.0f, 1100.0f, 523.25f },
    { "Alto", 120.0f, 800.0f, 349.23f },
    { "Tenor", 80.0f, 700.0f, 220.0f },
    { "Bass", 55.0f, 420.0f, 110.0f },
    { "Instrument", 50.0f, 1400.0f, 82.41f },
} };

std::vector<float> voicedSecond (float hz, double sampleRate)
{
    voice::Style style;
    style.sampleRate = sampleRate;
    style.vibratoHz = 5.5f;
    style.vibratoCents = 30.0f;
    style.breathLevel = 0.05f;
    return voice::steadyVoice (hz, audioSeconds, style);
}

// Multiples of real time: seconds of audio processed per second of wall time.
void reportRealTimeMultiple (benchmark::State& state, double audioSecondsPerIteration)
{
    state.counters["xRealTime"] = benchmark::Counter (audioSecondsPerIteration, benchmark::Counter::kIsIterationInvariantRate);
}

void detectorOnOneSecondOfVoice (benchmark::State& state)
{
    const auto& type = voiceTypes[(size_t) state.range (0)];
    const auto sampleRate = (double) state.range (1);
    const auto audio = voicedSecond (type.sungHz, sampleRate);

    PitchDetector detector;
    detector.prepare (sampleRate);
    detector.setVoiceRange (type.lowestHz, type.highestHz);
    detector.setSensitivity (0.6f);
    state.SetLabel (type.name);
    const juce::ScopedNoDenormals noDenormals; // as inside processBlock

    for (auto _ : state)
    {
        for (const float x : audio)
            detector.push (x);
        benchmark::DoNotOptimize (detector.getF0());
    }

    if (! detector.isVoiced())
        state.SkipWithError ("the voice was not detected");

    reportRealTimeMultiple (state, audioSeconds);
}

// The detector's worst case: breath noise loud enough to pass the level gate
// but with no period, so every analysis evaluates the difference function at
// every lag of the range before it reports unvoiced.
void detectorOnOneSecondOfBreath (benchmark::State& state)
{
    const auto& type = voiceTypes[(size_t) state.range (0)];
    const auto sampleRate = (double) state.range (1);

    juce::Random random (7);
    std::vector<float> audio ((size_t) (sampleRate * audioSeconds));
    for (auto& x : audio)
        x = 0.1f * (random.nextFloat() * 2.0f - 1.0f);

    PitchDetector detector;
    detector.prepare (sampleRate);
    detector.setVoiceRange (type.lowestHz, type.highestHz);
    detector.setSensitivity (0.6f);
    state.SetLabel (type.name);
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        for (const float x : audio)
            detector.push (x);
        benchmark::DoNotOptimize (detector.getF0());
    }

    if (detector.isVoiced())
        state.SkipWithError ("noise was taken for a voice");

    reportRealTimeMultiple (state, audioSeconds);
}

// One correction update with every stage of the curve in use, on a sung
// pitch that wanders around a scale note with vibrato, and optionally the
// three harmony walks that follow each voiced update.
void correctionUpdate (benchmark::State& state)
{
    const bool withHarmonies = state.range (0) != 0;

    PitchCorrection::Settings settings;
    settings.speedMs = 20.0f;
    settings.noteTransitionMs = 60.0f;
    settings.flexCents = 20.0f;
    settings.humanPercent = 30.0f;
    settings.onsetPercent = 20.0f;
    settings.vibratoCents = 30.0f;
    settings.tightenPercent = 40.0f;
    settings.scaleMask = 0x0AB5; // C major

    std::array<float, 1024> pitches {};
    for (size_t i = 0; i < pitches.size(); ++i)
        pitches[i] = 220.0f * std::exp2 ((0.4f * std::sin (0.05f * (float) i) + 0.1f * std::sin (0.31f * (float) i)) / 12.0f);

    PitchCorrection correction;
    correction.reset();
    size_t i = 0;
    float sink = 0.0f;

    for (auto _ : state)
    {
        correction.update (true, pitches[i++ % pitches.size()], settings);
        sink += correction.getMainRatio();

        if (withHarmonies)
        {
            const auto target = correction.getCurrentTarget();
            for (const int steps : { 2, 4, -3 })
                sink += harmonyRatio (harmonyNote ((int) target, steps, settings.scaleMask), target, correction.getOutputNote(), correction.getInputNote());
        }
        benchmark::DoNotOptimize (sink);
    }

    state.SetLabel (withHarmonies ? "with three harmony walks" : "main voice");
    reportRealTimeMultiple (state, samplesPerUpdate / benchmarkRate);
}
} // namespace

// Every voice type at the common host rates: the analysis runs at rates of
// its own, so its cost should hardly grow with the host's.
void everyVoiceTypeAndRate (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgsProduct ({ benchmark::CreateDenseRange (0, (int) voiceTypes.size() - 1, 1), { 44100, 48000, 88200, 96000 } });
}

BENCHMARK (detectorOnOneSecondOfVoice)->Apply (everyVoiceTypeAndRate)->Unit (benchmark::kMicrosecond);
BENCHMARK (detectorOnOneSecondOfBreath)->Apply (everyVoiceTypeAndRate)->Unit (benchmark::kMicrosecond);
BENCHMARK (correctionUpdate)->Arg (0)->Arg (1);
