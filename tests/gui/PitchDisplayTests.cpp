/*
 * Checks the pitch screen both through its getters (texts, smoothed cents, clicks, repaints) and
 * through pixels of its rendered views. Samples go in through pushSamples and wait there;
 * setAnalysis then takes a snapshot, advances the model by one tick and repaints. The view
 * pictures run enough ticks for the model to settle, then use cellPixel to turn a grid cell into a
 * pixel and, for see-through colours, screenAt to supply the background. A change to the screen's
 * layout or backdrop must be mirrored in those two helpers, or several pictures fail at once.
 */
#include "GuiTestSupport.h"
#include <VoiceSignal.h>

#include <gui/Palette.h>
#include <gui/PitchDisplay.h>

#include <cmath>

using guitest::mouseEvent;
using guitest::pixelNear;
using vocalynx::DisplayModel;
using vocalynx::DisplaySnapshot;
using vocalynx::PitchDisplay;
namespace Palette = vocalynx::Palette;

namespace
{
constexpr int displayWidth = 952;
constexpr int displayHeight = 190;
// One tick carries 16 ms of audio at the 48000 Hz that the feeder sets.
constexpr int samplesPerTick = 768;
constexpr uint16_t cMajor = 0x0AB5;
// Given as UTF-8 explicitly, because juce::String reads a plain char literal as ASCII.
const juce::String cent { juce::CharPointer_UTF8 ("\xc2\xa2") };

// A target of -1 means that there is no target note. The scale mask keeps its default, so tests
// that need a scale set it on the result.
DisplaySnapshot snapshotOf (float detected, float corrected, float target, float hz, bool voiced = true, bool inTune = false)
{
    DisplaySnapshot s;
    s.detectedNote = detected;
    s.correctedNote = corrected;
    s.targetNote = target;
    s.detectedHz = hz;
    s.voiced = voiced;
    s.inTune = inTune;
    return s;
}

// Feeds the display as the editor's refresh does: rate, samples, analysis.
struct Feeder
{
    // Keeps a reference, so the display must outlive the feeder. The take is two seconds long and
    // is replayed from the start when the ticks outrun it.
    explicit Feeder (PitchDisplay& d, float hz = 440.0f, float rms = 0.1f) : display (d)
    {
        voice::Style style;
        style.rms = rms;
        take = voice::steadyVoice (hz, 2.0, style);
    }

    void tick (const DisplaySnapshot& s)
    {
        display.setSampleRate (48000.0);
        // The remainder stays below the take's size minus one block, so a full block can be read
        // from any start. This needs a take longer than 768 samples.
        const auto start = (size_t) (position % (take.size() - samplesPerTick));
        display.pushSamples (take.data() + start, samplesPerTick);
        position += samplesPerTick;
        // Comes last because this call makes the tick, which should see the samples just pushed.
        display.setAnalysis (s);
    }

    void ticks (const DisplaySnapshot& s, int count)
    {
        for (int i = 0; i < count; ++i)
            tick (s);
    }

