/*
 * Shows pitch analysis as a screen with a note readout, a tuning meter and an optional pixel grid
 * with three views. Each setAnalysis call stores the snapshot, advances the display model,
 * refreshes the needle and the readout texts, and asks for a repaint; pushSamples feeds the model
 * audio in between. Painting only reads that state and stacks its layers from back to front. The
 * grid views share one cell geometry in which row 0 is at the bottom. Clicks switch the grid on
 * and off or step through its views.
 */
#include "PitchDisplay.h"

#include "../engine/TargetNotes.h"
#include "../engine/MusicalNames.h"
#include "Fonts.h"
#include "Palette.h"

#include <cmath>

namespace vocalynx
{
namespace
{
// Characters outside ASCII must go through CharPointer_UTF8, because juce::String's plain char
// constructor expects ASCII only.
const juce::String centsSign { juce::CharPointer_UTF8 ("\xc2\xa2") };
const juce::String middleDot { juce::CharPointer_UTF8 ("\xc2\xb7") };
const juce::String noNote { "-" };
const juce::String lockedText { "LOCKED" };
const juce::String trackingText { "TRACKING" };
const juce::String pixelText { "PIXEL" };

// Readout
constexpr float centsPerSemitone = 100.0f;
constexpr float centsSmoothing = 0.35f;
constexpr float unvoicedCentsDecay = 0.85f;

// Frame and screen
constexpr float frameInset = 3.0f;
constexpr float frameCorner = 12.0f;
constexpr float screenCorner = 10.0f;
const juce::Colour frameColour { 0xFF5A060A };
const juce::Colour screenTop { 0xFF140A0B };
constexpr float leftFadeWidth = 300.0f;
constexpr float leftFadeAlpha = 0.92f;
constexpr float glossAlpha = 0.06f;

// Grid
constexpr float gridLeft = 13.0f;
constexpr float gridTop = 15.0f;
constexpr float gridWidthReduction = 20.0f;
constexpr float gridHeightReduction = 24.0f;
constexpr int gridColumns = 128;
// Besides keeping the grid usable, this keeps rows - 1 above zero, which the views divide by.
constexpr int minimumGridRows = 8;
const juce::Colour rampDark { 0xFF8E0C13 };
const juce::Colour rampRed { 0xFFE0262E };
const juce::Colour rampPink { 0xFFFFB3B6 };
constexpr float rampFirstStop = 0.35f;
constexpr float rampSecondStop = 0.75f;
constexpr int sparkleTicks = 6;
constexpr int sparkleCount = 42;
constexpr int sparkleRowDivisor = 3;
constexpr float sparkleAlpha = 0.16f;
constexpr float visibleLevel = 0.001f;
constexpr float trailHalfRange = 7.0f;
constexpr float trailRange = 2.0f * trailHalfRange;
constexpr float targetLineAlpha = 0.85f;
constexpr float scaleLineAlpha = 0.45f;
// The start and the range add up to 1, so the fade approaches full strength at the end of the
// trail.
constexpr float trailFadeStart = 0.35f;
constexpr float trailFadeRange = 0.65f;
constexpr float detectedTrailAlpha = 0.75f;
// Integer division: a scopeLength of 1024 would give 8 samples per column, and a remainder would
// go undrawn.
constexpr int scopeSamplesPerColumn = DisplayModel::scopeLength / gridColumns;
constexpr float scopeHeadroom = 0.9f;
// With the base below, the ramp position runs from 0.45 at the middle row to 1.1 * 0.5 + 0.45 = 1
// at the top and bottom edges.
constexpr float scopeRampSpread = 1.1f;
constexpr float scopeRampBase = 0.45f;
constexpr float scanLineSpacing = 3.0f;
constexpr float scanLineAlpha = 0.22f;

// Meter
constexpr float meterOffsetX = 43.0f;
constexpr float meterSpanRatio = 0.22f;
constexpr float meterLineAlpha = 0.16f;
constexpr int meterTickSteps = 5;
constexpr float centreTickLength = 14.0f;
constexpr float endTickLength = 10.0f;
constexpr float tickLength = 6.0f;
constexpr float centreTickAlpha = 0.45f;
constexpr float tickAlpha = 0.2f;
constexpr float needleWidth = 1.5f;
constexpr float needleTop = 25.0f;
constexpr float needleHeightReduction = 44.0f;
constexpr float needleAlpha = 0.55f;
constexpr float puckWidth = 10.0f;
constexpr float puckHeight = 28.0f;
constexpr float puckCorner = 5.0f;
constexpr float inTuneGlowAlpha = 0.45f;
constexpr float glowAlpha = 0.2f;
constexpr int puckGlowRadius = 10;

// Readout texts
constexpr float unvoicedTextAlpha = 0.55f;
constexpr float noteFontHeight = 78.0f;
constexpr float noteLeft = 29.0f;
constexpr float noteTop = 17.0f;
constexpr float noteExtraWidth = 10.0f;
constexpr float noteBoxHeight = 84.0f;
constexpr float octaveFontHeight = 20.0f;
constexpr float octaveLeft = 33.0f;
constexpr float octaveTop = 27.0f;
constexpr float octaveWidth = 30.0f;
constexpr float octaveHeight = 22.0f;
constexpr float centsFontHeight = 19.0f;
constexpr float detailLeft = 69.0f;
constexpr float centsTop = 53.0f;
constexpr float detailWidth = 120.0f;
constexpr float centsHeight = 22.0f;
constexpr float hzFontHeight = 13.0f;
constexpr float hzTop = 75.0f;
constexpr float hzHeight = 18.0f;
constexpr float hzAlpha = 0.5f;

// Status line
constexpr float statusFontHeight = 10.5f;
constexpr float statusKerning = 0.18f;
constexpr float statusRight = 223.0f;
constexpr float statusTop = 15.0f;
constexpr float statusWidth = 200.0f;
constexpr float statusHeight = 16.0f;
constexpr float dotGap = 6.0f;
constexpr float trackingGap = 18.0f;
constexpr float dimStatusAlpha = 0.3f;
constexpr float dotAlpha = 0.35f;
constexpr float trackingAlpha = 0.75f;

// Chip and view label
constexpr float chipFontHeight = 9.5f;
constexpr float chipKerning = 0.18f;
constexpr float chipRight = 74.0f;
constexpr float chipBottom = 26.0f;
constexpr float chipWidth = 56.0f;
constexpr float chipHeight = 18.0f;
constexpr float plateRight = 72.0f;
constexpr float plateBottom = 24.0f;
constexpr float plateWidth = 52.0f;
constexpr float plateHeight = 14.0f;
constexpr float chipOffAlpha = 0.12f;
constexpr float chipTextOffAlpha = 0.5f;
constexpr float viewLabelRight = 160.0f;
constexpr float viewLabelWidth = 82.0f;
constexpr float viewLabelAlpha = 0.45f;

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3, where a bare cast would cut both
// towards zero. The value must be finite and fit an int.
int roundHalfAway (float value) noexcept
{
    return (int) std::round (value);
}

bool isAllowed (uint16_t mask, int note) noexcept
{
    return ((mask >> pitchClassOf (note)) & 1) != 0;
}

// Paints one cell, counting rows upwards: with 39 rows, row 0 is drawn 38 pitches below the top.
// Rows outside the grid are dropped, which lets callers pass notes beyond the visible range.
// Columns are not checked, so callers must keep them in range.
void fillCell (juce::Graphics& g, const PitchDisplay::GridGeometry& grid, int column, int row)
{
    if (row < 0 || row >= grid.rows)
        return;

    // Cells are one unit smaller than the pitch, which leaves the dark lines between them.
    g.fillRect (grid.x0 + (float) column * grid.pitch, grid.top + (float) (grid.rows - 1 - row) * grid.pitch,
                grid.pitch - 1.0f, grid.pitch - 1.0f);
}

void fillColumn (juce::Graphics& g, const PitchDisplay::GridGeometry& grid, int column, int fromRow, int toRow)
{
    for (int row = fromRow; row <= toRow; ++row)
        fillCell (g, grid, column, row);
}

// Fills the rows from the previous value (when usable) to the current one, so
// consecutive columns join up.
void fillJoined (juce::Graphics& g, const PitchDisplay::GridGeometry& grid, int column, int row, int previousRow)
{
    // Going from row 4 to row 7 fills 4 to 7. A negative previous row means there was none, or
    // that it lay below the grid; either way only the current cell is filled.
    if (previousRow >= 0)
        fillColumn (g, grid, column, std::min (row, previousRow), std::max (row, previousRow));
    else
        fillCell (g, grid, column, row);
}
} // namespace

PitchDisplay::PitchDisplay()
    : noteText (noNote),
      centsText ("+0 " + centsSign),
      hzText ("0.0 Hz")
{
}

void PitchDisplay::setSampleRate (double sampleRate)
{
    model.sampleRate = sampleRate;
}

void PitchDisplay::pushSamples (const float* samples, int count)
{
    model.pushSamples (samples, count);
}

void PitchDisplay::setAnalysis (const DisplaySnapshot& newSnapshot)
{
    snapshot = newSnapshot;
    model.update (newSnapshot);

    // Without a voice the needle drifts back to the centre, from 20 to 17 to 14.45 cents, while
    // the texts keep the last note. Both this decay and the smoothing advance once per call, so
    // their speed follows the rate at which snapshots arrive.
    if (newSnapshot.voiced)
        updateReadout (newSnapshot);
    else
        smoothedCents *= unvoicedCentsDecay;

    repaint();
}

void PitchDisplay::updateReadout (const DisplaySnapshot& s)
{
    const auto nearest = roundHalfAway (s.correctedNote);
    // A negative targetNote means that there is no target; the deviation is then measured from the
    // whole note nearest to the corrected pitch.
    const auto hasTarget = s.targetNote >= 0.0f;
    const auto reference = hasTarget ? s.targetNote : (float) nearest;
    // Notes are in semitones, so a detected 69.2 against a target of 69 gives about 20 cents.
    const auto deviation = (s.detectedNote - reference) * centsPerSemitone;

    // Moves 35% of the remaining way per call: from 0 towards a steady 20 within the limit it goes
    // to 7, then 11.55. Clamping before the smoothing is what keeps the needle within the meter's
    // span.
    smoothedCents += (juce::jlimit (-meterLimitCents, meterLimitCents, deviation) - smoothedCents) * centsSmoothing;

    const auto shownNote = hasTarget ? (int) s.targetNote : nearest;
    noteText = ::noteNames()[pitchClassOf (shownNote)];
    // With 12 notes per octave, note 69 gives 69 / 12 = 5, to which the octave number of note zero
    // is added.
    octaveText = juce::String (shownNote / notesPerOctave + octaveOfNoteZero);

    // The text takes the deviation unclamped and unsmoothed, so it can exceed the meter's limit
    // and run ahead of the needle.
    const auto cents = roundHalfAway (deviation);
    // A negative number brings its own minus sign, so only the plus has to be added.
    centsText = (cents > 0 ? "+" : "") + juce::String (cents) + " " + centsSign;
    hzText = juce::String (s.detectedHz, 1) + " Hz";
}

//==============================================================================
juce::Rectangle<float> PitchDisplay::screenBounds() const noexcept
{
    // Clamped at zero so that a component smaller than the frame gives an empty screen and not a
    // negative size.
    return { frameInset, frameInset, juce::jmax ((float) getWidth() - 2.0f * frameInset, 0.0f),
             juce::jmax ((float) getHeight() - 2.0f * frameInset, 0.0f) };
}

juce::Rectangle<float> PitchDisplay::gridArea() const noexcept
{
    // The reductions cover both margins: 13 on the left and 7 on the right, 15 above and 9 below.
    // A component of 660 by 220 gives a grid area of 640 by 196.
    return { gridLeft, gridTop, juce::jmax ((float) getWidth() - gridWidthReduction, 0.0f),
             juce::jmax ((float) getHeight() - gridHeightReduction, 0.0f) };
}

juce::Rectangle<float> PitchDisplay::chipBounds() const noexcept
{
    // This is the click area and the text box of the chip; the painted plate is two units smaller
    // on each side.
    return { (float) getWidth() - chipRight, (float) getHeight() - chipBottom, chipWidth, chipHeight };
}

PitchDisplay::Meter PitchDisplay::meterGeometry() const noexcept
{
    const auto screen = screenBounds();
    // The span is the half-width of the meter. At a component width of 606 the screen is 600 wide,
    // the centre is at 343 and the meter reaches 132 to either side.
    return { 0.5f * screen.getWidth() + meterOffsetX, 0.5f * screen.getHeight() + frameInset, meterSpanRatio * screen.getWidth() };
}

float PitchDisplay::needleX() const noexcept
{
    const auto meter = meterGeometry();
    // Maps the limit in cents to the end of the span, so zero sits at the centre and half the
    // limit lies halfway out.
    return meter.centreX + meter.span * smoothedCents / meterLimitCents;
}

// Derives square cells from the width alone, then fits as many whole rows as the height allows. An
// area of 640 by 196 gives a pitch of 5 and 39 rows, 195 high, so the grid starts 0.5 below the
// area's top. In a very low area the minimum row count wins and the grid overhangs equally above
// and below. Zero width gives pitch 0, which drawGrid treats as nothing to draw.
PitchDisplay::GridGeometry PitchDisplay::gridGeometry (juce::Rectangle<float> area) noexcept
{
    const auto pitch = area.getWidth() / (float) gridColumns;
    const auto rows = pitch > 0.0f ? juce::jmax (minimumGridRows, (int) (area.getHeight() / pitch)) : minimumGridRows;
    const auto gridHeight = (float) rows * pitch;
    return { area.getX(), area.getY() + 0.5f * (area.getHeight() - gridHeight), pitch, area.getWidth(), rows };
}

// Blends dark red, red, pink and white between fixed stops. For 0.55 the middle section applies:
// (0.55 - 0.35) / 0.4 = 0.5, halfway from red to pink.
juce::Colour PitchDisplay::rampColour (float t) noexcept
{
    t = juce::jlimit (0.0f, 1.0f, t);

    if (t < rampFirstStop)
        return rampDark.interpolatedWith (rampRed, t / rampFirstStop);

    if (t < rampSecondStop)
        return rampRed.interpolatedWith (rampPink, (t - rampFirstStop) / (rampSecondStop - rampFirstStop));

    return rampPink.interpolatedWith (Palette::white, (t - rampSecondStop) / (1.0f - rampSecondStop));
}

juce::String PitchDisplay::viewModeName (int viewMode)
{
    switch (viewMode)
    {
        case DisplayModel::trailView: return "TRAIL";
        case DisplayModel::spectrumView: return "SPECTRUM";
        case DisplayModel::scopeView: return "SCOPE";
        default: return {};
    }
}

//==============================================================================
void PitchDisplay::paint (juce::Graphics& g)
{
    // The screen fills the whole component, so it must come first; the other layers lie on top of
    // it.
    drawScreen (g);
    drawMeter (g);
    drawReadout (g);
    drawStatus (g);
    drawChip (g);
}

void PitchDisplay::drawScreen (juce::Graphics& g) const
{
    const auto screen = screenBounds();

    g.setColour (frameColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), frameCorner);

