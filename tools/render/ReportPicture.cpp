/*
 * Turns a pitch report into a fixed-size image, PNG data or a line of text. Drawing begins with
 * one mapping computed from the report, which fixes the plot area, the time span and the note
 * range; the axis, scale lines and curves all place themselves through it and so line up. Layers
 * are painted back to front, so the order of the drawing calls decides what covers what. The
 * painted title and the text functions build on the same list of summary parts.
 */
#include "ReportPicture.h"

#include <gui/Fonts.h>
#include <plugin/Parameters.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace render
{
namespace
{
namespace ReportColours
{
const juce::Colour background { 0xFFFFFFFF };
const juce::Colour plotFrame { 0xFF9A9090 };
const juce::Colour timeGrid { 0xFFF1EEEE };
const juce::Colour scaleNote { 0xFFE3D8D6 };
const juce::Colour keyNote { 0xFFC7A3A0 };
const juce::Colour text { 0xFF2A1A1B };
const juce::Colour mutedText { 0xFF7A6A6B };
const juce::Colour detected { 0xFF2F6DB5 };
const juce::Colour corrected { 0xFFC4171D };
const juce::Colour output { 0xFF1E8A3C };
} // namespace ReportColours

constexpr float marginLeft = 64.0f;
constexpr float marginRight = 24.0f;
constexpr float marginTop = 56.0f;
constexpr float marginBottom = 40.0f;
constexpr float titleTop = 14.0f;
constexpr float titleHeight = 22.0f;
constexpr float labelHeight = 13.0f;
constexpr float labelGap = 6.0f;
constexpr float timeLabelWidth = 80.0f;
constexpr float titleFontHeight = 18.0f;
constexpr float legendFontHeight = 14.0f;
constexpr float legendSwatchThickness = 3.0f;
constexpr float curveThickness = 2.0f;
constexpr float legendSwatchLength = 24.0f;
constexpr float legendEntryWidth = 120.0f;

// Lines closer than this get no label, so that note names never overlap.
constexpr float smallestLabelSpacing = labelHeight - 1.0f;

constexpr double paddingSemitones = 1.0;
constexpr double smallestSpanSemitones = 12.0;
constexpr double lowestNoteShown = 0.0;
constexpr double highestNoteShown = 127.0;
constexpr double silentTakeLowNote = 48.0; // C3 ... C5 when nothing was voiced
constexpr double silentTakeHighNote = 72.0;

// The steps must rise, as tickStepFor takes the first that fits; the first also serves as the
// shortest time span in mappingFor.
constexpr double tickSteps[] = { 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1800.0, 3600.0 };
// Twelve steps across the 1112 pixel wide plot leave about 92 pixels from tick to tick, more than
// timeLabelWidth, so time labels don't overlap.
constexpr double mostTicks = 12.0;
constexpr float noExtraKerning = 0.0f;

struct PitchRange
{
    double low, high;
};

// Starts with the limits swapped, so that low stays above high when no frame is voiced and the
// fallback range is returned. Only detected and corrected notes count; an output note outside the
// range is cut off by the clip in drawCurve.
PitchRange rangeOfVoicedFrames (const std::vector<PitchFrame>& frames)
{
    auto low = highestNoteShown;
    auto high = lowestNoteShown;

    for (const auto& frame : frames)
    {
        if (! frame.voiced)
            continue;

        low = std::min ({ low, (double) frame.detectedNote, (double) frame.correctedNote });
        high = std::max ({ high, (double) frame.detectedNote, (double) frame.correctedNote });
    }

    if (low > high)
        return { silentTakeLowNote, silentTakeHighNote };

    low = std::max (lowestNoteShown, low - paddingSemitones);
    high = std::min (highestNoteShown, high + paddingSemitones);

    // Widens a narrow range evenly about its middle: notes from 60 to 62 give 59 to 63 with
    // padding, 8 semitones are missing, and the result is 55 to 67. This also keeps the divisor in
    // PlotMapping::y above zero. The widened range can pass 0 or 127, so drawScaleLines limits its
    // notes again.
    if (const auto missing = smallestSpanSemitones - (high - low); missing > 0.0)
    {
        low -= 0.5 * missing;
        high += 0.5 * missing;
    }

    return { low, high };
}

// Where times and notes land in the picture.
struct PlotMapping
{
    juce::Rectangle<float> area;
    double durationSeconds;
    PitchRange range;

    float x (double seconds) const
    {
        return area.getX() + (float) (seconds / durationSeconds) * area.getWidth();
    }

    // Pixel rows grow downwards, so the note is measured up from the bottom edge: with a range of
    // 48 to 72 and the area from mappingFor, note 60 lies halfway, at 560 - 252 = 308.
    float y (double note) const
    {
        return area.getBottom() - (float) ((note - range.low) / (range.high - range.low)) * area.getHeight();
    }
};

PlotMapping mappingFor (const PitchReport& report)
{
    const auto& frames = report.getFrames();
    const auto lastFrame = frames.empty() ? 0.0 : frames.back().seconds;
    // Taking the largest keeps a last frame past the stated duration inside the plot and, through
    // the smallest tick step, the divisor in PlotMapping::x above zero.
    const auto duration = std::max ({ report.getHeading().durationSeconds, lastFrame, tickSteps[0] });

    const juce::Rectangle<float> area { marginLeft, marginTop, (float) ReportPicture::width - marginLeft - marginRight,
                                        (float) ReportPicture::height - marginTop - marginBottom };
    return { area, duration, rangeOfVoicedFrames (frames) };
}

// Note 60 gives octave 60 / 12 - 1 = 4 and note 48 gives 3. The note must not be negative, as its
// remainder is used as an index.
juce::String noteName (int note)
{
    return noteNames()[note % numPitchClasses] + juce::String (note / numPitchClasses - 1);
}

// Bit 0 of the mask stands for pitch class 0, so note 69 tests bit 9, whatever its octave.
bool isAllowed (uint16_t scaleMask, int note)
{
    return (scaleMask >> (note % numPitchClasses) & 1) != 0;
}

void drawScaleLines (juce::Graphics& g, const PlotMapping& map, const ReportHeading& heading, int keyPitchClass)
{
    const auto first = std::max ((int) lowestNoteShown, (int) std::ceil (map.range.low));
    const auto last = std::min ((int) highestNoteShown, (int) std::floor (map.range.high));
    float lastLabelY = std::numeric_limits<float>::max();

    g.setFont (vocalynx::makeFont (labelHeight, false, noExtraKerning));

    for (int note = first; note <= last; ++note)
    {
        if (! isAllowed (heading.scaleMask, note))
            continue;

        const auto y = map.y (note);
        const auto isKeyNote = note % numPitchClasses == keyPitchClass;
        g.setColour (isKeyNote ? ReportColours::keyNote : ReportColours::scaleNote);
        g.drawHorizontalLine (juce::roundToInt (y), map.area.getX(), map.area.getRight());

        // Notes rise, so y falls from line to line and the difference is positive. lastLabelY
        // moves only when a label is drawn, so the spacing is measured from the last label, not
        // the last line.
        if (lastLabelY - y < smallestLabelSpacing)
            continue;

        g.setColour (isKeyNote ? ReportColours::text : ReportColours::mutedText);
        g.drawText (noteName (note), juce::Rectangle<float> (0.0f, y - 0.5f * labelHeight, marginLeft - labelGap, labelHeight),
                    juce::Justification::centredRight);
        lastLabelY = y;
    }
}

// 30 seconds would need 15 steps of 2 s, so the step becomes 5 s, with 6 of them. Beyond 12 hours,
// where 3600 s no longer fits, it is a twelfth of the duration rounded up to whole seconds.
double tickStepFor (double durationSeconds)
{
    for (auto step : tickSteps)
        if (durationSeconds / step <= mostTicks)
            return step;

    return std::ceil (durationSeconds / mostTicks);
}

juce::String secondsText (double seconds)
{
    // Multiples of a step such as 0.1 are not exact in binary, so a value this close to a whole
    // number counts as whole.
    const auto whole = std::abs (seconds - std::round (seconds)) < 1e-9;
    return juce::String (seconds, whole ? 0 : 1) + " s";
}

void drawTimeAxis (juce::Graphics& g, const PlotMapping& map)
{
    const auto step = tickStepFor (map.durationSeconds);
    g.setFont (vocalynx::makeFont (labelHeight, false, noExtraKerning));

    // Each time is computed as i * step rather than summed, so rounding errors don't pile up. The
    // small tolerance keeps a tick that falls on the end: 3 * 0.1 comes out just above 0.3.
    for (int i = 0; i * step <= map.durationSeconds + 1e-9; ++i)
    {
        const auto seconds = i * step;
        const auto x = map.x (seconds);

        g.setColour (ReportColours::timeGrid);
        g.drawVerticalLine (juce::roundToInt (x), map.area.getY(), map.area.getBottom());

        g.setColour (ReportColours::mutedText);
        g.drawText (secondsText (seconds), juce::Rectangle<float> (x - 0.5f * timeLabelWidth, map.area.getBottom() + labelGap, timeLabelWidth, labelHeight),
                    juce::Justification::centred);
    }
}

// One curve of the chosen note of every voiced frame; an unvoiced frame ends
// the current stretch, so silence and breaths stay blank.
juce::Path curveThroughEveryFrame (const PlotMapping& map, const std::vector<PitchFrame>& frames, float PitchFrame::*note,
                                   bool PitchFrame::*voiced)
{
    juce::Path curve;
    bool inStretch = false;

    for (const auto& frame : frames)
    {
        if (! (frame.*voiced))
        {
            inStretch = false;
            continue;
        }

        const juce::Point<float> point { map.x (frame.seconds), map.y (frame.*note) };

        if (inStretch)
            curve.lineTo (point);
        else
            curve.startNewSubPath (point);

        inStretch = true;
    }

    return curve;
}

// Where a curve runs within one pixel column of the plot.
struct ColumnExtent
{
    bool voiced = false;
    bool joinsPrevious = false; // the stretch goes on from the column before
    float first = 0.0f, last = 0.0f, lowest = 0.0f, highest = 0.0f;
};

// A take with many frames to a pixel (a long take has millions, more than
// a path can be stroked with) is drawn column by column: in each, from its
// first point through its lowest and highest to its last, which is what the
// pixels would show of every frame. A column joins the one before when no
// unvoiced frame lies between them.
juce::Path curveThroughColumns (const PlotMapping& map, const std::vector<PitchFrame>& frames, float PitchFrame::*note,
                                bool PitchFrame::*voiced)
{
    const auto numColumns = (int) std::ceil (map.area.getWidth());
    std::vector<ColumnExtent> columns ((size_t) numColumns);
    bool previousVoiced = false;

    for (const auto& frame : frames)
    {
        if (! (frame.*voiced))
        {
            previousVoiced = false;
            continue;
        }

        // A frame at the very end of the time span lands at 1112, one past the last column, so the
        // index is limited to 1111.
        const auto column = juce::jlimit (0, numColumns - 1, (int) (map.x (frame.seconds) - map.area.getX()));
        const auto y = map.y (frame.*note);
        auto& extent = columns[(size_t) column];

        // Only the first voiced frame of a column sets joinsPrevious. A gap that begins and ends
        // inside the column is therefore bridged, while one still open at its end breaks the curve
        // before the next column.
        if (! extent.voiced)
            extent = { true, previousVoiced, y, y, y, y };

        extent.last = y;
        // Lowest and highest mean the position on screen, where y grows downwards, so the lowest
        // point has the largest y.
        extent.lowest = std::max (extent.lowest, y);
        extent.highest = std::min (extent.highest, y);
        previousVoiced = true;
    }

    juce::Path curve;

    for (int column = 0; column < numColumns; ++column)
    {
        const auto& extent = columns[(size_t) column];

        if (! extent.voiced)
            continue;

        const auto x = map.area.getX() + (float) column + 0.5f;

        // A line needs a point to start from, so the first column drawn opens a sub-path in any
        // case.
        if (extent.joinsPrevious && ! curve.isEmpty())
            curve.lineTo (x, extent.first);
        else
            curve.startNewSubPath (x, extent.first);

        curve.lineTo (x, extent.lowest);
        curve.lineTo (x, extent.highest);
        curve.lineTo (x, extent.last);
    }

    return curve;
}

// Up to this many frames to a pixel column every frame is a point of the curve.
constexpr float mostFramesPerColumn = 4.0f;

void drawCurve (juce::Graphics& g, const PlotMapping& map, const std::vector<PitchFrame>& frames,
                float PitchFrame::*note, bool PitchFrame::*voiced, juce::Colour colour)
{
    // With a plot 1112 pixels wide, up to 4448 frames are drawn one by one; from 4449 on they go
    // through the columns.
    const auto everyFrame = (float) frames.size() <= mostFramesPerColumn * map.area.getWidth();
    const auto curve = everyFrame ? curveThroughEveryFrame (map, frames, note, voiced) : curveThroughColumns (map, frames, note, voiced);

    // The clip cuts off notes outside the range; restoring the state lifts it again for what is
    // drawn next.
    g.saveState();
    g.reduceClipRegion (map.area.toNearestInt());
    g.setColour (colour);
    g.strokePath (curve, juce::PathStrokeType (curveThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.restoreState();
}

void drawLegendEntry (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, const juce::String& name)
{
    const auto midY = area.getCentreY();
    g.setColour (colour);
    g.drawLine (area.getX(), midY, area.getX() + legendSwatchLength, midY, legendSwatchThickness);

    g.setColour (ReportColours::text);
    g.drawText (name, area.withTrimmedLeft (legendSwatchLength + labelGap), juce::Justification::centredLeft);
}

void drawLegend (juce::Graphics& g, const PlotMapping& map)
{
    auto row = juce::Rectangle<float> (map.area.getRight() - 2.0f * legendEntryWidth, titleTop, 2.0f * legendEntryWidth, titleHeight);
    g.setFont (vocalynx::makeFont (legendFontHeight, false, noExtraKerning));
    drawLegendEntry (g, row.removeFromLeft (legendEntryWidth), ReportColours::detected, "detected");
    drawLegendEntry (g, row, ReportColours::corrected, "corrected");
    drawLegendEntry (g, row.translated (0.0f, titleHeight), ReportColours::output, "output");
}

// The key and scale, then how much of the voiced time was in tune.
juce::StringArray summaryParts (const PitchReport& report)
{
    const auto& heading = report.getHeading();
    auto context = heading.keyName + " " + heading.scaleName + (heading.midiFollow ? " with MIDI follow" : "");

    // Without voiced frames there are no shares to state, so the list has two parts rather than
    // three; drawTitle depends on this count.
    if (! report.hasVoicedFrames())
        return { context, "no voiced time" };

    return { context, juce::String (juce::roundToInt (100.0 * report.shareOfVoicedTimeInTune())) + "% of voiced time in tune",
             juce::String (juce::roundToInt (100.0 * report.shareOfVoicedTimeMeasuredOnTheNote()))
                 + " % of voiced time within 10 cents of the note, measured on the output" };
}

void drawTitle (juce::Graphics& g, const PitchReport& report)
{
    auto area = juce::Rectangle<float> (marginLeft, titleTop, (float) ReportPicture::width - marginLeft - 2.0f * legendEntryWidth, titleHeight);
    auto parts = summaryParts (report);
    // The third part, when there is one, moves to a second line. With two parts removeRange finds
    // nothing to remove.
    const auto measured = parts.size() > 2 ? parts[2] : juce::String();
    parts.removeRange (2, 1);

    g.setColour (ReportColours::text);
    g.setFont (vocalynx::makeFont (titleFontHeight, true, noExtraKerning));
    g.drawText (report.getHeading().takeName + "  -  " + parts.joinIntoString ("  -  "), area, juce::Justification::centredLeft);

    g.setFont (vocalynx::makeFont (legendFontHeight, false, noExtraKerning));
    g.drawText (measured, area.translated (0.0f, titleHeight), juce::Justification::centredLeft);
}

} // namespace

juce::String ReportPicture::title (const PitchReport& report)
{
    return report.getHeading().takeName + "  -  " + summaryParts (report).joinIntoString ("  -  ");
}

juce::String ReportPicture::summary (const PitchReport& report)
{
    return summaryParts (report).joinIntoString (", ");
}

juce::Image ReportPicture::draw (const PitchReport& report)
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (ReportColours::background);

    const auto map = mappingFor (report);
    // indexOf gives -1 for a name that is not in the list; the limit turns that into pitch class
    // 0.
    const auto keyPitchClass = std::max (0, noteNames().indexOf (report.getHeading().keyName));

    drawTimeAxis (g, map);
    drawScaleLines (g, map, report.getHeading(), keyPitchClass);
    // Under the others, so that the output shows where it leaves the corrected pitch.
    drawCurve (g, map, report.getFrames(), &PitchFrame::outputNote, &PitchFrame::outputVoiced, ReportColours::output);
    drawCurve (g, map, report.getFrames(), &PitchFrame::detectedNote, &PitchFrame::voiced, ReportColours::detected);
    drawCurve (g, map, report.getFrames(), &PitchFrame::correctedNote, &PitchFrame::voiced, ReportColours::corrected);

    // Drawn after the curves so that the frame stays whole where they touch the edge.
    g.setColour (ReportColours::plotFrame);
    g.drawRect (map.area);

    drawTitle (g, report);
    drawLegend (g, map);
    return image;
}

bool ReportPicture::writePng (const PitchReport& report, juce::OutputStream& stream)
{
    juce::PNGImageFormat png;
    return png.writeImageToStream (draw (report), stream);
}
} // namespace render