    PitchDisplay& display;
    std::vector<float> take;
    size_t position = 0;
};

// The colour of the screen behind everything at pixel row y, right of the
// left fade: its vertical gradient under the top gloss.
juce::Colour screenAt (int y, int height = displayHeight)
{
    // The screen is inset by 3 pixels on each side, and the gloss fades from 0.06 at its top to
    // nothing at half its height. For y = 60 the centre is 60.5: the gradient stands at 57.5 / 184
    // = 0.3125 and the gloss at 0.06 * (1 - 57.5 / 92) = 0.0225.
    const auto ih = (float) height - 6.0f;
    const auto centre = (float) y + 0.5f;
    const auto base = guitest::mix (juce::Colour (0xFF140A0B), Palette::displayBlack, (centre - 3.0f) / ih);
    const auto gloss = 0.06f * juce::jmax (0.0f, 1.0f - (centre - 3.0f) / (0.5f * ih));
    return guitest::over (base, Palette::white.withAlpha (gloss));
}

// A pixel inside grid cell (column, row) that no scan line touches and that
// lies off the meter's line.
juce::Point<int> cellPixel (const PitchDisplay& display, int column, int row)
{
    const auto grid = PitchDisplay::gridGeometry (display.gridArea());
    const auto left = grid.x0 + (float) column * grid.pitch;
    // Rows count upward from the bottom while y grows downward, so the last row gets the grid's
    // top.
    const auto top = grid.top + (float) (grid.rows - 1 - row) * grid.pitch;
    const auto meterRow = (int) display.meterGeometry().centreY;

    // Accepts only pixel rows that lie wholly inside the cell, leaving out the last pixel of the
    // pitch, which separates it from the cell below.
    for (auto y = (int) std::ceil (top); (float) y + 1.0f <= top + grid.pitch - 1.0f; ++y)
    {
        auto scanned = false;
        // Scan lines are one pixel tall and repeat every 3 pixels from the grid's top. With a top
        // of 17.90625 the first line touches rows 17 and 18 and the next one rows 20 and 21, so
        // row 19 is the first clean one.
        for (auto line = grid.top; line < grid.top + (float) grid.rows * grid.pitch; line += 3.0f)
            scanned = scanned || (line < (float) y + 1.0f && line + 1.0f > (float) y);

        if (! scanned && y != meterRow)
            return { (int) std::ceil (left) + 1, y };
    }

    // The failure does not stop the test; the caller goes on with pixel (0, 0), so a colour
    // mismatch reported right after this one is only its consequence.
    ADD_FAILURE() << "no clean pixel in cell " << column << ", " << row;
    return {};
}

// The centre of the widest run of opaque white pixels on the row between x0 and x1.
float whiteRunCentre (const juce::Image& image, int y, int x0, int x1)
{
    int bestStart = -1, bestLength = 0, start = -1;

    for (int x = x0; x <= x1; ++x)
    {
        // The loop runs one step past the range, where this is false without reading the pixel, so
        // that a run reaching the right end is closed and measured too.
        const auto white = x < x1 && image.getPixelAt (x, y) == Palette::white;

        if (white && start < 0)
            start = x;

        if (! white && start >= 0)
        {
            // Only a longer run replaces the best one, so the leftmost of equal runs wins.
            if (x - start > bestLength)
            {
                bestLength = x - start;
                bestStart = start;
            }

            start = -1;
        }
    }

    // Half the length is added to the left edge: a run over pixels 10 to 13 gives 12.0. Without
    // any white pixel the result is -1, which lies off every meter position.
    return bestLength > 0 ? (float) bestStart + 0.5f * (float) bestLength : -1.0f;
}
} // namespace

// Pins the state before any snapshot. The cents read "+0" here, while a voiced note exactly on its
// target reads "0" without a sign.
TEST (PitchDisplay, StartsWithAnEmptyReadout)
{
    PitchDisplay display;
    EXPECT_EQ (display.getNoteText(), "-");
    EXPECT_TRUE (display.getOctaveText().isEmpty());
    EXPECT_EQ (display.getCentsText(), "+0 " + cent);
    EXPECT_EQ (display.getHzText(), "0.0 Hz");
    EXPECT_FLOAT_EQ (display.getSmoothedCents(), 0.0f);
    EXPECT_TRUE (display.isPixelView());
    EXPECT_FALSE (display.isOpaque());
    EXPECT_EQ (display.getModel().viewMode, DisplayModel::trailView);
    EXPECT_FLOAT_EQ (display.getSnapshot().targetNote, -1.0f);
    EXPECT_EQ (display.getSnapshot().scaleMask, 0x0FFF);
}

