/*
 * Runs outside programs as child processes and trades audio with them through WAV files.
 * missingProgram() can tell beforehand that a program is absent, run() starts it and gathers its
 * output and exit code, and writeWav() and readWav() convert between sample vectors and files.
 * Scratch paths hang off one folder that goes away at process exit, so they must not be used after
 * that. Failures come back as values: a problem text, false, or empty audio.
 */
#include "ExternalTools.h"

#include <render/AudioWriter.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

namespace externaltools
{
namespace
{
constexpr int floatBits = 32;

// mkdtemp creates the folder atomically under a name no other process holds.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        // mkdtemp replaces the six X in place, so they must end the path and the string must be
        // mutable.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vocalynx-material-XXXXXX").getFullPathName().toStdString();
        // On failure the folder stays a default File, which the destructor leaves alone.
        if (mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);
    }

    ~ScratchFolder()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    // A copy would delete the folder while the other object still refers to it.
    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    juce::File folder;
};
} // namespace

juce::File scratchFolder()
{
    // Built once even when threads arrive together, and destroyed at normal exit; a crash leaves
    // the folder behind.
    static const ScratchFolder scratch;
    return scratch.folder;
}

juce::File scratchFile (const juce::String& stem, const juce::String& extension)
{
    // Shared by all stems: "a" then "b" give a-1 and b-2. Atomic, so threads never draw the same
    // number.
    static std::atomic<int> counter { 0 };
    return scratchFolder().getChildFile (stem + "-" + juce::String (++counter) + extension);
}

juce::String missingProgram (const juce::String& program, const juce::String& package)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    for (const auto& folder : juce::StringArray::fromTokens (path, ":", ""))
        if (folder.isNotEmpty() && juce::File (folder).getChildFile (program).existsAsFile())
            return {};

    return program + " not found (Debian package " + package + ")";
}

Run run (const juce::StringArray& arguments)
{
    Run result;
    juce::ChildProcess process;
    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        result.problem = "could not start " + arguments[0];
        return result;
    }

    // Reading comes before waiting: a child that fills the pipe while nobody reads would block and
    // never exit.
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (-1);

    const auto exitCode = process.getExitCode();
    result.succeeded = exitCode == 0;
    if (! result.succeeded)
        result.problem = arguments[0] + " failed with exit code " + juce::String ((int) exitCode) + ": " + result.output.trim();
    return result;
}

bool writeWav (const juce::File& file, const std::vector<float>& samples, double sampleRate)
{
    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
        return false;

    juce::WavAudioFormat wav;
    const auto writer = render::createAudioWriter (wav, std::move (stream), sampleRate, 1, floatBits, 0);
    if (writer == nullptr)
        return false;

    const float* channels[] = { samples.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}

Audio readWav (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels < 1)
        return {};

    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
    if (! reader->read (&buffer, 0, length, 0, true, true))
        return {};

    Audio audio;
    audio.sampleRate = reader->sampleRate;
    audio.samples.assign ((size_t) length, 0.0f);
    // Equal shares keep the level: stereo samples 0.4 and 0.2 give 0.2 + 0.1 = 0.3.
    const float share = 1.0f / (float) buffer.getNumChannels();
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < length; ++i)
            audio.samples[(size_t) i] += share * buffer.getSample (channel, i);
    return audio;
}
} // namespace externaltools
