#include "support/EditorProbe.h"
#include "support/HostClosedEditor.h"
#include "support/ProcessorChecks.h"
#include "support/SignalAnalysis.h"
#include <VoiceSignal.h>

#include <editor/VocalynxEditor.h>
#include <plugin/VocalynxProcessor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

// Key learning listens for five seconds of audio. Its first run starts with
// the audio, and the one restart while listening can put off the end of a
// run to ten seconds at most.
constexpr double minimumAudioSeconds = 12.0;

// How much every other thread has done at the least before the audio thread
// stops; each keeps going for as long as audio runs.
constexpr int automationRounds = 150;
constexpr int hostRounds = 60;
constexpr int editorSessions = 10;
constexpr int ticksPerSession = 6;
constexpr int scopeReadSize = 4096;
constexpr int restartAtSession = 2;

// After the stress, a fresh start: all defaults and the hard preset, then a
// steady A sung sharp.
constexpr int hardTunePreset = 1;
constexpr float sungA = 220.0f;
constexpr float sungCentsSharp = 35.0f;
constexpr double checkSeconds = 1.5;
constexpr std::size_t judgedFrame = 4096;
constexpr double correctedWithinCents = 10.0;
constexpr double lowestAudibleShare = 0.5;

constexpr int midiChannel = 1;
constexpr int lowestMidiNote = 48;
constexpr int midiNoteSpan = 24;

std::vector<float> voicedTake()
{
    voice::Style style;
    style.sampleRate = sampleRate;
    style.vibratoHz = 5.0f;
    style.vibratoCents = 35.0f;
    style.breathLevel = 0.05f;
    return voice::render (voice::melodyTrack ({ { 57, 20, 0.6 }, { 60, -30, 0.5 }, { 64, 15, 0.7 }, { 0, 0, 0.2, true }, { 62, -10, 0.8 } },
                                              sampleRate),
                          style);
}

// What the audio thread saw while everything else went on around it.
struct AudioReport
{
    std::int64_t samples = 0;
    std::int64_t nonFiniteSamples = 0;
    float peak = 0.0f;
};

// A host's audio thread: voiced audio in blocks, with MIDI notes now and then
// for MIDI follow.
class AudioThread
{
public:
    AudioThread (VocalynxProcessor& p, std::function<bool()> othersDone)
        : processor (p),
          take (voicedTake()),
          othersHaveDoneTheirShare (std::move (othersDone))
    {
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (64);
        std::mt19937 random (7);
        std::size_t position = 0;
        int heldNote = -1;
        const auto minimumSamples = (std::int64_t) (minimumAudioSeconds * sampleRate);

        while (report.samples < minimumSamples || ! othersHaveDoneTheirShare())
        {
            for (int c = 0; c < numChannels; ++c)
                for (int n = 0; n < blockSize; ++n)
                    buffer.setSample (c, n, take[(position + (std::size_t) n) % take.size()]);
            position += blockSize;

            midi.clear();
            if (random() % 8 == 0)
            {
                if (heldNote >= 0)
                    midi.addEvent (juce::MidiMessage::noteOff (midiChannel, heldNote), 0);
                heldNote = lowestMidiNote + (int) (random() % midiNoteSpan);
                midi.addEvent (juce::MidiMessage::noteOn (midiChannel, heldNote, (juce::uint8) 100), (int) (random() % blockSize));
            }

            processor.processBlock (buffer, midi);
            inspect (buffer);
        }
    }

    AudioReport report;

private:
    void inspect (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
            {
                const float y = buffer.getSample (c, n);
                if (! std::isfinite (y))
                    ++report.nonFiniteSamples;
                else
                    report.peak = std::max (report.peak, std::abs (y));
            }

        report.samples += buffer.getNumSamples();
    }

    VocalynxProcessor& processor;
    const std::vector<float> take;
    const std::function<bool()> othersHaveDoneTheirShare;
};

// Host automation: every parameter to a random value, over and over.
void automate (VocalynxProcessor& processor, const std::atomic<bool>& audioFinished, std::atomic<int>& rounds)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    while (! audioFinished.load())
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (unit (random));
        ++rounds;
    }
}