    g.setGradientFill (juce::ColourGradient::vertical (screenTop, screen.getY(), Palette::displayBlack, screen.getBottom()));
    g.fillRoundedRectangle (screen, screenCorner);

    // The clip holds the grid, fade and gloss inside the rounded screen. It ends with this method,
    // so the later layers are not affected.
    juce::Graphics::ScopedSaveState saved { g };
    juce::Path screenShape;
    screenShape.addRoundedRectangle (screen, screenCorner);
    g.reduceClipRegion (screenShape);

    if (pixelView)
        drawGrid (g, gridArea());

    // Painted over the grid to darken its left part, where the note readout is drawn afterwards,
    // so that the text stands out.
    g.setGradientFill (juce::ColourGradient::horizontal (Palette::displayBlack.withAlpha (leftFadeAlpha), screen.getX(),
                                                         Palette::displayBlack.withAlpha (0.0f), screen.getX() + leftFadeWidth));
    g.fillRect (screen.withWidth (leftFadeWidth));

    const auto glossHeight = juce::jmax (0.5f * screen.getHeight(), 0.0f);
    g.setGradientFill (juce::ColourGradient::vertical (Palette::white.withAlpha (glossAlpha), screen.getY(),
                                                       Palette::white.withAlpha (0.0f), screen.getY() + glossHeight));
    g.fillRect (screen.withHeight (glossHeight));
}

