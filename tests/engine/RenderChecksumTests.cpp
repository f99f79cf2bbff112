#include "support/ProcessorHarness.h"
#include <VoiceSignal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <sstream>

// Bit-exact regression guard: a fixed set of settings is rendered through the
// processor on a generated voice, and each output is reduced to a checksum of
// its raw float bits. Any change to what the plug-in outputs, however small,
// changes a checksum; a refactoring that means to change nothing must leave
// every one as it was.
//
// A deliberate change of the sound re-takes the checksums with
//     VOCALYNX_RETAKE_RENDER_CHECKSUMS=1 build/tests/VocalynxTests --gtest_filter='RenderChecksums.*'
// which rewrites tests/data/render-checksums.txt from the renders of the
// build; the diff of that file then shows which cases changed.
namespace
{
constexpr double renderRate = 48000.0;
constexpr const char* retakeVariable = "VOCALYNX_RETAKE_RENDER_CHECKSUMS";

// A phrase around the tenor range with vibrato, breath and a rest, each note
// missed by some cents, so no fundamental has a whole-sample period.
std::vector<float> phraseVoice (const voice::Vowel& vowel, uint32_t seed, float rms)
{
    voice::Style style;
    style.sampleRate = renderRate;
    style.rms = rms;
    style.vowel = vowel;
    style.vibratoHz = 5.3f;
    style.vibratoCents = 30.0f;
    style.breathLevel = 0.04f;
    style.seed = seed;

    // clang-format off
    const std::vector<voice::Note> notes { { 57, 23, 0.45 }, { 60, -31, 0.35 }, { 62, 17, 0.4 }, { 0, 0, 0.15, true },
                                           { 64, -12, 0.35 }, { 67, 38, 0.4 }, { 65, -27, 0.3 } };
    // clang-format on
    return voice::render (voice::melodyTrack (notes, renderRate), style);
}

ProcessorHarness::Channels inputFor (int numChannels)
{
    ProcessorHarness::Channels input { phraseVoice (voice::vowelA(), 1, 0.1f) };
    if (numChannels > 1)
        input.push_back (phraseVoice (voice::vowelE(), 2, 0.07f));
    return input;
}

using Timeline = std::vector<std::pair<double, std::function<void (ProcessorHarness&, juce::MidiBuffer&)>>>;

struct Setting
{
    std::string name;
    std::function<void (ProcessorHarness&)> beforePrepare;
    Timeline timeline; // actions taken at the first block that starts at or after their second
};

void setAll (ProcessorHarness& harness, const std::vector<std::pair<juce::String, float>>& values)
{
    for (const auto& [id, value] : values)
        harness.set (id, value);
}

void everythingOn (ProcessorHarness& harness)
{
    // clang-format off
    setAll (harness, { { "key", 2 },           { "scale", 1 },          { "correction", 90 },   { "speed", 20 },
                       { "noteTrans", 60 },    { "flex", 20 },          { "human", 30 },        { "onset", 40 },
                       { "tighten", 50 },      { "vibrato", 25 },       { "vibRate", 5.0f },    { "vibDelay", 100 },
                       { "vibShape", 1 },      { "formant", 2.0f },     { "formantPreserve", 0 }, { "voiceType", 1 },
                       { "sensitivity", 70 },  { "harm1Interval", 9 },  { "harm1Level", 60 },   { "harm1Pan", -60 },
                       { "harm2Interval", 11 }, { "harm2Level", 50 },   { "harm2Pan", 60 },     { "harm3Interval", 4 },
                       { "harm3Level", 40 },   { "harm3Pan", 0 },       { "mechMode", 3 },      { "mechFreq", 180 },
                       { "mechMix", 50 },      { "cleanOn", 1 },        { "lowCut", 90 },       { "hum", 2 },
                       { "cleanup", 40 },      { "drive", 30 },         { "width", 150 },       { "mix", 85 } });
    // clang-format on
}

Timeline midiFollowTimeline()
{
    auto send = [] (const juce::MidiMessage& message) { return [message] (ProcessorHarness&, juce::MidiBuffer& midi) { midi.addEvent (message, 0); }; };

    // clang-format off
    return { { 0.0, send (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100)) },
             { 0.8, send (juce::MidiMessage::noteOn (3, 66, (juce::uint8) 90)) },
             { 1.4, send (juce::MidiMessage::noteOff (3, 66)) },
             { 2.0, send (juce::MidiMessage::controllerEvent (1, 123, 0)) } };
    // clang-format on
}

Timeline automationTimeline()
{
    auto set = [] (const char* id, float value) { return [id, value] (ProcessorHarness& harness, juce::MidiBuffer&) { harness.set (id, value); }; };

    // clang-format off
    return { { 0.3, set ("harm1Interval", 10) }, { 0.5, set ("bypass", 1) },   { 0.8, set ("bypass", 0) },
             { 1.0, set ("mechMode", 2) },       { 1.2, set ("mechFreq", 150) }, { 1.5, set ("mix", 30) },
             { 1.7, set ("formant", 3.0f) },     { 1.8, set ("harm1Interval", 7) }, { 2.0, set ("width", 40) } };
    // clang-format on
}