// The note name comes from the target or, without one, from the corrected pitch rounded to the
// nearest note; the cents are the distance of the detected pitch from that note. Example:
// corrected 59.6 rounds to 60, which is C4, and detected 59.52 is 48 cents below. The octave is
// the note divided by 12, less one, so 0 gives -1 and 127 gives 9. A target of 69.7 is named A4,
// yet its cents are taken from 69.7 itself and read 0.
TEST (PitchDisplay, ReadoutTextsForVoicedSnapshots)
{
    struct Case
    {
        const char* name;
        DisplaySnapshot snapshot;
        const char* note;
        const char* octave;
        const char* cents; // before the cent sign
        const char* hz;
    };

    const Case cases[] = {
        { "sharp of the target A4", snapshotOf (69.12f, 69.05f, 69.0f, 443.1f), "A", "4", "+12", "443.1 Hz" },
        { "no target: nearest note of the corrected pitch", snapshotOf (59.52f, 59.6f, -1.0f, 258.5f), "C", "4", "-48", "258.5 Hz" },
        { "in tune", snapshotOf (61.0f, 61.0f, 61.0f, 277.18f), "C#", "4", "0", "277.2 Hz" },
        { "flat of an octave C", snapshotOf (71.93f, 71.95f, 72.0f, 521.0f), "C", "5", "-7", "521.0 Hz" },
        { "one decimal of a whole frequency", snapshotOf (57.0f, 57.0f, 57.0f, 220.0f), "A", "3", "0", "220.0 Hz" },
        { "far off the target", snapshotOf (62.3f, 60.4f, 60.0f, 293.0f), "C", "4", "+230", "293.0 Hz" },
        { "half a cent rounds away from zero", snapshotOf (69.125f, 69.0f, 69.0f, 443.2f), "A", "4", "+13", "443.2 Hz" },
        { "negative half cent too", snapshotOf (68.875f, 69.0f, 69.0f, 436.8f), "A", "4", "-13", "436.8 Hz" },
        { "corrected half way rounds up", snapshotOf (47.5f, 47.5f, -1.0f, 120.0f), "C", "3", "-50", "120.0 Hz" },
        { "fractional target is truncated", snapshotOf (69.7f, 69.7f, 69.7f, 458.0f), "A", "4", "0", "458.0 Hz" },
        { "lowest note", snapshotOf (0.0f, 0.0f, 0.0f, 8.2f), "C", "-1", "0", "8.2 Hz" },
        { "B below it", snapshotOf (11.0f, 11.0f, 11.0f, 15.4f), "B", "-1", "0", "15.4 Hz" },
        { "highest note", snapshotOf (127.0f, 127.0f, 127.0f, 12543.9f), "G", "9", "0", "12543.9 Hz" },
    };

    for (const auto& c : cases)
    {
        PitchDisplay display;
        display.setAnalysis (c.snapshot);

        EXPECT_EQ (display.getNoteText(), c.note) << c.name;
        EXPECT_EQ (display.getOctaveText(), c.octave) << c.name;
        EXPECT_EQ (display.getCentsText(), juce::String (c.cents) + " " + cent) << c.name;
        EXPECT_EQ (display.getHzText(), c.hz) << c.name;
    }
}

// A pause must not wipe the last reading or show the numbers of an unvoiced snapshot, here 40 and
// 0 Hz. Only the smoothed cents move, shrinking to 0.85 of their value on each tick: 4.2 becomes
// 3.57.
TEST (PitchDisplay, UnvoicedSnapshotsKeepTheTextsAndDecayTheCents)
{
    PitchDisplay display;
    display.setAnalysis (snapshotOf (69.12f, 69.05f, 69.0f, 443.1f));
    EXPECT_NEAR (display.getSmoothedCents(), 4.2f, 1.0e-4f);

    display.setAnalysis (snapshotOf (40.0f, 40.0f, 40.0f, 0.0f, false));
    EXPECT_NEAR (display.getSmoothedCents(), 3.57f, 1.0e-4f);
    EXPECT_EQ (display.getNoteText(), "A");
    EXPECT_EQ (display.getOctaveText(), "4");
    EXPECT_EQ (display.getCentsText(), "+12 " + cent);
    EXPECT_EQ (display.getHzText(), "443.1 Hz");

    // Sixty more ticks leave 3.57 * 0.85^60, about 0.0002, so the value approaches zero without
    // being cut to it.
    for (int i = 0; i < 60; ++i)
        display.setAnalysis (snapshotOf (40.0f, 40.0f, 40.0f, 0.0f, false));

    EXPECT_LT (display.getSmoothedCents(), 0.001f);
    EXPECT_GT (display.getSmoothedCents(), 0.0f);
}

// Each voiced tick covers 35 % of the distance to the deviation, which is first limited to 50
// cents either way. For 12 cents the first tick gives 4.2 and the second 4.2 + 0.35 * 7.8 = 6.93.
// After 40 ticks the remaining share, 0.65^40, is far below the tolerance.
TEST (PitchDisplay, SmoothedCentsMoveTowardTheLimitedDeviation)
{
    struct Case
    {
        const char* name;
        float detected, target;
        int ticks;
        float expected;
    };

    const Case cases[] = {
        { "one tick 35 % of the way", 69.12f, 69.0f, 1, 4.2f },
        { "two ticks", 69.12f, 69.0f, 2, 6.93f },
        { "settled", 69.2f, 69.0f, 40, 20.0f },
        { "flat settles negative", 68.7f, 69.0f, 40, -30.0f },
        { "230 cents stops at the limit", 62.3f, 60.0f, 40, 50.0f },
        { "far flat stops at the other end", 56.0f, 60.0f, 40, -50.0f },
    };

    for (const auto& c : cases)
    {
        PitchDisplay display;
        for (int i = 0; i < c.ticks; ++i)
            display.setAnalysis (snapshotOf (c.detected, c.target, c.target, 300.0f));

        EXPECT_NEAR (display.getSmoothedCents(), c.expected, 1.0e-3f) << c.name;
    }
}