void PitchDisplay::drawGrid (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto grid = gridGeometry (area);

    if (grid.pitch <= 0.0f)
        return;

    // Idle sparkles grow stronger as the level falls: at 0.25 their alpha is 0.75 * 0.16 = 0.12.
    if (model.level < 1.0f)
    {
        // Seeding from the tick count gives the same pattern for six ticks in a row and on
        // repeated paints; a free-running generator would flicker with every repaint.
        juce::Random random { (juce::int64) (model.tickCount / sparkleTicks) };
        g.setColour (rampRed.withAlpha ((1.0f - model.level) * sparkleAlpha));

        for (int i = 0; i < sparkleCount; ++i)
        {
            // Keeps the sparkles in the lowest third: 39 rows give rows 0 to 12. The jmax guards
            // nextInt, which needs a positive bound.
            const auto row = random.nextInt (juce::jmax (1, grid.rows / sparkleRowDivisor));
            const auto column = random.nextInt (gridColumns);
            fillCell (g, grid, column, row);
        }
    }

    // When the signal has faded out, the view and its scan lines are skipped and only the sparkles
    // remain.
    if (model.level <= visibleLevel)
        return;

    switch (model.viewMode)
    {
        case DisplayModel::trailView: drawTrail (g, grid); break;
        case DisplayModel::spectrumView: drawSpectrum (g, grid); break;
        case DisplayModel::scopeView: drawScope (g, grid); break;
        default: break;
    }

    g.setColour (Palette::shadow.withAlpha (scanLineAlpha));

    // The dark lines have their own spacing of 3 units, independent of the cell pitch, and lie
    // over the finished view.
    for (auto y = grid.top; y < grid.top + (float) grid.rows * grid.pitch; y += scanLineSpacing)
        g.fillRect (grid.x0, y, grid.width, 1.0f);
}