std::vector<Setting> settings()
{
    std::vector<Setting> list { { "defaults", {}, {} } };

    // clang-format off
    for (int program = 0; program < factoryPresetNames().size(); ++program)
        list.push_back ({ factoryPresetNames()[program].toStdString(),
                          [program] (ProcessorHarness& harness) { harness->setCurrentProgram (program); }, {} });

    list.push_back ({ "everything on", everythingOn, {} });
    list.push_back ({ "ring", [] (ProcessorHarness& h) { setAll (h, { { "mechMode", 2 }, { "mechFreq", 97 }, { "mechMix", 70 } }); }, {} });
    list.push_back ({ "midi follow", [] (ProcessorHarness& h) { h.set ("midiFollow", 1); }, midiFollowTimeline() });
    list.push_back ({ "automation", [] (ProcessorHarness& h) { setAll (h, { { "scale", 1 }, { "speed", 30 } }); }, automationTimeline() });
    // clang-format on
    return list;
}

struct Layout
{
    const char* name;
    int channels;
};

constexpr Layout layouts[] { { "mono", 1 }, { "stereo", 2 } };
constexpr int blockSizes[] { 512, 61 }; // 61: blocks that end inside a control interval

// FNV-1a over the bit patterns of every output sample, channel by channel.
uint64_t checksumOf (const ProcessorHarness::Channels& output)
{
    uint64_t hash = 14695981039346656037ull;
    for (const auto& channel : output)
        for (const float sample : channel)
        {
            uint32_t bits = 0;
            std::memcpy (&bits, &sample, sizeof (bits));
            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (bits >> (8 * byte)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    return hash;
}

double energyOf (const ProcessorHarness::Channels& output)
{
    double sum = 0.0;
    for (const auto& channel : output)
        for (const float sample : channel)
            sum += (double) sample * sample;
    return sum;
}

ProcessorHarness::Channels render (const Setting& setting, const Layout& layout, int blockSize)
{
    ProcessorHarness harness (renderRate, layout.channels, layout.channels);
    if (setting.beforePrepare)
        setting.beforePrepare (harness);
    harness->prepareToPlay (renderRate, blockSize);

    size_t nextAction = 0;
    return harness.process (inputFor (layout.channels), ProcessorHarness::fixedBlocks (blockSize),
                            [&] (int startSample, juce::MidiBuffer& midi) {
                                for (; nextAction < setting.timeline.size()
                                       && setting.timeline[nextAction].first * renderRate <= startSample;
                                     ++nextAction)
                                    setting.timeline[nextAction].second (harness, midi);
                            });
}

std::string caseName (const Setting& setting, const Layout& layout, int blockSize)
{
    return setting.name + ", " + layout.name + ", " + std::to_string (blockSize) + "-sample blocks";
}

std::string hex (uint64_t value)
{
    std::ostringstream text;
    text << std::hex << std::setfill ('0') << std::setw (16) << value;
    return text.str();
}

// One line per case: the checksum in hex, a tab, the case name.
std::map<std::string, std::string> readChecksums (const char* path)
{
    std::map<std::string, std::string> checksums;
    std::ifstream file (path);
    for (std::string line; std::getline (file, line);)
        if (const auto tab = line.find ('\t'); ! line.empty() && line[0] != '#' && tab != std::string::npos)
            checksums[line.substr (tab + 1)] = line.substr (0, tab);
    return checksums;
}

bool writeChecksums (const char* path, const std::vector<std::pair<std::string, std::string>>& rendered)
{
    std::ofstream file (path);
    file << "# Render checksums of tests/engine/RenderChecksumTests.cpp; re-take them as described there.\n";
    for (const auto& [name, checksum] : rendered)
        file << checksum << '\t' << name << '\n';
    return file.good();
}
} // namespace

TEST (RenderChecksums, RendersAreBitIdenticalToTheRecordedOnes)
{
    const auto recorded = readChecksums (VOCALYNX_RENDER_CHECKSUMS_FILE);
    const bool retake = std::getenv (retakeVariable) != nullptr;
    std::vector<std::pair<std::string, std::string>> rendered;
    std::map<std::string, std::string> settingByChecksum;

    for (const auto& setting : settings())
        for (const auto& layout : layouts)
            for (const int blockSize : blockSizes)
            {
                const auto name = caseName (setting, layout, blockSize);
                const auto output = render (setting, layout, blockSize);
                rendered.emplace_back (name, hex (checksumOf (output)));

                // Two settings that render alike mean one of them did not take effect.
                const auto [other, isNew] = settingByChecksum.emplace (rendered.back().second, setting.name);
                EXPECT_TRUE (isNew || other->second == setting.name) << name << " renders like " << other->second;

                // A checksum of silence would match any chain that outputs nothing.
                EXPECT_GT (energyOf (output), 1.0) << name;

                if (retake)
                    continue;

                const auto found = recorded.find (name);
                ASSERT_NE (found, recorded.end()) << name << ": no recorded checksum; re-take them (see the test's file)";
                EXPECT_EQ (found->second, rendered.back().second) << name << ": the render differs from the recorded one";
            }

    if (retake)
        ASSERT_TRUE (writeChecksums (VOCALYNX_RENDER_CHECKSUMS_FILE, rendered)) << VOCALYNX_RENDER_CHECKSUMS_FILE;
    else
        EXPECT_EQ (recorded.size(), rendered.size()) << "the file holds checksums of cases that are no longer rendered";
}
