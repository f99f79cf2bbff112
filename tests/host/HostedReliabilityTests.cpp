/*
 * Puts the hosted plug-in under stress: random automation with changing block sizes, damaged saved
 * states, and an editor opened and closed while another thread processes audio. stream() pushes a
 * take through the instance and counts samples that are not finite, while HostState and
 * StateMutator together build damaged states that still arrive through the host's normal restore
 * call. After the stress each test returns the parameters to their defaults and measures that a
 * sharp voice is still pulled onto its note. The random generators have fixed seeds, so the same
 * choices are drawn on each run.
 */
#include "HostedPlugin.h"
#include "ScreenCapture.h"
#include "support/HostClosedEditor.h"
#include "support/SignalAnalysis.h"
#include <VoiceSignal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
// Serves both as the block size the automation test prepares the instance for and as the capacity
// of the streaming buffer, so block sizes drawn for that test must not exceed it.
constexpr int largestBlock = 2048;

// G#3 sung 30 cents sharp; the default settings pull it onto the note.
constexpr float sungNote = 56.0f;
// Together with the note above this gives a sung pitch of 56 + 30 / 100 = 56.30 in MIDI notes.
constexpr float sungCentsOff = 30.0f;

std::vector<float> sharpVoice (double seconds)
{
    voice::Style style;
    style.breathLevel = 0.03f;
    return voice::steadyVoice (voice::midiToHz (sungNote + sungCentsOff / 100.0f), seconds, style);
}

std::vector<float> phrase()
{
    voice::Style style;
    style.vibratoHz = 5.0f;
    style.vibratoCents = 30.0f;
    style.breathLevel = 0.05f;
    return voice::render (voice::melodyTrack ({ { 57, 20, 0.35 }, { 60, -30, 0.3 }, { 0, 0, 0.1, true }, { 64, 15, 0.4 }, { 67, 35, 0.35 } }, rate),
                          style);
}

// The counter takes both channels together, so one frame can add up to 2.
struct Streamed
{
    std::vector<float> left, right;
    size_t nonFinite = 0;
};

// Streams a mono take on both channels through the hosted instance; before
// each block `beforeBlock` may move parameters, as automation does.
Streamed stream (juce::AudioPluginInstance& instance,
                 const std::vector<float>& take,
                 size_t length,
                 const std::function<int()>& nextBlockSize,
                 const std::function<void()>& beforeBlock = {})
{
    Streamed out;
    out.left.resize (length);
    out.right.resize (length);

    juce::AudioBuffer<float> buffer (2, largestBlock);
    juce::MidiBuffer midi;

    // The step is the block size chosen inside the loop, so nextBlockSize must return at least 1
    // or the loop would not advance. The last block is cut to what is left of the length.
    for (size_t start = 0; start < length;)
    {
        const auto size = std::min ((size_t) nextBlockSize(), length - start);
        buffer.setSize (2, (int) size, false, false, true);
        // The index wraps at the end of the take, so a short phrase can fill a long run; the take
        // must therefore not be empty.
        for (int c = 0; c < 2; ++c)
            for (size_t n = 0; n < size; ++n)
                buffer.setSample (c, (int) n, take[(start + n) % take.size()]);

        // Runs on the thread that processes the audio, after the input is written and directly
        // before the block it should affect.
        if (beforeBlock)
            beforeBlock();

        instance.processBlock (buffer, midi);

        for (size_t n = 0; n < size; ++n)
        {
            out.left[start + n] = buffer.getSample (0, (int) n);
            out.right[start + n] = buffer.getSample (1, (int) n);
            out.nonFinite += (std::isfinite (out.left[start + n]) ? 0u : 1u) + (std::isfinite (out.right[start + n]) ? 0u : 1u);
        }

        start += size;
    }

    return out;
}

std::function<int()> fixedBlocks (int size)
{
    // The size is captured by value because the returned function outlives this call.
    return [size] { return size; };
}

// A normalised parameter value as automation sends it, now and then exactly
// at one end of the range.
float automationValue (std::mt19937& random)
{
    // Draws 0 to 9: 0 and 1 are returned as the two ends of the range, so each end comes up about
    // once in ten, and the other eight draws give a uniform value.
    const auto r = random() % 10;
    if (r < 2)
        return (float) r;
    return std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
}

// The wrapper adds a program selector and, for MIDI controllers, parameters
// that are not automatable; the rest are the plug-in's own.
bool isProgramSelector (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getName (100) == "Program";
}