// Draws a window of 14 semitones around the model's centre note: scale lines first, then the
// detected and corrected pitch over them.
void PitchDisplay::drawTrail (juce::Graphics& g, const GridGeometry& grid) const
{
    const auto bottomNote = model.centreNote - trailHalfRange;
    // With 39 rows and a centre of 60, the bottom note is 53 and note 60 lands on 7 / 14 * 38 =
    // row 19. Notes outside the window give rows outside the grid, which fillCell drops.
    const auto rowOf = [&] (float note) { return roundHalfAway ((note - bottomNote) / trailRange * (float) (grid.rows - 1)); };
    const auto level = model.level;

    const auto lowest = (int) std::floor (model.centreNote - trailHalfRange);
    const auto highest = (int) std::ceil (model.centreNote + trailHalfRange);

    for (auto note = lowest; note <= highest; ++note)
    {
        // This test comes before the target check, so a target outside the scale mask gets no
        // line.
        if (! isAllowed (model.scaleMask, note))
            continue;

        const auto row = rowOf ((float) note);

        // The target gets a solid, brighter line; the other allowed notes get every second column,
        // so the two can be told apart.
        if (model.target >= 0.0f && note == (int) model.target)
        {
            g.setColour (rampRed.withAlpha (targetLineAlpha * level));

            for (int column = 0; column < gridColumns; ++column)
                fillCell (g, grid, column, row);
        }
        else
        {
            g.setColour (rampDark.withAlpha (scaleLineAlpha * level));

            for (int column = 0; column < gridColumns; column += 2)
                fillCell (g, grid, column, row);
        }
    }

    auto previousDetected = -1;
    auto previousCorrected = -1;

    // The trail index is used directly as the grid column, so trailLength must not exceed
    // gridColumns.
    for (int p = 0; p < DisplayModel::trailLength; ++p)
    {
        // Forgetting the previous rows breaks the line here; otherwise the next voiced stretch
        // would be joined to the last one by a vertical bar.
        if (! model.voicedTrail[(size_t) p])
        {
            previousDetected = previousCorrected = -1;
            continue;
        }

        // Higher indices are brighter: index 0 gets 0.35 and the halfway point 0.675.
        const auto fade = trailFadeStart + trailFadeRange * (float) p / (float) DisplayModel::trailLength;
        const auto detectedRow = rowOf (model.detectedTrail[(size_t) p]);
        const auto correctedRow = rowOf (model.correctedTrail[(size_t) p]);

        g.setColour (rampPink.withAlpha (detectedTrailAlpha * fade * level));
        fillJoined (g, grid, p, detectedRow, previousDetected);

        // The corrected pitch is painted second, so its white covers the pink where both fall on
        // the same cell.
        g.setColour (Palette::white.withAlpha (fade * level));
        fillJoined (g, grid, p, correctedRow, previousCorrected);

        previousDetected = detectedRow;
        previousCorrected = correctedRow;
    }
}