// The half span of the meter stands for 50 cents, so 25 cents sharp puts the needle half way to
// the right end. Larger deviations must leave it at the end instead of carrying it off the meter.
TEST (PitchDisplay, NeedleStopsAtTheEndsOfTheMeter)
{
    struct Case
    {
        const char* name;
        float detected, target;
        float share; // of the meter's half span, from its centre
    };

    const Case cases[] = {
        { "on target", 69.0f, 69.0f, 0.0f },
        { "25 cents sharp", 69.25f, 69.0f, 0.5f },
        { "50 cents flat", 68.5f, 69.0f, -1.0f },
        { "230 cents sharp", 62.3f, 60.0f, 1.0f },
        { "400 cents flat", 56.0f, 60.0f, -1.0f },
    };

    for (const auto& c : cases)
    {
        PitchDisplay display;
        display.setBounds (0, 0, displayWidth, displayHeight);
        // Switches the pixel grid off, so that its cells cannot add white runs to the row that is
        // searched for the needle.
        display.mouseDown (mouseEvent (display, display.chipBounds().getCentre()));
        ASSERT_FALSE (display.isPixelView());

        for (int i = 0; i < 40; ++i)
            display.setAnalysis (snapshotOf (c.detected, c.target, c.target, 300.0f));

        const auto image = guitest::render (display);
        const auto meter = display.meterGeometry();
        // Searches 8 pixels above the meter's line. The extra 20 pixels on both sides keep the
        // needle whole when it stands at an end; a clipped run would shift the measured centre.
        const auto puck = whiteRunCentre (image, (int) meter.centreY - 8, (int) (meter.centreX - meter.span) - 20,
                                          (int) (meter.centreX + meter.span) + 20);

        EXPECT_NEAR (puck, meter.centreX + c.share * meter.span, 1.0f) << c.name;
    }
}

// The steps share one display and build on each other, so their order matters. The view survives
// switching the grid off and on, and clicks elsewhere change it only while the grid is on.
TEST (PitchDisplay, ClicksSwitchTheGridAndCycleTheViews)
{
    struct Step
    {
        const char* name;
        juce::Point<float> where;
        bool pixelView;
        int viewMode;
    };

    const juce::Point<float> chip { displayWidth - 50.0f, displayHeight - 15.0f };
    const juce::Point<float> elsewhere { 400.0f, 60.0f };
    const juce::Point<float> beside { displayWidth - 75.0f, displayHeight - 15.0f }; // one pixel left of the chip

    const Step steps[] = {
        { "click on the screen", elsewhere, true, 1 },
        { "again", elsewhere, true, 2 },
        { "back to the trail", elsewhere, true, 0 },
        { "next to the chip", beside, true, 1 },
        { "chip switches the grid off", chip, false, 1 },
        { "with the grid off nothing changes", elsewhere, false, 1 },
        { "chip switches it on again", chip, true, 1 },
        { "and the views cycle on", elsewhere, true, 2 },
    };

    PitchDisplay display;
    display.setBounds (0, 0, displayWidth, displayHeight);
    display.setVisible (true);
    auto& repaints = guitest::RepaintCounter::installOn (display);
    int expectedRepaints = 0;

    for (const auto& step : steps)
    {
        display.mouseDown (mouseEvent (display, step.where));
        EXPECT_EQ (display.isPixelView(), step.pixelView) << step.name;
        EXPECT_EQ (display.getModel().viewMode, step.viewMode) << step.name;
        // Each click repaints exactly once, including the one that changes nothing because the
        // grid is off.
        EXPECT_EQ (repaints.wholeRepaints, ++expectedRepaints) << step.name;
    }
}

