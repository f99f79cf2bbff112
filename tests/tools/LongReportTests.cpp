#include "support/ScratchFolder.h"
#include "ToolProcess.h"

#include <VoiceSignal.h>
#include <render/AudioWriter.h>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

// A report of a long take: half an hour of singing in the harmony preset
// gives some 2.7 million pitch frames, which the report must draw and write
// without holding more than a bounded amount of memory.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr double takeMinutes = 30.0;
constexpr int updateInterval = 32; // samples between two correction updates
constexpr int bitsPerSample = 16;

// Stated bound on the renderer's peak resident memory for this take; it
// measures about 117 MB, of which the pitch frames take 86 MB (32 bytes
// each). Drawing every frame into the picture and building the CSV whole
// in memory took it to 987 MB.
constexpr long largestPeakMemoryKiB = 220 * 1024;

// A sanitizer's shadow memory and quarantine outweigh the renderer's own, so
// the bound is held in the ordinary builds; the sanitizer builds still check
// the long render and its report for faults.
#ifdef VOCALYNX_SANITIZED_BUILD
constexpr bool peakMemoryIsTheRenderers = false;
#else
constexpr bool peakMemoryIsTheRenderers = true;
#endif

const juce::Colour correctedCurve { 0xFFC4171D };

// Six seconds of a phrase sung with vibrato, a breath and a rest, which the
// take repeats: the pitch moves all the time, as a voice's does.
std::vector<float> phrase()
{
    const std::vector<voice::Note> notes {
        { 57.0f, 30.0f, 0.9 },
        { 60.0f, -25.0f, 0.8 },
        { 64.0f, 35.0f, 1.1 },
        { 0.0f, 0.0f, 0.4, true },
        { 62.0f, -30.0f, 0.9 },
        { 59.0f, 20.0f, 1.2 },
        { 0.0f, 0.0f, 0.7, true },
    };

    voice::Style style;
    style.sampleRate = sampleRate;
    style.vibratoHz = 5.5f;
    style.vibratoCents = 40.0f;
    style.breathLevel = 0.03f;
    return voice::render (voice::melodyTrack (notes, sampleRate), style);
}

// Writes the phrase again and again to make a take of the given length.
juce::int64 writeLongTake (const juce::File& file, double minutes)
{
    const auto samples = phrase();
    juce::WavAudioFormat wav;
    auto writer = render::createAudioWriter (wav, std::make_unique<juce::FileOutputStream> (file), sampleRate, 1, bitsPerSample, 0);

    if (writer == nullptr)
        return 0;

    const auto total = (juce::int64) (minutes * 60.0 * sampleRate);
    const float* channels[] = { samples.data() };

    for (juce::int64 written = 0; written < total;)
    {
        const auto count = (int) juce::jmin ((juce::int64) samples.size(), total - written);
        if (! writer->writeFromFloatArrays (channels, 1, count))
            return 0;
        written += count;
    }

    return total;
}

// The header and the rows: every line but the "#" summary lines at the end.
juce::int64 countLinesBeforeTheSummary (const juce::File& file)
{
    juce::FileInputStream input (file);
    std::vector<char> chunk (1 << 20);
    juce::int64 lines = 0;
    bool atLineStart = true, inSummary = false;

    for (int read; (read = input.read (chunk.data(), (int) chunk.size())) > 0;)
        for (int i = 0; i < read; ++i)
        {
            inSummary = inSummary || (atLineStart && chunk[(size_t) i] == '#');
            atLineStart = chunk[(size_t) i] == '\n';
            lines += atLineStart && ! inSummary ? 1 : 0;
        }

    return lines;
}

// A pixel of the curve: its red, give or take the edge's blending.
bool isCurveColoured (juce::Colour pixel)
{
    constexpr int tolerance = 40;
    return std::abs (pixel.getRed() - correctedCurve.getRed()) < tolerance && std::abs (pixel.getGreen() - correctedCurve.getGreen()) < tolerance
           && std::abs (pixel.getBlue() - correctedCurve.getBlue()) < tolerance;
}

// The share of the plot's pixel columns in which the corrected curve shows.
double shareOfColumnsWithTheCurve (const juce::Image& picture)
{
    constexpr int plotLeft = 64, plotRight = 24, plotTop = 56, plotBottom = 40;
    int columnsWithCurve = 0;
    const auto plotWidth = picture.getWidth() - plotLeft - plotRight;

    for (int x = plotLeft; x < plotLeft + plotWidth; ++x)
        for (int y = plotTop; y < picture.getHeight() - plotBottom; ++y)
            if (isCurveColoured (picture.getPixelAt (x, y)))
            {
                ++columnsWithCurve;
                break;
            }

    return (double) columnsWithCurve / (double) plotWidth;
}
} // namespace

TEST (ReportLongTake, HalfAnHourOfChoirStackIsReportedWithinBoundedMemory)
{
    ScratchFolder scratch;
    const auto take = scratch.file ("long.wav");
    const auto length = writeLongTake (take, takeMinutes);
    ASSERT_GT (length, 0);

    const auto run = ToolProcess::run ({ take.getFullPathName().toStdString(), scratch.path ("out.wav"), "--preset", "Choir Stack",
                                         "--report", scratch.path ("report") });
    std::printf ("peak resident memory of a %.0f-minute report: %.1f MB\n", takeMinutes, (double) run.peakMemoryKiB / 1024.0);

    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.signal, 0);
    if (peakMemoryIsTheRenderers)
    {
        EXPECT_LT (run.peakMemoryKiB, largestPeakMemoryKiB);
    }
    EXPECT_EQ (countLinesBeforeTheSummary (scratch.file ("report.csv")), 1 + length / updateInterval);

    const auto picture = juce::ImageFileFormat::loadFrom (scratch.file ("report.png"));
    ASSERT_TRUE (picture.isValid());
    EXPECT_GT (shareOfColumnsWithTheCurve (picture), 0.9);

    const auto names = scratch.names();
    EXPECT_EQ (names, juce::StringArray ({ "long.wav", "out.wav", "report.csv", "report.png" }));
}