void PitchDisplay::drawSpectrum (juce::Graphics& g, const GridGeometry& grid) const
{
    const auto level = model.level;
    const auto topRow = (float) (grid.rows - 1);

    for (int column = 0; column < DisplayModel::numBands; ++column)
    {
        // The bar height is a count of rows starting at row 0: a level of 0.5 with 39 rows gives
        // 19.5, rounded to 20.
        const auto barRows = roundHalfAway ((float) grid.rows * model.bandLevel[(size_t) column]);

        for (int row = 0; row < barRows; ++row)
        {
            // The colour depends on the row and not on the band's level, so taller bars reach into
            // the lighter end of the ramp.
            g.setColour (rampColour ((float) row / topRow).withAlpha (level));
            fillCell (g, grid, column, row);
        }

        const auto peakRow = roundHalfAway (topRow * model.bandPeak[(size_t) column]);

        // A peak on row 0 is left out, so silent bands do not draw a white line along the bottom.
        if (peakRow >= 1 && peakRow < grid.rows)
        {
            g.setColour (Palette::white.withAlpha (level));
            fillCell (g, grid, column, peakRow);
        }
    }
}

void PitchDisplay::drawScope (juce::Graphics& g, const GridGeometry& grid) const
{
    const auto level = model.level;
    const auto topRow = (float) (grid.rows - 1);
    // Maps -1 to 1 onto the rows, with 0 on row 19 of 39, and clamps louder values to the edge
    // rows.
    const auto rowOf = [&] (float value) { return juce::jlimit (0, grid.rows - 1, roundHalfAway ((0.5f * value + 0.5f) * topRow)); };
    auto middle = -1;

    for (int column = 0; column < gridColumns; ++column)
    {
        // The range starts inside out, so the first sample sets both ends; samples beyond -1 to 1
        // end on an edge row anyway.
        auto lo = 1.0f;
        auto hi = -1.0f;

        for (int i = 0; i < scopeSamplesPerColumn; ++i)
        {
            // A sample of 0.5 at gain 1 becomes 0.45, which lands on row 28 of 39.
            const auto v = model.recentSample (column * scopeSamplesPerColumn + i) * model.gain * scopeHeadroom;
            lo = std::min (lo, v);
            hi = std::max (hi, v);
        }

        auto fromRow = rowOf (lo);
        auto toRow = rowOf (hi);

        // Stretching the column to the middle of the previous one closes the gaps on steep slopes.
        // Using the previous column's full range would thicken the trace.
        if (middle >= 0)
        {
            fromRow = std::min (fromRow, middle);
            toRow = std::max (toRow, middle);
        }

        for (int row = fromRow; row <= toRow; ++row)
        {
            g.setColour (rampColour (std::abs ((float) row / topRow - 0.5f) * scopeRampSpread + scopeRampBase).withAlpha (level));
            fillCell (g, grid, column, row);
        }

        middle = rowOf (0.5f * (hi + lo));
    }
}