// Samples may arrive in many small blocks, so pushing them only fills the model; the repaint is
// left to the analysis.
TEST (PitchDisplay, RepaintsOnceForEachAnalysisOnly)
{
    PitchDisplay display;
    display.setBounds (0, 0, displayWidth, displayHeight);
    display.setVisible (true);
    auto& repaints = guitest::RepaintCounter::installOn (display);

    const std::vector<float> samples (512, 0.25f);
    display.setSampleRate (44100.0);
    display.pushSamples (samples.data(), (int) samples.size());
    EXPECT_EQ (repaints.wholeRepaints, 0);
    EXPECT_DOUBLE_EQ (display.getModel().sampleRate, 44100.0);
    EXPECT_EQ (display.getModel().writeIndex, 512);

    // Voiced and unvoiced snapshots count alike, for repaints and for ticks.
    display.setAnalysis (snapshotOf (60.0f, 60.0f, 60.0f, 261.6f));
    display.setAnalysis (snapshotOf (60.0f, 60.0f, 60.0f, 261.6f, false));
    EXPECT_EQ (repaints.wholeRepaints, 2);
    EXPECT_EQ (display.getModel().tickCount, 2);
}

// The pitch is the width divided into 128 columns, and as many whole rows as fit are centred in
// the height. For the editor, 932 / 128 = 7.28125, 166 / 7.28125 gives 22 rows, and the spare
// 5.8125 pixels put the top at 15 + 2.90625. With the minimum of 8 rows the grid can be taller
// than its area, so its top may be negative.
TEST (PitchDisplay, GridGeometry)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<float> area;
        float pitch, top;
        int rows;
    };

    const Case cases[] = {
        { "editor display", { 13.0f, 15.0f, 932.0f, 166.0f }, 7.28125f, 17.90625f, 22 },
        { "40 pixels tall: at least 8 rows", { 13.0f, 15.0f, 932.0f, 16.0f }, 7.28125f, -6.125f, 8 },
        { "small display", { 13.0f, 15.0f, 256.0f, 100.0f }, 2.0f, 15.0f, 50 },
    };

    for (const auto& c : cases)
    {
        const auto grid = PitchDisplay::gridGeometry (c.area);
        EXPECT_FLOAT_EQ (grid.pitch, c.pitch) << c.name;
        EXPECT_EQ (grid.rows, c.rows) << c.name;
        EXPECT_FLOAT_EQ (grid.top, c.top) << c.name;
    }

    // The margins take 20 pixels off the width and 24 off the height, which leaves 16 of these 40
    // and leads to the second case above.
    PitchDisplay small;
    small.setBounds (0, 0, displayWidth, 40);
    EXPECT_EQ (small.gridArea(), juce::Rectangle<float> (13.0f, 15.0f, 932.0f, 16.0f));
}

// The colour stops sit at 0, 0.35, 0.75 and 1, and values outside 0 to 1 take the end colours.
TEST (PitchDisplay, RampRunsFromDarkRedThroughPinkToWhite)
{
    struct Case
    {
        float t;
        juce::uint32 expected;
    };

    const Case cases[] = {
        { -1.0f, 0xFF8E0C13 },
        { 0.0f, 0xFF8E0C13 },
        { 0.35f, 0xFFE0262E },
        { 0.75f, 0xFFFFB3B6 },
        { 1.0f, 0xFFFFFFFF },
        { 2.0f, 0xFFFFFFFF },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PitchDisplay::rampColour (c.t).getARGB(), c.expected) << "t = " << c.t;

    // Half way between two stops the colour must be their even mix, which shows that each stretch
    // is linear. One step of rounding is allowed.
    EXPECT_LE (guitest::channelDistance (PitchDisplay::rampColour (0.175f), guitest::mix (juce::Colour (0xFF8E0C13), juce::Colour (0xFFE0262E), 0.5f)), 1);
    EXPECT_LE (guitest::channelDistance (PitchDisplay::rampColour (0.55f), guitest::mix (juce::Colour (0xFFE0262E), juce::Colour (0xFFFFB3B6), 0.5f)), 1);
    EXPECT_LE (guitest::channelDistance (PitchDisplay::rampColour (0.875f), guitest::mix (juce::Colour (0xFFFFB3B6), Palette::white, 0.5f)), 1);

    EXPECT_EQ (PitchDisplay::viewModeName (0), "TRAIL");
    EXPECT_EQ (PitchDisplay::viewModeName (1), "SPECTRUM");
    EXPECT_EQ (PitchDisplay::viewModeName (2), "SCOPE");
    EXPECT_TRUE (PitchDisplay::viewModeName (3).isEmpty());
}