// The host's own thread for programs and project state: it changes programs,
// saves the state and restores states it saved earlier.
void actAsHost (VocalynxProcessor& processor, const std::atomic<bool>& audioFinished, std::atomic<int>& rounds)
{
    std::mt19937 random (13);
    std::vector<juce::MemoryBlock> saved;

    while (! audioFinished.load())
    {
        processor.setCurrentProgram ((int) (random() % (unsigned) processor.getNumPrograms()));

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        saved.push_back (std::move (state));

        const auto& restore = saved[random() % saved.size()];
        processor.setStateInformation (restore.getData(), (int) restore.getSize());

        if (processor.getProgramName (processor.getCurrentProgram()).isEmpty())
            ADD_FAILURE() << "program " << processor.getCurrentProgram() << " has no name";

        ++rounds;
    }
}

// Everything the user does through the editor, and what the message thread
// does while no editor is open. One step per message, so the editor's own
// timer, the attachments' updates and the button clicks all interleave with
// these steps on the message thread.
class MessageThreadActor
{
public:
    MessageThreadActor (VocalynxProcessor& p, const std::atomic<bool>& audioDone)
        : processor (p),
          audioFinished (audioDone),
          scratch ((std::size_t) scopeReadSize)
    {
    }

    ~MessageThreadActor() { presetFile.deleteFile(); }

    // Key learning starts before the first block, so that a run ends within
    // the audio even when its one restart comes as late as it can.
    void startBeforeAudio()
    {
        processor.getEngine().startKeyLearn();
        juce::MessageManager::callAsync ([this] { step(); });
    }

    std::atomic<int> sessions { 0 };
    std::int64_t scopeSamplesRead = 0;
    std::int64_t nonFiniteScopeSamples = 0;
    int keyResultsTaken = 0;
    int learningRunsEnded = 0;

private:
    void step()
    {
        if (audioFinished.load())
        {
            noteEndOfLearning();
            editor.reset();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        noteEndOfLearning();

        if (editor == nullptr)
            actWithoutEditor();
        else
            actInEditor();

        juce::MessageManager::callAsync ([this] { step(); });
    }

    void actWithoutEditor()
    {
        readScope();

        // The editor drains the stream while it is shown, and on a busy
        // machine the audio thread may not have run since it closed: the
        // editor opens again only once a read outside it has found samples.
        if (scopeSamplesRead == 0)
            return;

        int key = 0, mode = 0;
        if (processor.getEngine().takeKeyResult (key, mode))
            ++keyResultsTaken;

        // Runs are left to finish, except one that is restarted while it
        // listens, which the audio thread must tolerate.
        const bool restartNow = ! restarted && sessions.load() == restartAtSession;
        if (! processor.getEngine().snapshot().keyLearnActive.load() || restartNow)
            processor.getEngine().startKeyLearn();
        restarted = restarted || restartNow;

        processor.toggleAB();

        editor.reset (dynamic_cast<VocalynxEditor*> (processor.createEditorIfNeeded()));
        ticks = 0;
    }

    // The clicks arrive later as messages of their own, as a user's would.
    void actInEditor()
    {
        EditorProbe probe (*editor);
        probe.tick();

        switch (ticks % ticksPerSession)
        {
            case 0: editor->handleKeyboardClick ((int) (random() % numPitchClasses)); break;
            case 1: probe.abButton().triggerClick(); break;
            case 2: editor->handlePresetMenuResult (1 + (int) (random() % (unsigned) processor.getNumPrograms())); break;
            case 3: editor->handlePresetFileChosen (presetFile, true); break;
            case 4: editor->handlePresetFileChosen (presetFile, false); break;
            default: clickLearnUnlessListening (probe); break;
        }

        if (++ticks == ticksPerSession)
        {
            editor.reset();
            ++sessions;
        }
    }

    void noteEndOfLearning()
    {
        const bool listening = processor.getEngine().snapshot().keyLearnActive.load();
        if (wasListening && ! listening)
            ++learningRunsEnded;
        wasListening = listening;
    }

    void clickLearnUnlessListening (EditorProbe& probe)
    {
        if (! processor.getEngine().snapshot().keyLearnActive.load())
            probe.learnButton().triggerClick();
    }

    void readScope()
    {
        const int count = processor.getEngine().readScope (scratch.data(), scopeReadSize);
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (scratch[(std::size_t) i]))
                ++nonFiniteScopeSamples;
        scopeSamplesRead += count;
    }