void PitchDisplay::drawMeter (juce::Graphics& g) const
{
    const auto meter = meterGeometry();
    const auto screen = screenBounds();

    g.setColour (Palette::white.withAlpha (meterLineAlpha));
    g.drawHorizontalLine ((int) meter.centreY, meter.centreX - meter.span, meter.centreX + meter.span);

    // Draws eleven ticks, a fifth of the span apart, with the centre tick longest and the two end
    // ticks next.
    for (int i = -meterTickSteps; i <= meterTickSteps; ++i)
    {
        const auto centre = i == 0;
        const auto end = std::abs (i) == meterTickSteps;
        const auto length = centre ? centreTickLength : (end ? endTickLength : tickLength);
        const auto x = meter.centreX + (float) i * meter.span / (float) meterTickSteps;

        g.setColour (Palette::white.withAlpha (centre ? centreTickAlpha : tickAlpha));
        g.fillRect (x - 0.5f, meter.centreY - 0.5f * length, 1.0f, length);
    }

    const auto nx = needleX();
    g.setColour (Palette::white.withAlpha (needleAlpha));
    // Starting at 25 and being 44 shorter than the screen, the needle stays 22 clear of the
    // screen's top and bottom edges.
    g.fillRect (nx - 0.5f * needleWidth, needleTop, needleWidth, screen.getHeight() - needleHeightReduction);

    juce::Path puck;
    puck.addRoundedRectangle (nx - 0.5f * puckWidth, meter.centreY - 0.5f * puckHeight, puckWidth, puckHeight, puckCorner);
    // The glow is brighter while in tune, and is drawn before the puck so that the puck covers its
    // middle.
    const juce::DropShadow glow { Palette::white.withAlpha (snapshot.inTune ? inTuneGlowAlpha : glowAlpha), puckGlowRadius, {} };
    glow.drawForPath (g, puck);

    g.setColour (Palette::white);
    g.fillPath (puck);
}