TEST (PitchDisplayPictures, FrameChipAndEmptyScreen)
{
    PitchDisplay display;
    display.setBounds (0, 0, displayWidth, displayHeight);

    const auto image = guitest::render (display);
    guitest::savePng (image, "display-before-any-snapshot");

    EXPECT_TRUE (pixelNear (image, 1, 95, juce::Colour (0xFF5A060A), 0)) << "frame";
    EXPECT_TRUE (pixelNear (image, displayWidth - 2, 95, juce::Colour (0xFF5A060A), 0)) << "frame";
    // The corner must stay transparent, since the display is not opaque and whatever lies behind
    // it shows there.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    EXPECT_TRUE (pixelNear (image, displayWidth - 70, displayHeight - 17, Palette::brightRed, 0)) << "lit chip";

    // Bottom of the screen (the sparkle lives in the bottom third; this row is above it).
    EXPECT_TRUE (pixelNear (image, 600, 60, screenAt (60), 2)) << "screen";

    // With the grid off the chip is a faint white film over the screen, so the expected colour has
    // to include the backdrop at that row.
    display.mouseDown (mouseEvent (display, display.chipBounds().getCentre()));
    const auto off = guitest::render (display);
    EXPECT_TRUE (pixelNear (off, displayWidth - 70, displayHeight - 17,
                            guitest::over (screenAt (displayHeight - 17), Palette::white.withAlpha (0.12f)), 2))
        << "dark chip";
}

// Checks the note lines in columns without a trail, and the trail itself in the newest column. Two
// ticks make one column, so the 128 columns hold the last 256 ticks: 40 voiced ones in columns 108
// to 127, 200 silent ones in 8 to 107, and the end of the first note in 0 to 7.
TEST (PitchDisplayPictures, TrailView)
{
    PitchDisplay display;
    display.setBounds (0, 0, displayWidth, displayHeight);
    Feeder feeder { display };

    auto onTarget = snapshotOf (69.1f, 69.0f, 69.0f, 442.5f, true, true);
    onTarget.scaleMask = cMajor;
    // The copy keeps the target and the scale, so the pause differs from the note only in being
    // unvoiced.
    auto silent = onTarget;
    silent.voiced = false;
    silent.inTune = false;

    // A long held A, a pause, then the A again: the trail shows at both ends
    // and the middle columns show only the note lines.
    feeder.ticks (onTarget, 300);
    feeder.ticks (silent, 200);
    feeder.ticks (onTarget, 40);

    // The rows and alphas below hold only for full brightness and a centre on A4, so the test
    // stops here if the model has not settled.
    ASSERT_FLOAT_EQ (display.getModel().level, 1.0f);
    ASSERT_NEAR (display.getModel().centreNote, 69.0f, 1.0e-3f);

    const auto image = guitest::render (display);
    guitest::savePng (image, "display-trail");

    // With the centre on A4 the 22 rows cover the notes 62 ... 76: A is row
    // 11, A# row 12, B row 14, G row 8 (7.5 rounded away from zero), E row 3,
    // and no note falls on row 7.
    const auto checkCell = [&] (int column, int row, juce::Colour cell, const char* what) {
        const auto p = cellPixel (display, column, row);
        EXPECT_TRUE (pixelNear (image, p.x, p.y, guitest::over (screenAt (p.y), cell), 4)) << what;
    };

    checkCell (60, 11, juce::Colour (0xFFE0262E).withAlpha (0.85f), "target line, every column");
    checkCell (61, 11, juce::Colour (0xFFE0262E).withAlpha (0.85f), "target line, every column");
    checkCell (60, 14, juce::Colour (0xFF8E0C13).withAlpha (0.45f), "scale line, even column");
    checkCell (61, 14, Palette::transparent, "scale line, odd column");
    checkCell (60, 12, Palette::transparent, "A# is not in C major");
    checkCell (60, 8, juce::Colour (0xFF8E0C13).withAlpha (0.45f), "G line");
    checkCell (60, 3, juce::Colour (0xFF8E0C13).withAlpha (0.45f), "E line");
    checkCell (60, 7, Palette::transparent, "no note on row 7");

    // The last of the 128 columns holds the latest ticks, where the voiced trail covers the target
    // line.
    const auto newest = cellPixel (display, 127, 11);
    EXPECT_TRUE (pixelNear (image, newest.x, newest.y, Palette::white, 3)) << "corrected trail, newest column";

    EXPECT_TRUE (pixelNear (image, 1, 95, juce::Colour (0xFF5A060A), 0)) << "frame";
}

