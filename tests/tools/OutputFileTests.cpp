#include "AudioFileIO.h"
#include "support/ScratchFolder.h"
#include "TestTakes.h"
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

// What the renderer keeps of the files it is given and replaces: sample
// formats, permissions, links, and the values of settings as written.
namespace
{
constexpr double sampleRate = 48000.0;

double rms (const std::vector<float>& samples)
{
    double sum = 0.0;
    for (auto s : samples)
        sum += (double) s * s;
    return samples.empty() ? 0.0 : std::sqrt (sum / (double) samples.size());
}

double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

// A mono WAV file in an encoding the framework's writer does not produce:
// 32-bit integer PCM (tag 1) or 64-bit float (tag 3).
bool writeWideWav (const juce::File& file, const std::vector<float>& samples, int formatTag, int bitsPerSample)
{
    constexpr int pcmTag = 1;
    const auto bytesPerSample = bitsPerSample / 8;
    const auto dataSize = (int) samples.size() * bytesPerSample;

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (36 + dataSize);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) formatTag);
    out.writeShort (1);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) sampleRate * bytesPerSample);
    out.writeShort ((short) bytesPerSample);
    out.writeShort ((short) bitsPerSample);
    out.write ("data", 4);
    out.writeInt (dataSize);

    for (auto sample : samples)
    {
        if (formatTag == pcmTag)
            out.writeInt ((int) std::lround ((double) sample * 2147483647.0));
        else
            out.writeDouble ((double) sample);
    }

    return file.replaceWithData (out.getData(), out.getDataSize());
}

struct WideInput
{
    const char* name;
    int formatTag;
    int bitsPerSample;
    int expectedOutputBits;
    bool expectedFloat;
};

class RenderToolOutputFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        take = takes::steadyNote (57.0f, 20.0f, 1.0, sampleRate);
        ASSERT_TRUE (audiofile::write (scratch.file ("take.wav"), take.channels, sampleRate, audiofile::Kind::wav, 16));
    }

    ToolProcess::Outcome render (const juce::File& input, const juce::File& output, std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> arguments { input.getFullPathName().toStdString(), output.getFullPathName().toStdString() };
        arguments.insert (arguments.end(), extra.begin(), extra.end());
        return ToolProcess::run (arguments);
    }

    ScratchFolder scratch;
    takes::Take take;
};

// 32-bit integer input comes out as 32-bit integer (the framework's writer
// makes every 32-bit WAV float), and 64-bit float input, which the
// framework cannot read, renders as 32-bit float; both at the input's level.
TEST_F (RenderToolOutputFiles, WideWavEncodingsRender)
{
    const WideInput inputs[] = {
        { "32-bit integer", 1, 32, 32, false },
        { "64-bit float", 3, 64, 32, true },
    };

    for (const auto& c : inputs)
    {
        SCOPED_TRACE (c.name);
        const auto input = scratch.file ("wide.wav");
        const auto output = scratch.file ("wide-out.wav");
        ASSERT_TRUE (writeWideWav (input, take.channels[0], c.formatTag, c.bitsPerSample));

        const auto run = render (input, output);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto rendered = audiofile::read (output);
        EXPECT_EQ (rendered.bitsPerSample, c.expectedOutputBits);
        EXPECT_EQ (rendered.usesFloatingPointData, c.expectedFloat);
        ASSERT_EQ (rendered.length(), (int) take.channels[0].size());
        EXPECT_NEAR (decibels (rms (rendered.channels[0]) / rms (take.channels[0])), 0.0, 1.0);
    }
}

mode_t modeOf (const juce::File& file)
{
    struct stat info = {};
    ::stat (file.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 07777;
}

// Replacing an output keeps what the user set up around it: its mode, and
// a symbolic link stays a link to the file it named, which gets the render.
TEST_F (RenderToolOutputFiles, ReplacedOutputKeepsItsModeAndLinks)
{
    const auto real = scratch.file ("renders").getChildFile ("out.wav");
    ASSERT_TRUE (real.getParentDirectory().createDirectory());
    ASSERT_TRUE (real.replaceWithText ("an earlier render"));
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0640), 0);
    const auto link = scratch.file ("out.wav");
    ASSERT_TRUE (real.createSymbolicLink (link, true));

    const auto run = render (scratch.file ("take.wav"), link);
    ASSERT_EQ (run.exitCode, 0) << run.err;

    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), real);
    EXPECT_EQ (audiofile::read (real).length(), (int) take.channels[0].size());
    EXPECT_EQ (modeOf (real), (mode_t) 0640);
    EXPECT_EQ (real.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 1);

    const auto plain = scratch.file ("plain.wav");
    ASSERT_TRUE (plain.replaceWithText ("an earlier render"));
    ASSERT_EQ (::chmod (plain.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (render (scratch.file ("take.wav"), plain).exitCode, 0);
    EXPECT_EQ (modeOf (plain), (mode_t) 0600);
}

// The "Current" column of the parameter table for one parameter.
juce::String currentValueAfter (const std::string& setting, const juce::String& id)
{
    const auto run = ToolProcess::run ({ "--list-params", "--set", setting });
    juce::StringArray lines;
    lines.addLines (juce::String (run.out));

    for (const auto& line : lines)
        if (line.startsWith (id + " "))
        {
            juce::StringArray columns;
            columns.addTokens (line.replace ("  ", "\t"), "\t", "");
            columns.removeEmptyStrings();
            return columns[3].trim();
        }

    return "(" + juce::String (run.err) + ")";
}

// A signed number names a harmony interval in scale steps; only an
// unsigned number is an index into the list.
TEST (RenderToolSettings, SignedHarmonyIntervalsAreSteps)
{
    const std::pair<const char*, const char*> cases[] = {
        { "harm1Interval=+3", "+3 steps" },
        { "harm1Interval=-2", "-2 steps" },
        { "harm1Interval=+1", "+1 step" },
        { "harm1Interval=3", "-4 steps" },
        { "harm1Interval=+3 steps", "+3 steps" },
    };

    for (const auto& [setting, expected] : cases)
        EXPECT_EQ (currentValueAfter (setting, "harm1Interval"), expected) << setting;

    const auto beyond = ToolProcess::run ({ "--list-params", "--set", "harm1Interval=+9" });
    EXPECT_EQ (beyond.exitCode, 1);
    EXPECT_NE (beyond.err.find ("\"+9\" is not a value harm1Interval accepts"), std::string::npos) << beyond.err;
}
} // namespace
