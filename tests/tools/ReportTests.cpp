/*
 * Checks the report that the render tool writes beside its audio: a CSV with one row per
 * correction update, closing summary lines marked with #, and a PNG picture of the pitch curves.
 * The Report fixture writes a take and runs the tool with a report prefix; the tests then parse
 * the CSV through readCsv or look for curve colours in the picture. Rows and curves are held
 * against pitches the test synthesised itself, so values and time stamps have a known truth. The
 * demo test also measures rendered audio directly, and the last test compares two ways of counting
 * the share in tune.
 */
#include "AudioFileIO.h"
#include "PitchMeter.h"
#include "support/ScratchFolder.h"
#include "TestTakes.h"
#include "ToolProcess.h"

#include <VoiceSignal.h>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <numeric>
#include <set>

namespace
{
constexpr int updateInterval = 32; // samples between two correction updates
constexpr int pictureWidth = 1200; // the documented size of the report picture
constexpr int pictureHeight = 600;
const juce::String csvHeader = "time_s,detected_hz,detected_note,corrected_note,target_note,voiced,in_tune,output_note,output_voiced";
constexpr int csvFields = 9;

// One CSV row, its members in column order because readCsv fills it by position. Notes are MIDI
// numbers with fractions, so 57.2 is A3 plus 20 cents; target is a whole note, or -1 where there
// is none, and the flags are 0 or 1.
struct Row
{
    double seconds;
    float hz, detected, corrected;
    int target;
    int voiced, inTune;
    float outputNote;
    int outputVoiced;
};

struct Csv
{
    juce::String header;
    std::vector<Row> rows;
    juce::StringArray summary; // the "#" lines after the rows
    int malformedLines = 0;
};

Csv readCsv (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();

    Csv csv;
    // A missing or empty report ends up as an empty header and no rows, since StringArray returns
    // an empty string for an index it does not have.
    csv.header = lines[0];

    for (int i = 1; i < lines.size(); ++i)
    {
        // Tested before the split, because a summary line has its own number of fields and would
        // otherwise be counted as malformed.
        if (lines[i].startsWith ("#"))
        {
            csv.summary.add (lines[i]);
            continue;
        }

        juce::StringArray fields;
        fields.addTokens (lines[i], ",", "");

        if (fields.size() != csvFields)
        {
            ++csv.malformedLines;
            continue;
        }

        csv.rows.push_back ({ fields[0].getDoubleValue(), fields[1].getFloatValue(), fields[2].getFloatValue(),
                              fields[3].getFloatValue(), fields[4].getIntValue(), fields[5].getIntValue(), fields[6].getIntValue(),
                              fields[7].getFloatValue(), fields[8].getIntValue() });
    }

    return csv;
}

// Both ends are included, and the rows are copied, so the result may outlive the Csv it came from.
// A range without rows gives an empty list, over which a checking loop would pass without testing
// anything.
std::vector<Row> rowsBetween (const Csv& csv, double from, double to)
{
    std::vector<Row> rows;
    for (const auto& row : csv.rows)
        if (row.seconds >= from && row.seconds <= to)
            rows.push_back (row);
    return rows;
}

class Report : public ::testing::Test
{
protected:
    juce::File writeTake (const takes::Take& take)
    {
        auto file = scratch.file ("take.wav");
        EXPECT_TRUE (audiofile::write (file, take.channels, take.sampleRate, audiofile::Kind::wav, 24));
        return file;
    }

    // Renders take.wav from the scratch folder, so the take has to be written first. The results
    // are found under the prefix with .csv and .png added, and a second call with the same prefix
    // replaces them.
    ToolProcess::Outcome renderWithReport (const juce::String& prefix, std::vector<std::string> more = {})
    {
        std::vector<std::string> arguments { scratch.path ("take.wav"), scratch.path ("out.wav"), "--report", scratch.path (prefix) };
        arguments.insert (arguments.end(), more.begin(), more.end());
        return ToolProcess::run (arguments);
    }

