#pragma once

#include "CleanupChain.h"
#include "ControlClock.h"
#include "DetectorSettings.h"
#include "DryDelay.h"
#include "FormantShift.h"
#include "HarmonyMix.h"
#include "HeldNoteStack.h"
#include "InputFeed.h"
#include "KeyLearning.h"
#include "MechanicalVoice.h"
#include "OutputStage.h"
#include "PitchCorrection.h"
#include "PitchDetector.h"
#include "PitchShifter.h"
#include "ScopeStream.h"
#include "TargetNotes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// The whole voice: every stage in the order the audio passes through them,
// the per-sample loop, the control-rate correction, key learning and the
// values the editor shows. It knows nothing of parameters or hosts: each
// block brings its settings as plain values and its MIDI notes decoded.
//
// Threads: prepare, reset and process belong to the audio thread (or to
// whoever owns it while processing is stopped); the snapshot, the scope and
// key learning may be used from the message thread at any time.
class VoiceEngine
{
public:
    static constexpr int numHarmonyVoices = HarmonyMix::numVoices;
    static constexpr int scopeCapacity = ScopeStream::capacity;

    // Everything the stages take from the user, as plain values in the units
    // the controls show. The defaults are the controls' defaults.
    struct Settings
    {
        int keyPitchClass = 0;
        int scaleIndex = chromaticScaleIndex;
        uint16_t customScaleMask = allPitchClasses; // the notes the Custom scale allows
        float referenceHz = 440.0f;
        float correctionPercent = 100.0f;
        float speedMs = 0.0f;
        float noteTransitionMs = 0.0f;
        float flexCents = 0.0f;
        float humanPercent = 0.0f;
        float formantSemitones = 0.0f;
        float vibratoCents = 0.0f;
        float mixPercent = 100.0f;
        bool bypass = false;
        bool cleanOn = false;
        float cleanupPercent = 0.0f;
        float lowCutHz = 20.0f;
        int hum = 0;
        float tightenPercent = 0.0f;
        float onsetPercent = 0.0f;
        float sensitivityPercent = 60.0f;
        int voiceType = 2; // Tenor
        bool formantPreserve = true;
        float vibratoRateHz = 5.5f;
        float vibratoDelayMs = 200.0f;
        int vibratoShape = 0;
        int mechMode = mechOff;
        float mechFreqHz = 110.0f;
        float mechMixPercent = 100.0f;
        float drivePercent = 0.0f;
        float widthPercent = 100.0f;
        bool midiFollow = false;
        // Scale steps from the sung note; 0 switches a voice off.
        std::array<int, numHarmonyVoices> harmonySteps {};
        std::array<float, numHarmonyVoices> harmonyLevelPercent { 70.0f, 70.0f, 70.0f };
        std::array<float, numHarmonyVoices> harmonyPanPercent { -50.0f, 50.0f, 0.0f };

        // The pitch classes the key and scale allow.
        uint16_t scaleMask() const noexcept { return scaleMaskFor (scaleIndex, keyPitchClass, customScaleMask); }
    };

    // What the audio thread last published for the editor, each value on its
    // own: the editor reads them at its own pace and may see a mix of two
    // control intervals, which it only draws.
    struct Snapshot
    {
        std::atomic<float> detectedHz { 0.0f }; // 0 while unvoiced
        std::atomic<float> detectedNote { 0.0f };
        std::atomic<float> correctedNote { 0.0f };
        std::atomic<float> targetNote { -1.0f }; // -1 when there is no target
        std::atomic<bool> voiced { false };
        std::atomic<bool> inTune { false };
        std::atomic<int32_t> heldNote { -1 };

        // Key learning: a result is handed out once; key is a pitch class,
        // mode 1 is major and 2 minor.
        std::atomic<bool> keyLearnActive { false };
        std::atomic<bool> keyResultReady { false };
        std::atomic<int32_t> learnedKey { 0 };
        std::atomic<int32_t> learnedMode { 0 };
    };

    // Sizes every stage for this rate and sets it going with these settings,
    // smoothers at their values. Calling it again at the same rate allocates
    // nothing.
    void prepare (double sampleRate, int maximumBlockSize, const Settings& startingSettings);
    bool isPrepared() const noexcept { return dryDelay.isPrepared(); }

    // Forgets the signal heard so far: every stage as prepare leaves it at the
    // same rate, smoothers snapped to these settings, held notes released and
    // key learning cancelled. Allocates nothing.
    void reset (const Settings& settings);

    // One block in place. Only the first numInputs channels are read and the
    // first numOutputs written; output channels without an input are cleared
    // and channels past numOutputs stay as they are. Before the first prepare
    // the outputs are cleared. Notes take effect at the start of the block.
    void process (juce::AudioBuffer<float>& buffer,
                  int numInputs,
                  int numOutputs,
                  const HeldNoteStack::NoteEvent* notes,
                  int numNotes,
                  const Settings& settings) noexcept;

    // The delay of the dry path and of the corrected voice, in samples.
    int getLatencySamples() const noexcept { return dryDelay.getDelay(); }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    const Snapshot& snapshot() const noexcept { return published; }
    Snapshot& snapshot() noexcept { return published; }

    // Message thread: copies up to maximumCount of the oldest output samples
    // waiting for the scope and returns how many.
    int readScope (float* destination, int maximumCount) noexcept;

    // Message thread: listens for five seconds of processed audio.
    void startKeyLearn() noexcept;
    bool takeKeyResult (int& key, int& mode) noexcept;

private:
    // The block is worked through in runs of up to runLength samples, each
    // stage over the whole run before the next, so that every stage keeps
    // its state in registers and its loop to itself. Only the stages that
    // follow the control clock sample by sample share one loop.
    static constexpr int runLength = 128;

    struct RunBuffers
    {
        std::array<float, runLength> inLeft {}, inRight {};
        std::array<float, runLength> dryLeft {}, dryRight {};
        std::array<float, runLength> voice {};
        std::array<float, runLength> wetLeft {}, wetRight {};
    };

    void prepareStages (double rate, const Settings& settings);
    void updateStages (const Settings& settings) noexcept;
    float renderMainVoice() noexcept;
    void takeInput (const float* left, const float* right, int count) noexcept;
    void renderWet (int count) noexcept;

    void updateCorrection() noexcept;
    PitchCorrection::Settings correctionSettings() const noexcept;
    void publishSnapshot (bool voiced, float f0) noexcept;
    void advanceKeyLearning() noexcept;

    std::atomic<double> sampleRate { 48000.0 };
    // The block's settings, for the control ticks inside it.
    Settings current;
    uint16_t blockScaleMask = allPitchClasses;

    InputFeed inputFeed;
    DryDelay dryDelay;
    CleanupChain cleanupChain;
    DetectorSettings detectorSettings;
    PitchDetector detector;
    PitchShifter shifter;
    ControlClock controlClock;
    HeldNoteStack heldNotes;
    PitchCorrection pitchCorrection;
    KeyLearning keyLearning;
    FormantShift formantShift;
    MechanicalVoice mechanicalVoice;
    HarmonyMix harmonies;
    OutputStage output;
    ScopeStream scope;
    RunBuffers run;

    Snapshot published;
};