std::vector<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> ours;
    for (auto* parameter : instance.getParameters())
        if (parameter->isAutomatable() && ! isProgramSelector (*parameter))
            ours.push_back (parameter);
    return ours;
}

// Leaves the program selector and the parameters that are not automatable as they are.
void setDefaults (juce::AudioPluginInstance& instance)
{
    for (auto* parameter : pluginParameters (instance))
        parameter->setValue (parameter->getDefaultValue());
}

bool everyParameterInRange (juce::AudioPluginInstance& instance, std::string& offender)
{
    for (auto* parameter : instance.getParameters())
    {
        const float value = parameter->getValue();
        // Written as a negated range test so that NaN is caught too: both comparisons are false
        // for NaN, while testing for below 0 or above 1 would let it through.
        if (! (value >= 0.0f && value <= 1.0f))
        {
            offender = parameter->getName (100).toStdString() + " = " + std::to_string (value);
            return false;
        }
    }
    return true;
}

// Expects the default settings, so callers reset the parameters first. The voice goes in 30 cents
// sharp; an instance that no longer corrected would give an error of about that size, well outside
// the 5 cents the tests allow.
double correctionErrorCents (juce::AudioPluginInstance& instance)
{
    const auto voice = sharpVoice (0.7);
    const auto out = stream (instance, voice, voice.size(), fixedBlocks (512));
    const auto pitch = analysis::fundamental ({ out.left, (size_t) (0.45 * rate), (size_t) (0.2 * rate) }, rate, 80.0, 800.0);
    return analysis::centsBetween (pitch.hz, voice::midiToHz (sungNote));
}

// The host's saved state is an XML wrapper whose "IComponent" element holds
// the plug-in's own bytes in base64, followed by the framework's private
// trailer. This takes it apart and puts it back together, so that a test can
// hand the plug-in bytes of its choosing through the real path.
class HostState
{
public:
    // If the wrapper does not parse, has no component element or the component lacks the expected
    // trailer, pluginBytes stays empty and isValid() reports false.
    explicit HostState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        wrapper = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());

        juce::MemoryBlock component;
        if (wrapper != nullptr)
            if (auto* element = wrapper->getChildByName ("IComponent"))
                component.fromBase64Encoding (element->getAllSubText());

        const auto* bytes = static_cast<const char*> (component.getData());
        const size_t size = component.getSize();

        // The length is tested first because the subtraction is unsigned and would wrap for a
        // short block. The trailer is 16 + 15 = 31 bytes, so a component of 1000 bytes splits into
        // 969 plug-in bytes and 31 of trailer.
        if (size >= trailerLength && std::string (bytes + size - identifierLength, identifierLength) == trailerIdentifier)
        {
            pluginBytes.append (bytes, size - trailerLength);
            trailer.append (bytes + size - trailerLength, trailerLength);
        }
    }

    bool isValid() const { return wrapper != nullptr && pluginBytes.getSize() > 0; }

    // Needs a valid state, because the wrapper is dereferenced. With keepTrailer false the
    // component ends right after the given bytes, as if the framework had written no section of
    // its own.
    juce::MemoryBlock withPluginBytes (const juce::MemoryBlock& bytes, bool keepTrailer = true) const
    {
        juce::MemoryBlock component (bytes);
        if (keepTrailer)
            component.append (trailer.getData(), trailer.getSize());

        // Works on a copy, so one HostState can serve any number of cases without one replacement
        // leaking into the next.
        juce::XmlElement copy (*wrapper);
        if (auto* element = copy.getChildByName ("IComponent"))
        {
            element->deleteAllTextElements();
            element->addTextElement (component.toBase64Encoding());
        }

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (copy, result);
        return result;
    }

    juce::MemoryBlock pluginBytes;

private:
    // Two 64-bit words (an empty private section and its size) and the identifier.
    static constexpr const char* trailerIdentifier = "JUCEPrivateData";
    // Must equal the length of the identifier text, since it decides where the comparison and the
    // split begin.
    static constexpr size_t identifierLength = 15;
    static constexpr size_t trailerLength = 16 + identifierLength;

    std::unique_ptr<juce::XmlElement> wrapper;
    juce::MemoryBlock trailer;
};

// Ways to spoil a saved state, each applied with fresh random choices.
class StateMutator
{
public:
    // Keeps its own copy of the original, and each mutation starts from that copy, so damage does
    // not build up from case to case.
    StateMutator (const juce::MemoryBlock& original, unsigned seed)
        : good (original),
          random (seed)
    {
    }

    struct Mutation
    {
        std::string name;
        juce::MemoryBlock bytes;
    };