    ScratchFolder scratch;
};

TEST_F (Report, CsvHasOneRowPerCorrectionUpdateWhateverTheBlockSize)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        const char* blockSize;
    };

    // A block of 512 samples holds exactly 16 updates. Blocks of 33 drift by one sample against
    // the interval of 32, so the update moves through the block: 32 blocks make 1056 samples and
    // 33 updates, which means that one block gets two.
    const Case cases[] = {
        { "48 kHz, blocks of 512", 48000.0, "512" },
        { "48 kHz, blocks of 33", 48000.0, "33" },
        { "44.1 kHz, blocks of 1000", 44100.0, "1000" },
    };

    juce::String csvAt48k;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto take = takes::voiceSilenceVoice (c.sampleRate);
        writeTake (take);

        const auto run = renderWithReport ("report", { "--preset", "Hard Tune", "--block", c.blockSize });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto csv = readCsv (scratch.file ("report.csv"));
        EXPECT_EQ (csv.header, csvHeader);
        EXPECT_EQ (csv.malformedLines, 0);
        // Only whole intervals give a row: 100 samples would make 3 rows, with the last 4 samples
        // left over. Being fatal, the check also keeps the loop below from passing on an empty
        // list.
        ASSERT_EQ ((int) csv.rows.size(), (int) take.channels[0].size() / updateInterval);

        for (size_t i = 0; i < csv.rows.size(); ++i)
        {
            const auto& row = csv.rows[i];
            // The first row stands at one full interval, not at zero: 32 / 48000 is 0.000667 s.
            // One sample lasts about 0.00002 s at these rates, so the tolerance catches a slip of
            // a single sample.
            ASSERT_NEAR (row.seconds, (double) (i + 1) * updateInterval / c.sampleRate, 1e-6) << "row " << i;
            ASSERT_TRUE (row.voiced == 0 || row.voiced == 1) << "row " << i;
            ASSERT_TRUE (row.inTune == 0 || (row.inTune == 1 && row.voiced == 1)) << "row " << i;
        }

        if ((int) c.sampleRate == 48000)
        {
            const auto text = scratch.file ("report.csv").loadFileAsString();
            // The first 48 kHz case stores its text and the second must repeat it to the last
            // character. The 44.1 kHz case stays out, as its time stamps differ.
            if (csvAt48k.isEmpty())
                csvAt48k = text;
            else
                EXPECT_TRUE (text == csvAt48k) << "the rows changed with the block size";
        }
    }
}

