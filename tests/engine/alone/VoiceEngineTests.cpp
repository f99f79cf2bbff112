#include <engine/VoiceEngine.h>
#include <support/AllocationCounter.h>

#include <VoiceSignal.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

using NoteEvent = HeldNoteStack::NoteEvent;

std::vector<float> sung (float midiNote, double seconds, float rms, float vibratoCents)
{
    voice::Style style;
    style.sampleRate = rate;
    style.rms = rms;
    style.breathLevel = 0.04f;
    style.vibratoHz = 5.5f;
    style.vibratoCents = vibratoCents;
    return voice::steadyVoice (voice::midiToHz (midiNote), seconds, style);
}

// Settings under which every stage keeps state: the correction glides and
// vibrates, a harmony and the comb ring, the gate follows, the output
// drives and widens.
VoiceEngine::Settings everyStageBusy()
{
    VoiceEngine::Settings settings;
    settings.speedMs = 120.0f;
    settings.humanPercent = 40.0f;
    settings.vibratoCents = 30.0f;
    settings.harmonySteps = { 2, 0, 0 };
    settings.mechMode = 3;
    settings.mechMixPercent = 40.0f;
    settings.cleanOn = true;
    settings.cleanupPercent = 30.0f;
    settings.drivePercent = 20.0f;
    settings.widthPercent = 150.0f;
    settings.formantSemitones = 3.0f;
    settings.midiFollow = true;
    return settings;
}

// Renders the mono input as stereo, block by block; the notes go with the first block.
std::vector<float> render (VoiceEngine& engine, const std::vector<float>& input, const VoiceEngine::Settings& settings,
                           const std::vector<NoteEvent>& notes = {})
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, input.size() - start);
        buffer.setSize (2, n, false, false, true);
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, input.data() + start, n);

        const bool first = start == 0;
        engine.process (buffer, 2, 2, first ? notes.data() : nullptr, first ? (int) notes.size() : 0, settings);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    }

    return out;
}
} // namespace

// A reset engine renders what a freshly prepared one renders, sample for
// sample: the loud phrase before it, its held note, its glides and its key
// learning are gone.
TEST (VoiceEngineReset, RendersAsAFreshEngineAndForgetsNotesAndKeyLearning)
{
    const auto loud = sung (62.3f, 1.2, 0.4f, 40.0f);
    const auto quiet = sung (57.4f, 1.0, 0.05f, 0.0f);
    auto later = everyStageBusy();
    later.speedMs = 30.0f;
    later.harmonySteps = { -3, 0, 2 };
    later.drivePercent = 5.0f;

    VoiceEngine used, fresh;
    used.prepare (rate, blockSize, everyStageBusy());
    fresh.prepare (rate, blockSize, later);

    render (used, loud, everyStageBusy(), { { NoteEvent::Kind::on, 64 } });
    EXPECT_EQ (used.snapshot().heldNote.load(), 64);
    used.startKeyLearn();
    render (used, loud, everyStageBusy());

    {
        const ScopedAllocationCounter counter;
        used.reset (later);
        EXPECT_EQ (counter.allocations(), 0u) << "reset allocates nothing";
    }

    EXPECT_EQ (used.snapshot().heldNote.load(), -1) << "held notes are released";
    EXPECT_FALSE (used.snapshot().keyLearnActive.load()) << "key learning is cancelled";
    EXPECT_EQ (render (used, quiet, later), render (fresh, quiet, later));
}

TEST (VoiceEngineReset, BeforeAnyPrepareLeavesTheEngineSilent)
{
    VoiceEngine engine;
    engine.reset (everyStageBusy());
    EXPECT_FALSE (engine.isPrepared());

    const auto out = render (engine, sung (60.0f, 0.1, 0.3f, 0.0f), everyStageBusy());
    EXPECT_EQ (out, std::vector<float> (out.size(), 0.0f));
}