    Mutation next (int index)
    {
        // The index picks the kind of damage in turn, so 280 cases give 40 of each; only the
        // details within a kind are random.
        switch (index % 7)
        {
            case 0: return { "bit flips", flipBits() };
            case 1: return { "truncated", truncated() };
            case 2: return { "random bytes", randomBytes() };
            case 3: return { "hostile values", withHostileValues() };
            case 4: return { "parameters removed or repeated", withParametersShuffled() };
            case 5: return { "header size lies", withWrongHeaderSize() };
            default: return { "foreign root", withForeignRoot() };
        }
    }

private:
    // Returns 0 to n - 1. For n = 0 it returns 0 instead of dividing by zero, which is usable as a
    // length but not as an index.
    size_t below (size_t n) { return n == 0 ? 0 : (size_t) (random() % n); }

    juce::MemoryBlock flipBits()
    {
        juce::MemoryBlock bytes (good);
        auto* data = static_cast<uint8_t*> (bytes.getData());
        // Makes one to eight flips, each of a single bit. Positions may repeat, and hitting the
        // same bit twice restores it.
        for (size_t flips = 1 + below (8); flips > 0; --flips)
            data[below (bytes.getSize())] ^= (uint8_t) (1u << below (8));
        return bytes;
    }

    juce::MemoryBlock truncated()
    {
        // The new length is below the original one, so at least one byte is lost, and an empty
        // block is possible.
        return { good.getData(), below (good.getSize()) };
    }

    juce::MemoryBlock randomBytes()
    {
        juce::MemoryBlock bytes (below (2000));
        auto* data = static_cast<uint8_t*> (bytes.getData());
        for (size_t n = 0; n < bytes.getSize(); ++n)
            data[n] = (uint8_t) random();
        // The length test keeps the copy within the block, which may hold fewer than four bytes or
        // none.
        if (bytes.getSize() >= 4 && random() % 2 == 0)
            std::memcpy (data, good.getData(), 4); // the binary-XML magic, so the parser reads further
        return bytes;
    }

    // Parses a new tree on each call, so callers may change it freely. They use the result
    // directly, so the original must be valid binary XML.
    std::unique_ptr<juce::XmlElement> goodXml() const
    {
        return juce::AudioProcessor::getXmlFromBinary (good.getData(), (int) good.getSize());
    }

    static juce::MemoryBlock encode (const juce::XmlElement& xml)
    {
        juce::MemoryBlock bytes;
        juce::AudioProcessor::copyXmlToBinary (xml, bytes);
        return bytes;
    }

    juce::MemoryBlock withHostileValues()
    {
        static const char* const texts[] = { "nan", "NaN", "-nan", "inf", "-inf", "1e30", "-1e30", "3.4e38", "-7",
                                             "1000000", "", "x", "0x10", "1e-45", "50 %", "99999999999999999999" };
        // About a third of the parameters get a new text. The document itself stays well formed,
        // so the damage reaches the code that reads the values.
        auto xml = goodXml();
        for (auto* parameter : xml->getChildIterator())
            if (random() % 3 == 0)
                parameter->setAttribute ("value", texts[below (std::size (texts))]);
        return encode (*xml);
    }

    juce::MemoryBlock withParametersShuffled()
    {
        auto xml = goodXml();
        // The count is taken once, before the loop changes the list. After removals an index may
        // lie past the end, where getChildElement gives null and the pass is skipped.
        const int count = xml->getNumChildElements();
        // The limit is drawn anew before each pass: the first pass always runs and there can be at
        // most ten.
        for (int k = 0; k < 1 + (int) below (10); ++k)
        {
            auto* victim = xml->getChildElement ((int) below ((size_t) count));
            if (victim == nullptr)
                continue;
            // Removal deletes the element; a repeated one is a full copy appended at the end and
            // owned by the tree, so the same id then occurs twice.
            if (random() % 2 == 0)
                xml->removeChildElement (victim, true);
            else
                xml->addChildElement (new juce::XmlElement (*victim));
        }
        xml->createNewChildElement ("PARAM")->setAttribute ("id", "notAParameter");
        return encode (*xml);
    }

    juce::MemoryBlock withWrongHeaderSize()
    {
        // Magic (4 bytes), then the text's length (32 bits, little-endian).
        juce::MemoryBlock bytes (good);
        // The false lengths cover nothing, almost nothing, the largest signed and unsigned values,
        // and twice the block: a state of 500 bytes would claim 1000.
        const uint32_t sizes[] = { 0u, 1u, 0x7fffffffu, 0xffffffffu, (uint32_t) bytes.getSize() * 2 };
        const auto lie = sizes[below (std::size (sizes))];
        std::memcpy (static_cast<char*> (bytes.getData()) + 4, &lie, sizeof (lie));
        return bytes;
    }