TEST (PitchDisplayPictures, SpectrumView)
{
    PitchDisplay display;
    display.setBounds (0, 0, displayWidth, displayHeight);
    display.mouseDown (mouseEvent (display, { 400.0f, 60.0f }));
    ASSERT_EQ (display.getModel().viewMode, DisplayModel::spectrumView);

    // On a bin's centre the tone has a clear home band, which the search below can find from the
    // bin number alone.
    const auto hz = 128 * 48000.0 / DisplayModel::ringSize; // the centre of bin 128
    std::vector<float> tone (samplesPerTick);
    // Long enough for the bars and peaks lit by the tone's onset to fall back.
    for (int t = 0; t < 90; ++t)
    {
        // The phase runs on from a sample index counted over all blocks. Restarting it with each
        // block would put a jump at the seams and spread energy into other bands.
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) (t * samplesPerTick + (int) i) / 48000.0);

        display.setSampleRate (48000.0);
        display.pushSamples (tone.data(), (int) tone.size());
        display.setAnalysis (snapshotOf (66.4f, 66.6f, 67.0f, hz, true, false));
    }

    const auto image = guitest::render (display);
    guitest::savePng (image, "display-spectrum");

    int band = -1;
    // Both bin limits belong to the band, and the search stops at the first band that holds bin
    // 128.
    for (int j = 0; j < DisplayModel::numBands && band < 0; ++j)
        if (display.getModel().band (j).firstBin <= 128 && 128 <= display.getModel().band (j).lastBin)
            band = j;

    ASSERT_GE (band, 0);
    // The colours below need a bar that reaches the top row, so a lower level ends the test here.
    ASSERT_NEAR (display.getModel().bandLevel[(size_t) band], 1.0f, 0.025f);

    // A full bar: the ramp from dark red at the bottom to white at the top,
    // opaque over the screen; the peak marker at the top.
    const auto bottom = cellPixel (display, band, 0);
    EXPECT_TRUE (pixelNear (image, bottom.x, bottom.y, juce::Colour (0xFF8E0C13), 1)) << "bar bottom";
    // Bar colours follow the row's share of the height, row / (rows - 1). Row 4 of 22 therefore
    // takes the ramp at 4 / 21, about 0.19, between dark red and red.
    const auto fourth = cellPixel (display, band, 4);
    EXPECT_TRUE (pixelNear (image, fourth.x, fourth.y, PitchDisplay::rampColour (4.0f / 21.0f), 1)) << "bar row 4";
    const auto top = cellPixel (display, band, 21);
    EXPECT_TRUE (pixelNear (image, top.x, top.y, guitest::over (Palette::white, Palette::white.withAlpha (0.05f)), 1)) << "peak";

    // A band far from the tone stays dark.
    const auto far = cellPixel (display, 100, 0);
    EXPECT_TRUE (pixelNear (image, far.x, far.y, screenAt (far.y), 2)) << "silent band";
}