    VocalynxProcessor& processor;
    const std::atomic<bool>& audioFinished;
    HostClosedEditor<VocalynxEditor> editor;
    int ticks = 0;
    bool restarted = false;
    bool wasListening = false;
    std::mt19937 random { 17 };
    std::vector<float> scratch;
    juce::File presetFile { juce::File::createTempFile ("vlynx") };
};

struct SteadyNoteResult
{
    double outputHz = 0.0;
    double levelRatio = 0.0; // output rms over input rms, at the end of the note
};

SteadyNoteResult correctASharpA (VocalynxProcessor& processor)
{
    processor.resetAllParameters();
    processor.setCurrentProgram (hardTunePreset);

    voice::Style style;
    style.sampleRate = sampleRate;
    const auto take = voice::steadyVoice (sungA * std::exp2 (sungCentsSharp / 1200.0f), checkSeconds, style);

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> output;

    for (std::size_t start = 0; start + blockSize <= take.size(); start += blockSize)
    {
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, take.data() + start, blockSize);
        processor.processBlock (buffer, midi);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    const auto end = output.size() - judgedFrame;
    SteadyNoteResult result;
    result.outputHz = analysis::fundamental ({ output, end, judgedFrame }, sampleRate, sungA * 0.8, sungA * 1.25).hz;
    result.levelRatio = analysis::rms ({ output, end, judgedFrame }) / analysis::rms ({ take, end, judgedFrame });
    return result;
}
} // namespace

// One host audio thread, host automation of every parameter, a host thread
// changing programs and saving and restoring state, and the message thread
// opening, ticking and closing the editor, switching A/B, starting key
// learning, saving and loading preset files and draining the scope stream,
// all at once. Built with ThreadSanitizer this shows any data race between
// them; in every build the output has to stay finite and bounded, every
// parameter inside its range, and afterwards the processor corrects a note
// as it should.
TEST (ConcurrencyStress, EveryThreadAtOnce)
{
    // The framework's dispatch loop cannot be restarted once it has stopped.
    ASSERT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << "run this test once per process";

    VocalynxProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    std::atomic<int> automationDone { 0 }, hostDone { 0 };
    std::atomic<bool> audioFinished { false };
    MessageThreadActor messageThread (processor, audioFinished);

    AudioThread audio (processor, [&] { return automationDone.load() >= automationRounds && hostDone.load() >= hostRounds
                                               && messageThread.sessions.load() >= editorSessions; });

    messageThread.startBeforeAudio();

    std::thread audioThread ([&] {
        audio.run();
        audioFinished.store (true); });
    std::thread automationThread ([&] { automate (processor, audioFinished, automationDone); });
    std::thread hostThread ([&] { actAsHost (processor, audioFinished, hostDone); });

    juce::MessageManager::getInstance()->runDispatchLoop();

    audioThread.join();
    automationThread.join();
    hostThread.join();

    std::printf ("audio %.1f s (peak %.2f), %d automation rounds, %d host rounds, %d editor sessions, %lld scope samples read, "
                 "%d key-learning runs ended, %d results taken outside the editor\n",
                 (double) audio.report.samples / sampleRate, (double) audio.report.peak, automationDone.load(), hostDone.load(),
                 messageThread.sessions.load(), (long long) messageThread.scopeSamplesRead, messageThread.learningRunsEnded,
                 messageThread.keyResultsTaken);

    EXPECT_GE (audio.report.samples, (std::int64_t) (minimumAudioSeconds * sampleRate));
    EXPECT_EQ (audio.report.nonFiniteSamples, 0);
    EXPECT_LT (audio.report.peak, checks::implausibleLevel);
    EXPECT_GE (messageThread.learningRunsEnded, 1);
    EXPECT_GT (messageThread.scopeSamplesRead, 0);
    EXPECT_EQ (messageThread.nonFiniteScopeSamples, 0);
    EXPECT_EQ (checks::parameterProblem (processor), juce::String());

    const auto after = correctASharpA (processor);
    EXPECT_LT (std::abs (analysis::centsBetween (after.outputHz, sungA)), correctedWithinCents) << after.outputHz << " Hz";
    EXPECT_GT (after.levelRatio, lowestAudibleShare);
}