    juce::MemoryBlock withForeignRoot()
    {
        // The parameters below the root stay as they were, so only a check of the root's name can
        // tell this state from a good one.
        auto xml = goodXml();
        xml->setTagName (random() % 2 == 0 ? "OTHER" : "vocalynx");
        return encode (*xml);
    }

    const juce::MemoryBlock good;
    std::mt19937 random;
};

// Plays a looping take through the plug-in on a thread of its own, from construction until stop()
// or destruction. The loop publishes its progress and its count of bad samples through atomics, so
// the test thread can read them while audio runs. The plug-in is held by reference and must
// outlive this object, and no other thread may process blocks until stop() has returned.
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& pluginToFeed, std::vector<float> takeToPlay)
        : plugin (pluginToFeed),
          take (std::move (takeToPlay)),
          thread ([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        // The flag is read between blocks, so the join waits for the block in progress. A second
        // call, such as the destructor's after an explicit stop, finds nothing to join.
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // Counts from the moment of the call: with 7 blocks done and a count of 2 it returns once 9
    // are done. It must be called while the thread runs, because after stop() the target would not
    // be reached.
    void waitForBlocks (int count) const
    {
        const int target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

    std::atomic<size_t> nonFinite { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (size_t position = 0; running.load(); position += 512)
        {
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 512; ++n)
                    buffer.setSample (c, n, take[(position + (size_t) n) % take.size()]);
            plugin.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 512; ++n)
                    if (! std::isfinite (buffer.getSample (c, n)))
                        nonFinite.fetch_add (1);

            blocks.fetch_add (1);
        }
    }

    juce::AudioPluginInstance& plugin;
    std::vector<float> take;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // Declared last because members are initialised in order of declaration: the thread starts
    // running at once and uses the take, the flag and both counters.
    std::thread thread;
};
} // namespace

TEST (HostedReliability, SixtySecondsOfRandomAutomationOnEveryBlock)
{
    auto instance = HostedPlugin::load (rate, largestBlock);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (rate, largestBlock);

    const auto parameters = pluginParameters (*instance);
    ASSERT_EQ (parameters.size(), 51u);
    auto* programSelector = HostedPlugin::parameterNamed (*instance, "Program");
    ASSERT_NE (programSelector, nullptr);

    // The block sizes and the automation draw from this one generator in a fixed order, size
    // first, so a change to either shifts the choices of both.
    std::mt19937 random (29);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    // Every parameter moves on every block; now and then the host switches
    // programs too, which applies a preset from inside the audio callback.
    auto automate = [&] {
        for (auto* parameter : parameters)
            parameter->setValue (automationValue (random));
        // True for about one block in 40. The selector moves after the other parameters, so on
        // such a block it is the last change sent.
        if (random() % 40 == 0)
            programSelector->setValue (unit (random));
    };

    // Gives sizes from 1 to 2048, about 1024 on average, so the 2,880,000 samples make roughly
    // 2800 blocks and some 70 program changes.
    auto blockSizes = [&random] { return 1 + (int) (random() % largestBlock); };
    const auto out = stream (*instance, phrase(), (size_t) (60.0 * rate), blockSizes, automate);

    EXPECT_EQ (out.nonFinite, 0u);
    HostedPlugin::pumpMessages();

    std::string offender;
    EXPECT_TRUE (everyParameterInRange (*instance, offender)) << offender;

    // Back at the defaults, the voice is corrected again.
    setDefaults (*instance);
    EXPECT_NEAR (correctionErrorCents (*instance), 0.0, 5.0);
}