void PitchDisplay::drawReadout (juce::Graphics& g) const
{
    const auto alpha = snapshot.voiced ? 1.0f : unvoicedTextAlpha;
    const auto noteFont = makeFont (noteFontHeight, false, 0.0f);
    // The measured note width shifts the octave, cents and frequency texts, so a wider name pushes
    // them right instead of running into them. At a width of 50 the octave starts at 83 and the
    // details at 119.
    const auto noteWidth = textWidth (noteFont, noteText);

    g.setColour (Palette::white.withAlpha (alpha));
    g.setFont (noteFont);
    // The extra width is slack, so that a small difference in measuring does not shorten the note
    // name to an ellipsis.
    g.drawText (noteText, juce::Rectangle<float> (noteLeft, noteTop, noteWidth + noteExtraWidth, noteBoxHeight),
                juce::Justification::centredLeft, true);

    g.setFont (makeFont (octaveFontHeight, false, 0.0f));
    g.drawText (octaveText, juce::Rectangle<float> (octaveLeft + noteWidth, octaveTop, octaveWidth, octaveHeight),
                juce::Justification::centredLeft, true);

    // Only the note and octave dim without a voice; the cents and frequency keep their fixed
    // alpha.
    g.setColour (Palette::white);
    g.setFont (makeFont (centsFontHeight, true, 0.0f));
    g.drawText (centsText, juce::Rectangle<float> (detailLeft + noteWidth, centsTop, detailWidth, centsHeight),
                juce::Justification::centredLeft, true);

    g.setColour (Palette::white.withAlpha (hzAlpha));
    g.setFont (makeFont (hzFontHeight, true, 0.0f));
    g.drawText (hzText, juce::Rectangle<float> (detailLeft + noteWidth, hzTop, detailWidth, hzHeight),
                juce::Justification::centredLeft, true);
}

