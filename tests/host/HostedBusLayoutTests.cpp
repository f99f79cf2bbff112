#include "HostedPlugin.h"
#include "support/SignalAnalysis.h"
#include <VoiceSignal.h>

#include <gtest/gtest.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <array>
#include <cstdio>

namespace
{
using namespace Steinberg;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int latency = 1204;

std::vector<float> sungTake()
{
    voice::Style style;
    style.breathLevel = 0.03f;
    return voice::steadyVoice (voice::midiToHz (57.37f), 1.5, style);
}

Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = static_cast<Vst::IComponent*> (client.getIComponentPtr()); }
        Vst::IComponent* component = nullptr;
    } visitor;

    instance.getExtensions (visitor);
    return visitor.component;
}

// Drives the bundle's component through its VST3 interfaces the way Ardour 7
// does on a mono track: it deactivates the component, asks for a mono input
// bus beside the stereo output, activates it again and then processes with
// the bus's two input channels, the track's channel on the first and silence
// on the second, and two output channels.
class ArdourMonoTrack
{
public:
    explicit ArdourMonoTrack (juce::AudioPluginInstance& instance)
        : component (componentOf (instance))
    {
        if (component != nullptr)
            component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
    }

    ~ArdourMonoTrack()
    {
        if (processor != nullptr)
        {
            component->setActive (false);
            processor->release();
        }
    }

    ArdourMonoTrack (const ArdourMonoTrack&) = delete;
    ArdourMonoTrack& operator= (const ArdourMonoTrack&) = delete;

    bool isValid() const { return processor != nullptr; }

    // Returns what the component said to the mono input bus.
    tresult configure()
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, rate };
        processor->setupProcessing (setup);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        Vst::SpeakerArrangement in = Vst::SpeakerArr::kMono, out = Vst::SpeakerArr::kStereo;
        const auto answer = processor->setBusArrangements (&in, 1, &out, 1);
        component->setActive (true);
        return answer;
    }

    std::array<std::vector<float>, 2> process (const std::vector<float>& take)
    {
        std::array<std::vector<float>, 2> output { std::vector<float> (take.size()), std::vector<float> (take.size()) };
        std::vector<float> trackChannel (blockSize), silence (blockSize), left (blockSize), right (blockSize);

        for (size_t start = 0; start < take.size(); start += blockSize)
        {
            const auto length = std::min ((size_t) blockSize, take.size() - start);
            std::copy_n (take.data() + start, length, trackChannel.data());

            std::array<float*, 2> ins { trackChannel.data(), silence.data() };
            std::array<float*, 2> outs { left.data(), right.data() };
            Vst::AudioBusBuffers inputBus {}, outputBus {};
            inputBus.numChannels = 2;
            inputBus.channelBuffers32 = ins.data();
            outputBus.numChannels = 2;
            outputBus.channelBuffers32 = outs.data();

            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = (int32) length;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inputBus;
            data.outputs = &outputBus;
            processor->process (data);

            std::copy_n (left.data(), length, output[0].data() + start);
            std::copy_n (right.data(), length, output[1].data() + start);
        }
        return output;
    }

private:
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
};
} // namespace

// Ardour 7 left a mono track silent: the component took the mono input bus,
// and the framework's wrapper then blanked every block, whose two channels no
// longer matched it. The stereo bus stays, and the track's voice comes out
// on both sides at the level it went in.
TEST (HostedBusLayout, AMonoTrackInArdoursCallOrderSoundsAtItsLevel)
{
    auto instance = HostedPlugin::load (rate, blockSize);
    ASSERT_NE (instance, nullptr);
    ArdourMonoTrack track (*instance);
    ASSERT_TRUE (track.isValid());

    EXPECT_NE (track.configure(), kResultTrue) << "the input bus stays stereo";

    const auto take = sungTake();
    const auto output = track.process (take);
    const auto settled = (size_t) latency + (size_t) rate / 4;
    const analysis::Span in { take, settled - latency, take.size() - settled };

    for (size_t side = 0; side < 2; ++side)
    {
        const double gainDb = analysis::toDecibels (analysis::rms ({ output[side], settled, take.size() - settled }) / analysis::rms (in));
        std::printf ("VST3 on a mono track in Ardour's call order, output side %zu: %.2f dB against the input\n", side, gainDb);
        EXPECT_NEAR (gainDb, 0.0, 1.0) << "output side " << side;
    }
}

// What the bundle agrees to through a host's bus negotiation: stereo buses
// only, so that no host can leave it on buses its blocks do not match.
TEST (HostedBusLayout, OffersStereoBusesOnly)
{
    auto instance = HostedPlugin::load();
    ASSERT_NE (instance, nullptr);

    using Set = juce::AudioChannelSet;
    struct Row
    {
        const char* name;
        Set in, out;
        bool accepted;
    };
    const Row table[] = {
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), false },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "mono to mono", Set::mono(), Set::mono(), false },
        { "stereo to 5.1", Set::stereo(), Set::create5point1(), false },
    };

    for (const auto& row : table)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.outputBuses.add (row.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), row.accepted) << row.name;
    }
}