TEST (HostedReliability, SpoiltStatesLeaveTheParametersInRangeAndTheAudioRunning)
{
    auto instance = HostedPlugin::load (rate, 512);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (rate, 512);

    // Two recognisable values, looked for again at the end to show that the real state was
    // restored.
    HostedPlugin::parameterNamed (*instance, "Mix")->setValue (0.37f);
    HostedPlugin::parameterNamed (*instance, "Key")->setValue (6.0f / 11.0f);
    const auto take = phrase();
    // A VST3 host hands parameter changes to the processor along with a block, so one block runs
    // before the state is saved.
    stream (*instance, take, 512, fixedBlocks (512));
    HostedPlugin::pumpMessages();

    const HostState state (*instance);
    ASSERT_TRUE (state.isValid());
    StateMutator mutator (state.pluginBytes, 31);

    constexpr int cases = 280;
    for (int index = 0; index < cases; ++index)
    {
        // All cases hit the same instance without a reload, so damage left by one state can show
        // up in a later case.
        const auto mutation = mutator.next (index);
        const auto label = mutation.name + " #" + std::to_string (index);
        // Every fifth case drops the trailer. As 5 and 7 share no factor, each of the seven kinds
        // of damage meets this in 8 of its 40 cases.
        const auto bytes = state.withPluginBytes (mutation.bytes, index % 5 != 0);

        instance->setStateInformation (bytes.getData(), (int) bytes.getSize());

        std::string offender;
        ASSERT_TRUE (everyParameterInRange (*instance, offender)) << label << ": " << offender;
        // Four blocks of 512 follow each state. The label carries the kind and index of the state
        // that broke the audio.
        ASSERT_EQ (stream (*instance, take, 2048, fixedBlocks (512)).nonFinite, 0u) << label;
    }

    // The real state still restores after all that.
    const auto original = state.withPluginBytes (state.pluginBytes);
    // The untouched bytes pass through the same rebuilding as the damaged ones, so this also shows
    // that the rebuilding itself yields a state the plug-in accepts.
    instance->setStateInformation (original.getData(), (int) original.getSize());
    HostedPlugin::pumpMessages();
    EXPECT_NEAR (HostedPlugin::parameterNamed (*instance, "Mix")->getValue(), 0.37f, 1e-6f);
    EXPECT_NEAR (HostedPlugin::parameterNamed (*instance, "Key")->getValue(), 6.0f / 11.0f, 1e-6f);

    setDefaults (*instance);
    EXPECT_NEAR (correctionErrorCents (*instance), 0.0, 5.0);
}

TEST (HostedReliabilityEditor, OpensAndClosesRepeatedlyWhileAudioAndAutomationRun)
{
    if (! ScreenCapture::displayAvailable())
        GTEST_SKIP() << "no X display; this test runs under xvfb-run";

    auto instance = HostedPlugin::load (rate, 512);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (rate, 512);

    ScreenCapture::tolerateXErrors();
    // Declared after the instance and so destroyed before it: when an assertion leaves the test
    // early, the thread is joined while the plug-in still exists.
    AudioThread audio (*instance, phrase());
    std::mt19937 random (37);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    constexpr int openings = 8;
    for (int opening = 0; opening < openings; ++opening)
    {
        HostClosedEditor<> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << opening;

        // Every editor is new and starts at the design size, whatever size
        // the one before was closed at.
        EXPECT_EQ (editor->getWidth(), 1000) << opening;
        EXPECT_EQ (editor->getHeight(), 830) << opening;

        juce::DocumentWindow window ("Vocalynx", juce::Colours::black, 0, true);
        window.setUsingNativeTitleBar (false);
        window.setTitleBarHeight (0);
        // The window only refers to the editor, which stays owned by the holder above; the last
        // argument makes the window take the editor's size.
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);

        // The window lives through a few of the editor's refresh ticks while
        // the host moves parameters and the audio thread keeps going.
        for (int tick = 0; tick < 6; ++tick)
        {
            for (auto* parameter : pluginParameters (*instance))
                if (random() % 4 == 0)
                    parameter->setValue (unit (random));
            // Runs the message loop on this thread for 20 ms, so the editor's timers and repaints
            // happen while audio is processed elsewhere.
            HostedPlugin::pumpMessages (20);
            // Returns only after a further block has finished, so an audio thread blocked by the
            // editor would hang the test here.
            audio.waitForBlocks (1);
        }

        // Openings 1, 3, 5 and 7 close at about three quarters of the design size, so the size
        // check at the next opening would notice a remembered size.
        if (opening % 2 == 1)
            editor->setSize (750, 622);

        // The editor is taken out of the window before it is deleted, so the window is not left
        // pointing at a destroyed component.
        window.clearContentComponent();
        editor.reset();
        HostedPlugin::pumpMessages (20);
    }

    audio.waitForBlocks (2);
    // The audio thread must have ended before the final measurement, which calls processBlock from
    // this thread. It also makes the count read next final.
    audio.stop();
    EXPECT_EQ (audio.nonFinite.load(), 0u);

    setDefaults (*instance);
    EXPECT_NEAR (correctionErrorCents (*instance), 0.0, 5.0);
}