void PitchDisplay::drawStatus (juce::Graphics& g) const
{
    const auto font = makeFont (statusFontHeight, true, statusKerning);
    const auto lockedWidth = textWidth (font, lockedText);
    const auto left = (float) getWidth() - statusRight;
    // The three texts share a left edge and are right-aligned in boxes of decreasing width, which
    // places them from right to left. If the first word is 60 wide, the boxes are 200, 134 and 122
    // wide, so the dot ends 6 before that word and the last text 18 before it.
    const auto line = [&] (float width) { return juce::Rectangle<float> (left, statusTop, juce::jmax (width, 0.0f), statusHeight); };

    g.setFont (font);

    g.setColour (Palette::white.withAlpha (snapshot.inTune ? 1.0f : dimStatusAlpha));
    g.drawText (lockedText, line (statusWidth), juce::Justification::centredRight, true);

    g.setColour (Palette::white.withAlpha (dotAlpha));
    g.drawText (middleDot, line (statusWidth - (lockedWidth + dotGap)), juce::Justification::centredRight, true);

    g.setColour (Palette::white.withAlpha (snapshot.voiced ? trackingAlpha : dimStatusAlpha));
    g.drawText (trackingText, line (statusWidth - (lockedWidth + trackingGap)), juce::Justification::centredRight, true);
}

void PitchDisplay::drawChip (juce::Graphics& g) const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.setFont (makeFont (chipFontHeight, true, chipKerning));

    g.setColour (pixelView ? Palette::brightRed : Palette::white.withAlpha (chipOffAlpha));
    g.fillRect (width - plateRight, height - plateBottom, plateWidth, plateHeight);

    g.setColour (Palette::white.withAlpha (pixelView ? 1.0f : chipTextOffAlpha));
    g.drawText (pixelText, chipBounds(), juce::Justification::centred, true);

    // The view name is of use only while the grid is shown; its box ends four units to the left of
    // the chip's box.
    if (pixelView)
    {
        g.setColour (Palette::white.withAlpha (viewLabelAlpha));
        g.drawText (viewModeName (model.viewMode),
                    juce::Rectangle<float> (width - viewLabelRight, height - chipBottom, viewLabelWidth, chipHeight),
                    juce::Justification::centredRight, true);
    }
}

//==============================================================================
void PitchDisplay::mouseDown (const juce::MouseEvent& e)
{
    // The chip is tested first, so clicking it toggles the grid without also changing the view.
    // Elsewhere a click steps to the next view, wrapping from the last to 0, and does so only
    // while the grid is on, so the chosen view survives switching it off.
    if (chipBounds().contains (e.position))
        pixelView = ! pixelView;
    else if (pixelView)
        model.viewMode = (model.viewMode + 1) % DisplayModel::numViewModes;

    repaint();
}
} // namespace vocalynx