TEST_F (Report, CsvRowsFollowTheVoice)
{
    // A3 + 20 cents, 1.5 s of silence, D4 - 20 cents; hard tune in A minor.
    const auto take = takes::voiceSilenceVoice (48000.0);
    writeTake (take);

    const auto run = renderWithReport ("report", { "--preset", "Hard Tune", "--set", "key=A", "--set", "scale=Minor" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto csv = readCsv (scratch.file ("report.csv"));

    struct Stretch
    {
        const char* name;
        double from, to;
        bool voiced;
        float sungNote;
        int target;
    };

    // Each stretch keeps clear of the places where voice and silence meet, since the detector may
    // still be settling there. 57.2 is A3 plus 20 cents with A3 as its target; 61.8 is D4 less 20
    // cents with D4 as its target.
    const Stretch stretches[] = {
        { "first note", 0.3, 1.3, true, 57.2f, 57 },
        { "silence", 1.8, 2.8, false, 0.0f, -1 },
        { "second note", 3.3, 4.3, true, 61.8f, 62 },
    };

    for (const auto& s : stretches)
    {
        SCOPED_TRACE (s.name);
        const auto rows = rowsBetween (csv, s.from, s.to);
        ASSERT_FALSE (rows.empty());

        for (const auto& row : rows)
        {
            ASSERT_EQ (row.voiced == 1, s.voiced) << row.seconds << " s";
            ASSERT_EQ (row.target, s.target) << row.seconds << " s";

            if (s.voiced)
            {
                ASSERT_NEAR (pitchmeter::centsBetween (row.hz, pitchmeter::hzOfNote (s.sungNote)), 0.0f, 15.0f) << row.seconds << " s";
                ASSERT_NEAR (row.detected, s.sungNote, 0.15f) << row.seconds << " s";
                ASSERT_NEAR (row.corrected, (float) s.target, 0.1f) << row.seconds << " s";
            }
            else
            {
                ASSERT_EQ (row.hz, 0.0f) << row.seconds << " s";
                ASSERT_EQ (row.inTune, 0) << row.seconds << " s";
            }
        }
    }
}

TEST_F (Report, SummaryGivesTheKeyAndTheShareInTuneThatTheRowsShow)
{
    // A melody sung off its notes with correction at half strength, so that
    // some of the voiced time is in tune and some is not.
    writeTake (takes::detunedMelody (48000.0, 1));
    const auto run = renderWithReport ("report", { "--set", "key=A", "--set", "scale=Minor", "--set", "correction=50" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto csv = readCsv (scratch.file ("report.csv"));
    int voiced = 0, inTune = 0;
    for (const auto& row : csv.rows)
    {
        voiced += row.voiced;
        inTune += row.inTune;
    }
    ASSERT_GT (voiced, 0);

    // Works out the share from the rows alone: 850 rows in tune out of 1200 voiced would be 70.83,
    // expected in the text as 71%. The 100.0 makes this a floating-point division, and the check
    // above rules out dividing by zero.
    const auto percent = juce::roundToInt (100.0 * inTune / voiced);
    const auto expected = "A Minor, " + juce::String (percent) + "% of voiced time in tune";
    EXPECT_NE (run.out.find (expected.toStdString()), std::string::npos) << "expected \"" << expected << "\" in " << run.out;
    EXPECT_NE (run.out.find (scratch.path ("report.png")), std::string::npos) << run.out;
}

//==============================================================================
bool isCurveRed (juce::Colour c)
{
    // Hue runs round a circle from 0 to 1 with red at the seam, so both ends are accepted. The
    // saturation limit drops greys and pale tints, the brightness limit near-black.
    return c.getSaturation() > 0.6f && c.getBrightness() > 0.4f && (c.getHue() < 0.05f || c.getHue() > 0.95f);
}

bool isCurveBlue (juce::Colour c)
{
    return c.getSaturation() > 0.5f && c.getHue() > 0.55f && c.getHue() < 0.7f;
}

// Counts the pixels of a colour in the columns between two fractions of the
// width, leaving out the title band at the top and the time labels below.
int countPixels (const juce::Image& image, double fromFraction, double toFraction, bool (*matches) (juce::Colour))
{
    // In a 1200 by 600 picture the fractions 0.1 and 0.3 give columns 120 to 359, and the band is
    // rows 90 to 539. The right edge is left out, so ranges that touch never count a column twice.
    int count = 0;

    for (int x = (int) (fromFraction * image.getWidth()); x < (int) (toFraction * image.getWidth()); ++x)
        for (int y = (int) (0.15 * image.getHeight()); y < (int) (0.9 * image.getHeight()); ++y)
            count += matches (image.getPixelAt (x, y)) ? 1 : 0;

    return count;
}

int distinctColours (const juce::Image& image)
{
    // Looks at every third pixel in both directions, 80000 of the 720000 in a full-size picture,
    // so the result is a lower bound on the number of colours.
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

TEST_F (Report, PictureHasItsSizeBothCurvesAndBlankSilence)
{
    // Voice over the first and last thirds of the take, silence between.
    writeTake (takes::voiceSilenceVoice (48000.0));
    // Correction at 60 % leaves 8 cents of a 20-cent error, so the detected and corrected curves
    // do not coincide and both colours can be counted.
    const auto run = renderWithReport ("report", { "--set", "key=A", "--set", "scale=Minor", "--set", "correction=60" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto image = juce::ImageFileFormat::loadFrom (scratch.file ("report.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), pictureWidth);
    EXPECT_EQ (image.getHeight(), pictureHeight);
    EXPECT_GT (distinctColours (image), 20) << "a blank or single-colour picture";

    EXPECT_GT (countPixels (image, 0.1, 0.3, isCurveBlue), 100) << "detected curve over the first note";
    EXPECT_GT (countPixels (image, 0.1, 0.3, isCurveRed), 100) << "corrected curve over the first note";
    EXPECT_GT (countPixels (image, 0.75, 0.95, isCurveRed), 100) << "corrected curve over the second note";
    EXPECT_EQ (countPixels (image, 0.42, 0.58, isCurveBlue) + countPixels (image, 0.42, 0.58, isCurveRed), 0)
        << "the silence in the middle is left blank";
}

//==============================================================================
// The report dates each row at the input instant its analysis describes, not
// at the moment the analysis was made: a change in the sung pitch shows where
// it happened in the take.
constexpr double timingTolerance = 0.005;
constexpr double timingRate = 48000.0;

struct TimedTake
{
    audiofile::Channels channels;
    double changeSeconds; // where the pitch steps or the glide starts
    double endSeconds;    // where it ends
};

// Silence, G3 held, then a legato step to D4 through an 80 ms glide centred
// on changeSeconds, both sung 30 cents sharp so that the corrected curve lies
// apart from the detected one.
constexpr float stepLowNote = 55.3f, stepHighNote = 62.3f;
constexpr double stepGlideSeconds = 0.08;

TimedTake pitchStep()
{
    // Silence up to 0.3 s, G3 plus 30 cents up to 1.1 s, D4 plus 30 cents up to 1.9 s, then 0.2 s
    // of silence. The notes must agree with stepLowNote and stepHighNote, from which the test
    // takes the pitch halfway.
    const std::vector<voice::Note> notes { { 0, 0, 0.3, true }, { 55, 30, 0.8 }, { 62, 30, 0.8 }, { 0, 0, 0.2, true } };
    voice::Style style;
    style.breathLevel = 0.01f;
    // The glide starts with the second note at 1.1 s and lasts 0.08 s, so its middle, the instant
    // the tests look for, is at 1.14 s.
    return { { voice::render (voice::melodyTrack (notes, timingRate, stepGlideSeconds), style) }, 1.1 + 0.5 * stepGlideSeconds, 1.9 };
}

float noteOf (double hz)
{
    // Fractional MIDI note with 440 Hz as 69: 196 Hz gives about 55 and 392 Hz about 67. The
    // frequency must be above zero for the logarithm to be finite.
    return 69.0f + 12.0f * (float) std::log2 (hz / 440.0);
}

// An octave glide up at 1200 cents per second between two held notes.
constexpr float glideFromHz = 196.0f, glideToHz = 392.0f;
constexpr double glideStart = 0.6, glideEnd = 1.6;

float glideNoteAt (double seconds)
{
    // Outside the glide the position is clamped, so the note holds at about 55 before 0.6 s and
    // about 67 after 1.6 s; halfway, at 1.1 s, it is 61. octaveGlide synthesises from this
    // function and the test compares against it, so the two cannot drift apart.
    const double position = std::clamp ((seconds - glideStart) / (glideEnd - glideStart), 0.0, 1.0);
    return noteOf (glideFromHz) + (float) position * (noteOf (glideToHz) - noteOf (glideFromHz));
}

TimedTake octaveGlide()
{
    voice::Track track ((size_t) (2.0 * timingRate));
    for (size_t n = 0; n < track.size(); ++n)
        track[n] = voice::midiToHz (glideNoteAt ((double) n / timingRate));

    voice::Style style;
    style.breathLevel = 0.01f;
    return { { voice::render (track, style) }, glideStart, glideEnd };
}

TEST_F (Report, RowsAreDatedAtTheInputInstantTheyDescribe)
{
    {
        SCOPED_TRACE ("pitch step");
        const auto take = pitchStep();
        ASSERT_TRUE (audiofile::write (scratch.file ("take.wav"), take.channels, timingRate, audiofile::Kind::wav, 24));
        const auto run = renderWithReport ("report");
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto csv = readCsv (scratch.file ("report.csv"));
        const float midway = 0.5f * (stepLowNote + stepHighNote);
        double crossing = -1.0;
        for (size_t i = 1; i < csv.rows.size(); ++i)
        {
            const auto &before = csv.rows[i - 1], &after = csv.rows[i];
            // Both rows must be voiced, or the jump from an unvoiced row to a high note could look
            // like the step. If nothing crosses, -1 stays and the check below fails; if the pitch
            // crosses more than once, the last crossing counts.
            if (before.voiced == 1 && after.voiced == 1 && before.detected < midway && after.detected >= midway)
                crossing = after.seconds;
        }

        std::cout << "[ figure   ] report: the pitch step at " << take.changeSeconds << " s shows at " << crossing << " s" << std::endl;
        EXPECT_NEAR (crossing, take.changeSeconds, timingTolerance);
    }

    {
        SCOPED_TRACE ("octave glide");
        const auto take = octaveGlide();
        ASSERT_TRUE (audiofile::write (scratch.file ("take.wav"), take.channels, timingRate, audiofile::Kind::wav, 24));
        const auto run = renderWithReport ("report");
        ASSERT_EQ (run.exitCode, 0) << run.err;

        // A row dated late shows the pitch of an earlier instant: on a rising
        // glide it lies below the truth by the glide's slope times the delay.
        constexpr double margin = 0.1;
        // This comes to 12 semitones per second. A row 0.06 of a semitone below the truth is thus
        // 5 ms late, just at the limit.
        const double slope = (noteOf (glideToHz) - noteOf (glideFromHz)) / (glideEnd - glideStart);
        std::vector<double> delays;
        // The margin keeps away from the bends at both ends, where held and gliding pitch meet and
        // a pitch error no longer converts into a delay. From 0.7 s to 1.5 s there are about 1200
        // rows, which fits the demand for more than 1000.
        for (const auto& row : rowsBetween (readCsv (scratch.file ("report.csv")), glideStart + margin, glideEnd - margin))
        {
            ASSERT_EQ (row.voiced, 1) << row.seconds << " s";
            delays.push_back ((glideNoteAt (row.seconds) - row.detected) / slope);
        }

        ASSERT_GT (delays.size(), 1000u);
        // The mean is signed, so scatter round the truth cancels and a steady offset remains:
        // positive when rows are dated late, negative when early.
        const double meanDelay = std::accumulate (delays.begin(), delays.end(), 0.0) / (double) delays.size();
        std::cout << "[ figure   ] report: rows on an octave glide trail the truth by " << 1000.0 * meanDelay << " ms" << std::endl;
        EXPECT_NEAR (meanDelay, 0.0, timingTolerance);
    }
}

TEST_F (Report, PictureDrawsThePitchStepWhereItWasSung)
{
    const auto take = pitchStep();
    ASSERT_TRUE (audiofile::write (scratch.file ("take.wav"), take.channels, timingRate, audiofile::Kind::wav, 24));
    const auto run = renderWithReport ("report", { "--preset", "Hard Tune" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto image = juce::ImageFileFormat::loadFrom (scratch.file ("report.png"));
    ASSERT_TRUE (image.isValid());

    // The plot spans the take from its left to its right margin (64 and 24
    // pixels); the detected curve sits on one row per held note and crosses
    // the middle between them in the middle of the glide.
    constexpr float plotLeft = 64.0f, plotRight = (float) pictureWidth - 24.0f;
    const double seconds = (double) take.channels[0].size() / timingRate;
    // With 1112 pixels for 2.1 s a second is about 530 pixels wide, and the step at 1.14 s belongs
    // in column 668.
    auto columnAt = [&] (double t) { return (int) std::lround (plotLeft + t / seconds * (plotRight - plotLeft)); };

    auto blueRow = [&] (int x) {
        std::vector<int> rows;
        for (int y = (int) (0.1 * pictureHeight); y < (int) (0.93 * pictureHeight); ++y)
            if (isCurveBlue (image.getPixelAt (x, y)))
                rows.push_back (y);
        // The middle one of the blue pixels stands for the curve whatever its thickness. -1 marks
        // a column without blue, which the search below skips.
        return rows.empty() ? -1 : rows[rows.size() / 2];
    };

    const int lowRow = blueRow (columnAt (0.7));
    const int highRow = blueRow (columnAt (1.5));
    ASSERT_GT (lowRow, highRow) << "the higher note is drawn higher";

    int firstHighColumn = -1;
    // Finds the first column whose curve has come at least halfway up, with rows counted downward.
    // Doubling the row instead of halving the sum avoids rounding: between rows 400 and 201, row
    // 300 passes and 301 does not.
    for (int x = columnAt (0.7); x < columnAt (1.5) && firstHighColumn < 0; ++x)
        if (const int row = blueRow (x); row >= 0 && 2 * row <= lowRow + highRow)
            firstHighColumn = x;

    const double pixelsPerSecond = (plotRight - plotLeft) / seconds;
    std::cout << "[ figure   ] report picture: the pitch step drawn " << 1000.0 * (firstHighColumn - columnAt (take.changeSeconds)) / pixelsPerSecond
              << " ms from where it was sung" << std::endl;
    constexpr double roundingPixels = 1.0;
    // 5 ms is about 2.6 pixels, and one more allows for rounding to whole columns. If no column
    // was found, -1 lies far outside the limit.
    EXPECT_NEAR (firstHighColumn, columnAt (take.changeSeconds), timingTolerance * pixelsPerSecond + roundingPixels);
}

//==============================================================================
// Share of the voiced windows of a signal whose pitch lies within the given
// cents of a note of A minor.
double shareNearAMinorNotes (const audiofile::Contents& file, float withinCents)
{
    static const int aMinorPitchClasses[] = { 9, 11, 0, 2, 4, 5, 7 };
    int voiced = 0, near = 0;

    // Windows start every 20 ms and need more than a tenth of a second left in the file: at 48 kHz
    // a step of 960 samples with 4800 in reserve. The cast binds before the division, so both are
    // whole samples.
    for (int start = 0; start + (int) file.sampleRate / 10 < file.length(); start += (int) file.sampleRate / 50)
    {
        const auto hz = pitchmeter::windowHz (file.channels[0], start, file.sampleRate);
        if (hz <= 0.0f)
            continue;

        ++voiced;
        const auto note = 69.0f + 12.0f * std::log2 (hz / 440.0f);
        auto nearestCents = 1200.0f;

        // Octave 4 and pitch class 9 give 12 * 5 + 9 = 69, which is A4. Octaves 2 to 6 span the
        // notes 36 to 95, and the smallest distance over all of them is kept.
        for (int octave = 2; octave <= 6; ++octave)
            for (auto pitchClass : aMinorPitchClasses)
                nearestCents = std::min (nearestCents, std::abs (100.0f * (note - (float) (12 * (octave + 1) + pitchClass))));

        near += nearestCents <= withinCents ? 1 : 0;
    }

    return voiced > 0 ? (double) near / voiced : 0.0;
}

TEST_F (Report, TheQuickStartDemoLeavesItsFilesAndCorrectsTheTake)
{
    const std::vector<std::string> quickStart { "--demo", scratch.path ("demo-output.wav"), "--preset", "Hard Tune",
                                                "--report", scratch.path ("demo-report") };
    const auto run = ToolProcess::run (quickStart);
    ASSERT_EQ (run.exitCode, 0) << run.err;

    for (const auto* name : { "demo-input.wav", "demo-output.wav", "demo-report.png" })
    {
        EXPECT_TRUE (scratch.file (name).existsAsFile()) << name;
        EXPECT_NE (run.out.find (scratch.path (name)), std::string::npos) << name << " is not named in: " << run.out;
    }
    EXPECT_TRUE (scratch.file ("demo-report.csv").existsAsFile());

    const auto input = audiofile::read (scratch.file ("demo-input.wav"));
    const auto output = audiofile::read (scratch.file ("demo-output.wav"));
    EXPECT_EQ (input.sampleRate, 48000.0);
    EXPECT_EQ (input.numChannels(), 1);
    EXPECT_EQ (input.bitsPerSample, 24);
    EXPECT_GT (input.length(), 3 * 48000);
    EXPECT_LT (input.length(), 15 * 48000);
    ASSERT_EQ (output.length(), input.length());

    // Ten cents either side of seven notes cover 140 of the 1200 cents in an octave, so pitches
    // spread evenly would already reach about 12 %. The limits of 0.3 and 0.8 leave a wide gap
    // between the take before and after correction.
    EXPECT_LT (shareNearAMinorNotes (input, 10.0f), 0.3) << "the demo take is sung off its notes";
    EXPECT_GT (shareNearAMinorNotes (output, 10.0f), 0.8) << "the render puts it on the notes of A minor";

    const auto again = ToolProcess::run (quickStart);
    EXPECT_EQ (again.exitCode, 0) << "running the demo again replaces its files: " << again.err;
}
} // namespace

//==============================================================================
double summaryFigure (const Csv& csv, const juce::String& name)
{
    // The comma belongs to the match, so a name that merely begins another name cannot pick the
    // wrong line. The value is the last field.
    for (const auto& line : csv.summary)
        if (line.startsWith ("# " + name + ","))
            return line.fromLastOccurrenceOf (",", false, false).getDoubleValue();

    ADD_FAILURE() << "no summary line " << name;
    return -1.0;
}

// A slow retune leaves the start of every note where it was sung: the
// figure measured on the output must show that, and agree with the
// instant retune that sits on the notes.
TEST_F (Report, TheMeasuredFigureShowsWhereTheOutputMissesTheNote)
{
    const auto take = takes::detunedMelody (48000.0, 1);
    writeTake (take);

    struct Case
    {
        const char* name;
        const char* speed;
        bool slow;
    };

    const Case cases[] = { { "instant retune", "0", false }, { "slow retune", "400", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = renderWithReport ("report", { "--set", "key=A", "--set", "scale=Minor", "--set",
                                                       "speed=" + std::string (c.speed) });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto csv = readCsv (scratch.file ("report.csv"));
        const auto byTarget = summaryFigure (csv, "share_in_tune_by_target");
        const auto measured = summaryFigure (csv, "share_within_10_cents_measured_on_output");
        std::cout << "[ figure   ] " << c.name << ": in tune by target " << byTarget << ", measured on the output " << measured << "\n";

        // The CSV holds a share from 0 to 1 and the printed text a whole percentage: 0.874 has to
        // appear as 87 %, with a space before the sign that the line about the key does not have.
        const auto percent = juce::String (juce::roundToInt (100.0 * measured));
        EXPECT_NE (run.out.find ((percent + " % of voiced time within 10 cents of the note, measured on the output").toStdString()),
                   std::string::npos)
            << run.out;

        if (c.slow)
        {
            EXPECT_LT (measured, 0.5);
            EXPECT_LT (measured, byTarget + 0.1);

            // The longest miss starts where a note does, off on the side it was sung.
            const auto worst = csv.summary.indexOf (csv.summary.joinIntoString ("\n").fromFirstOccurrenceOf ("# worst_stretch,", true, false).upToFirstOccurrenceOf ("\n", false, false));
            // The line before cuts the worst_stretch line out of the joined summary and looks up
            // its index, which is -1 if there is no such line. In the split below, field 1 is the
            // start in seconds and field 3 the error in cents.
            ASSERT_GE (worst, 0) << csv.summary.joinIntoString ("\n");
            juce::StringArray fields;
            fields.addTokens (csv.summary[worst], ",", "");
            const auto start = fields[1].getDoubleValue();
            const auto cents = fields[3].getFloatValue();
            const auto note = std::find_if (take.notes.begin(), take.notes.end(),
                                            [start] (const takes::SungNote& n) { return std::abs (n.startSeconds - start) < 0.05; });
            ASSERT_NE (note, take.notes.end()) << "the worst stretch starts at " << start << " s";
            // The product is positive only if both errors have the same sign: sung 30 and measured
            // 25 pass, 30 and -25 do not, and a zero fails too.
            EXPECT_GT (cents * note->centsOff, 0.0f) << cents << " cents";
        }
        else
        {
            EXPECT_GT (measured, 0.8);
            // An instant retune should sound where it aims, so the share by target and the share
            // measured on the output have to lie close together.
            EXPECT_NEAR (measured, byTarget, 0.15);
        }
    }
}
