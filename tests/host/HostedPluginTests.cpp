/*
 * Checks what a host sees of the built plug-in: its identity, parameter list, programs, saved
 * state, latency, bypass and reset. Tests that need a running plug-in load their own instances, so
 * no settings pass from one test to the next. The signal tests feed blocks of at most 512 samples
 * through processBlock and compare floats exactly. Where the wrapper reports changes
 * asynchronously, messages are pumped before the result is read.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The order matters as well as the names, because the exposure test compares this table with the
// host's list entry by entry.
const char* const expectedParameterNames[] = {
    "Key", "Scale", "Reference", "Correction", "Speed", "Note Transition", "Flex", "Human", "Formant",
    "Vibrato", "Mix", "Bypass", "Clean", "Cleanup", "Low Cut", "Hum", "Tighten", "Onset", "Sensitivity",
    "Voice Type", "Formant Preserve", "Vibrato Rate", "Vibrato Delay", "Vibrato Shape",
    "Harmony 1 Interval", "Harmony 1 Level", "Harmony 1 Pan", "Harmony 2 Interval", "Harmony 2 Level",
    "Harmony 2 Pan", "Harmony 3 Interval", "Harmony 3 Level", "Harmony 3 Pan", "Mech Mode", "Mech Freq",
    "Mech Mix", "Drive", "Width", "MIDI Follow", "Note C", "Note C#", "Note D", "Note D#", "Note E", "Note F",
    "Note F#", "Note G", "Note G#", "Note A", "Note A#", "Note B"
};

// Must match the number of names in the table: the StringArray constructor reads this many
// pointers, so a larger number would run past the end.
constexpr int numPluginParameters = 51;

// The wrapper may add parameters of its own (for example a program selector);
// they are the ones whose names are not the plug-in's.
juce::StringArray pluginParameterNames (juce::AudioPluginInstance& instance)
{
    juce::StringArray ours (expectedParameterNames, numPluginParameters);
    juce::StringArray names;
    // A name is added once for each parameter that carries it, in host order, so a missing,
    // doubled or moved parameter makes the list differ from the expected one.
    for (auto* parameter : instance.getParameters())
        if (ours.contains (parameter->getName (100)))
            names.add (parameter->getName (100));
    return names;
}

std::vector<float> testSignal (int length)
{
    std::vector<float> signal ((size_t) length);
    // The two sines together stay within 0.4, well below full scale.
    for (int n = 0; n < length; ++n)
        signal[(size_t) n] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * n / 48000.0)
                             + 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1330.0 * n / 48000.0);
    return signal;
}
} // namespace

TEST (HostedPlugin, DescribesItselfWithItsIdentity)
{
    ASSERT_TRUE (HostedPlugin::bundle().isDirectory()) << HostedPlugin::bundle().getFullPathName();
    EXPECT_EQ (HostedPlugin::bundle().getFileName(), "Vocalynx.vst3");

    const auto description = HostedPlugin::describe();
    ASSERT_NE (description, nullptr);
    EXPECT_EQ (description->name, "Vocalynx");
    EXPECT_EQ (description->manufacturerName, "Ordwyn Sonics");
    EXPECT_EQ (description->version, "1.0.0");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_EQ (description->category, "Fx|Pitch|Shift");
    EXPECT_FALSE (description->isInstrument);
}

TEST (HostedPlugin, ExposesItsParametersProgramsAndMidi)
{
    auto instance = HostedPlugin::load();
    ASSERT_NE (instance, nullptr);

    const auto names = pluginParameterNames (*instance);
    EXPECT_EQ (names, juce::StringArray (expectedParameterNames, numPluginParameters));

    ASSERT_EQ (instance->getNumPrograms(), 5);
    const char* programs[] = { "Natural", "Hard Tune", "Robot Voice", "Soft Pop", "Choir Stack" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (instance->getProgramName (i), programs[i]);

    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
    // Compares pointers: the parameter the host treats as bypass must be the very object found
    // under that name.
    EXPECT_EQ (instance->getBypassParameter(), HostedPlugin::parameterNamed (*instance, "Bypass"));
}

TEST (HostedPlugin, StateRoundTripsBetweenInstances)
{
    auto first = HostedPlugin::load();
    auto second = HostedPlugin::load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // The values are normalised to 0..1, and each goes to the first instance only.
    const std::pair<const char*, float> changes[] = { { "Mix", 0.37f }, { "Key", 6.0f / 11.0f }, { "Speed", 0.8f }, { "Note E", 0.0f } };
    for (const auto& [name, value] : changes)
        HostedPlugin::parameterNamed (*first, name)->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    second->setStateInformation (state.getData(), (int) state.getSize());
    HostedPlugin::pumpMessages();

    for (const auto& [name, value] : changes)
        EXPECT_NEAR (HostedPlugin::parameterNamed (*second, name)->getValue(),
                     HostedPlugin::parameterNamed (*first, name)->getValue(), 1e-6f)
            << name;
    // The loop above would also pass if neither instance had taken the changes, so one value is
    // checked against the number that was set.
    EXPECT_NEAR (HostedPlugin::parameterNamed (*second, "Mix")->getValue(), 0.37f, 1e-6f);
}

TEST (HostedPlugin, ReportsItsLatency)
{
    auto instance = HostedPlugin::load (48000.0, 512);
    ASSERT_NE (instance, nullptr);

    instance->prepareToPlay (48000.0, 512);
    HostedPlugin::pumpMessages();
    EXPECT_EQ (instance->getLatencySamples(), 1204);

    // The instance is released before its rate changes and prepared again afterwards. The latency
    // is counted in samples, so it differs between the rates although the time is nearly the same:
    // 1204 / 48000 and 1107 / 44100 are both about 25.1 ms.
    instance->releaseResources();
    instance->setRateAndBufferSizeDetails (44100.0, 512);
    instance->prepareToPlay (44100.0, 512);
    HostedPlugin::pumpMessages();
    EXPECT_EQ (instance->getLatencySamples(), 1107);
}

TEST (HostedPlugin, BypassPassesTheInputDelayedByTheLatency)
{
    auto instance = HostedPlugin::load (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    HostedPlugin::parameterNamed (*instance, "Bypass")->setValueNotifyingHost (1.0f);
    instance->prepareToPlay (48000.0, 512);
    HostedPlugin::pumpMessages();

    const int latency = instance->getLatencySamples();
    ASSERT_EQ (latency, 1204);

    const int length = 48000;
    const auto input = testSignal (length);
    std::vector<float> output ((size_t) length);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += 512)
    {
        // 48000 is not a multiple of 512: after 93 full blocks the last one holds 384 samples, and
        // reading a full block there would run past the input.
        const int n = std::min (512, length - start);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + start, n);
        instance->processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), n, output.data() + start);
    }

    double energy = 0.0;
    // Starting at twice the latency, sample 2408, keeps the start-up out of the comparison. The
    // first check sets output 2408 against input 1204, so the input index cannot go negative.
    for (int n = 2 * latency; n < length; ++n)
    {
        // Exact equality is intended: the bypassed signal may be delayed but not altered by even a
        // rounding step. The assertion stops at the first mismatch and prints its position.
        ASSERT_EQ (output[(size_t) n], input[(size_t) (n - latency)]) << n;
        energy += output[(size_t) n] * output[(size_t) n];
    }
    // The input's mean square is 0.3² / 2 + 0.1² / 2 = 0.05, which over 45592 samples gives about
    // 2280. The limit of 100 is far below that and only rules out a comparison of near silence.
    EXPECT_GT (energy, 100.0);
}

namespace
{
// The frequency is right only at 48 kHz, the rate its callers load their instances with.
std::vector<float> tone (float amplitude, double hz, int length)
{
    std::vector<float> signal ((size_t) length);
    for (int n = 0; n < length; ++n)
        signal[(size_t) n] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * n / 48000.0);
    return signal;
}

// The left output of the mono input fed to both channels, in blocks of 512.
std::vector<float> render (juce::AudioPluginInstance& instance, const std::vector<float>& input)
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += 512)
    {
        const int n = (int) std::min ((size_t) 512, input.size() - start);
        // The last argument lets the buffer keep its allocation when the final block is shorter;
        // old content need not be kept because both channels are overwritten next.
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + start, n);
        instance.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), n, output.data() + start);
    }
    return output;
}
} // namespace

// A host that stops and restarts processing, as after a locate (the
// framework's host calls setProcessing (false), deactivates, activates and
// calls setProcessing (true)), hears nothing of the loud tone before the stop
// in the quiet one after it: the output is a fresh instance's, sample for sample.
TEST (HostedPlugin, StopAndRestartLeaveNoTraceOfTheSignalBefore)
{
    auto used = HostedPlugin::load (48000.0, 512);
    auto fresh = HostedPlugin::load (48000.0, 512);
    ASSERT_NE (used, nullptr);
    ASSERT_NE (fresh, nullptr);
    used->prepareToPlay (48000.0, 512);
    fresh->prepareToPlay (48000.0, 512);

    // The output is discarded; this run only fills the instance's internal history with a signal
    // 70 times louder than the one that follows.
    render (*used, tone (0.7f, 331.7, 48000));
    used->reset();

    const auto quiet = tone (0.01f, 207.3, 24000);
    // Compares all 24000 samples exactly. Both instances get the same input in the same block
    // sizes, so a difference can only come from what the first one kept through reset().
    EXPECT_EQ (render (*used, quiet), render (*fresh, quiet));
}