// Two clicks lead from the trail past the spectrum to the scope. The trace's exact cells depend on
// the voice, so the test counts lit cells over 60 middle columns instead of naming them.
TEST (PitchDisplayPictures, ScopeView)
{
    PitchDisplay display;
    display.setBounds (0, 0, displayWidth, displayHeight);
    display.mouseDown (mouseEvent (display, { 400.0f, 60.0f }));
    display.mouseDown (mouseEvent (display, { 400.0f, 60.0f }));
    ASSERT_EQ (display.getModel().viewMode, DisplayModel::scopeView);

    Feeder feeder { display, 220.0f, 0.2f };
    feeder.ticks (snapshotOf (57.03f, 57.0f, 57.0f, 220.4f, true, true), 120);

    const auto image = guitest::render (display);
    guitest::savePng (image, "display-scope");

    // The voice fills the height once the gain has settled: traces reach
    // near the bottom and the top rows, never into row 0 and 21 together in one
    // column, and the columns stay joined.
    const auto grid = PitchDisplay::gridGeometry (display.gridArea());
    int litTop = 0, litBottom = 0, litMiddle = 0;

    for (int column = 45; column < 105; ++column)
    {
        // A cell counts as lit when its colour is more than 60 away from the bare screen, well
        // beyond the tolerances used for matching colours.
        const auto lit = [&] (int row) {
            const auto p = cellPixel (display, column, row);
            return guitest::channelDistance (image.getPixelAt (p.x, p.y), screenAt (p.y)) > 60;
        };

        litTop += lit (grid.rows - 2) ? 1 : 0;
        litBottom += lit (1) ? 1 : 0;
        litMiddle += lit (grid.rows / 2) ? 1 : 0;
    }

    EXPECT_GT (litTop, 0);
    EXPECT_GT (litBottom, 0);
    EXPECT_GT (litMiddle, 10);

    // Lit cells take the ramp: pink in the middle, toward white at the extremes.
    const int middleRow = grid.rows / 2;
    // Only the first lit column is compared; the count above has already required more than ten of
    // them.
    for (int column = 45; column < 105; ++column)
    {
        const auto p = cellPixel (display, column, middleRow);
        if (guitest::channelDistance (image.getPixelAt (p.x, p.y), screenAt (p.y)) > 60)
        {
            // The ramp position grows with the distance from mid height, from 0.45 in the middle
            // to 0.5 * 1.1 + 0.45 = 1 at the edges. Row 11 of 22 gives about 0.476.
            const auto t = std::abs ((float) middleRow / (float) (grid.rows - 1) - 0.5f) * 1.1f + 0.45f;
            EXPECT_TRUE (pixelNear (image, p.x, p.y, PitchDisplay::rampColour (t), 1)) << "column " << column;
            break;
        }
    }
}

// A change of pitch between neighbouring voiced columns is drawn as a vertical stroke, but a pause
// must break it, or the trail would show a glide that was never sung.
TEST (PitchDisplayPictures, TrailJoinsNeighbouringColumnsButNotAcrossGaps)
{
    struct Case
    {
        const char* name;
        int unvoicedTicks;
        bool joined;
    };

    const Case cases[] = {
        { "a jump from A to C is joined", 0, true },
        { "after a pause the trail starts afresh", 10, false },
    };

    for (const auto& c : cases)
    {
        PitchDisplay display;
        display.setBounds (0, 0, displayWidth, displayHeight);
        Feeder feeder { display };

        auto onA = snapshotOf (69.0f, 69.0f, 69.0f, 440.0f);
        onA.scaleMask = cMajor;
        // Only the detected and corrected notes jump to 72, while the target stays on 69. With the
        // view centred on 69, C falls on row 10.5 + 4.5 = 15 and A stays on row 11.
        auto onC = snapshotOf (72.0f, 72.0f, 69.0f, 523.3f);
        onC.scaleMask = cMajor;
        auto silent = onA;
        silent.voiced = false;

        feeder.ticks (onA, 300);
        // Ten unvoiced ticks make five empty columns between A and C; zero ticks leave the two
        // notes side by side.
        feeder.ticks (silent, c.unvoicedTicks);
        feeder.ticks (onC, 10);

        const auto image = guitest::render (display);
        guitest::savePng (image, c.joined ? "display-trail-jump" : "display-trail-after-pause");

        // The five newest columns hold the C (row 15); the column before them
        // the A (row 11) or nothing. Rows 12 and 13 of the first C column are
        // lit only when it is joined to an A.
        for (const auto row : { 12, 13 })
        {
            // Column 123 is the first of the five C columns, so the stroke from row 11 up to row
            // 15 has to pass through rows 12 and 13 here.
            const auto p = cellPixel (display, 123, row);
            const auto white = guitest::channelDistance (image.getPixelAt (p.x, p.y), Palette::white) < 20;
            EXPECT_EQ (white, c.joined) << c.name << ", row " << row;

            // From the second C column on, the neighbour is a C as well, so these rows must stay
            // unlit in both cases.
            const auto q = cellPixel (display, 124, row);
            EXPECT_GT (guitest::channelDistance (image.getPixelAt (q.x, q.y), Palette::white), 100) << c.name << ", second C column";
        }

        // Confirms that the C itself is drawn, so that the dark rows above cannot pass merely
        // because the trail is absent.
        const auto p = cellPixel (display, 124, 15);
        EXPECT_LT (guitest::channelDistance (image.getPixelAt (p.x, p.y), Palette::white), 20) << c.name << ", C row";
    }
}
