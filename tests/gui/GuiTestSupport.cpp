/*
 * Draws components or drawing routines into software images, picks out and compares pixels, and
 * calls slider mouse handlers directly with made-up events. renderOver goes through paintInto,
 * which handles background and scale; the two pixel searches share bestPixel; doubleClick and
 * altClick build their events with mouseEvent. RepaintCounter and ScopedLookAndFeel attach
 * themselves to a component, so their lifetimes are tied to it.
 */
#include "GuiTestSupport.h"

#include <gui/LabeledHSlider.h>
#include <gui/LabeledKnob.h>

#include <cmath>

namespace guitest
{
juce::Image render (juce::Component& component)
{
    // At least 1 x 1, so a component without a size still gets a valid image.
    juce::Image image { juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                        true, juce::SoftwareImageType() };
    juce::Graphics g { image };
    // The true makes JUCE ignore the component's own alpha setting, so a faded component is drawn
    // at full strength.
    component.paintEntireComponent (g, true);
    return image;
}

juce::Image renderOver (juce::Component& component, juce::Colour background, float scale)
{
    return paintInto (
        component.getWidth(), component.getHeight(), background,
        [&] (juce::Graphics& g) { component.paintEntireComponent (g, true); }, scale);
}

juce::Image paintInto (int width, int height, juce::Colour background,
                       const std::function<void (juce::Graphics&)>& draw, float scale)
{
    // The scaled size is rounded to whole pixels: 200 x 26 at scale 3 gives 600 x 78.
    juce::Image image { juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) width * scale)),
                        juce::jmax (1, juce::roundToInt ((float) height * scale)), true, juce::SoftwareImageType() };
    juce::Graphics g { image };
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale (scale));
    draw (g);
    return image;
}

namespace
{
// Scans row by row and replaces the best only on a strictly higher score, so the topmost, then
// leftmost pixel wins a tie. The area is clipped to the image first; if nothing is left, the
// result is the empty area's position and no pixel has been read.
template <typename Score>
juce::Point<int> bestPixel (const juce::Image& image, juce::Rectangle<int> area, Score score)
{
    area = area.getIntersection (image.getBounds());
    juce::Point<int> best = area.getPosition();
    // Below the lowest possible score of 0, so an area of fully transparent or black pixels still
    // yields its first pixel.
    auto bestScore = -1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto s = score (image.getPixelAt (x, y)); s > bestScore)
            {
                bestScore = s;
                best = { x, y };
            }

    return best;
}
} // namespace

juce::Point<int> mostCoveredPixel (const juce::Image& image, juce::Rectangle<int> area)
{
    return bestPixel (image, area, [] (juce::Colour c) { return (int) c.getAlpha(); });
}

juce::Point<int> brightestPixel (const juce::Image& image, juce::Rectangle<int> area)
{
    // Alpha takes no part in the sum, which runs from 0 to 765.
    return bestPixel (image, area, [] (juce::Colour c) { return (int) c.getRed() + (int) c.getGreen() + (int) c.getBlue(); });
}

juce::File savePng (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (VOCALYNX_TEST_OUTPUT_DIR).getChildFile ("gui");
    folder.createDirectory();

    auto file = folder.getChildFile (name + ".png");
    // A JUCE file stream appends to an existing file, so a picture from an earlier run has to go
    // first.
    file.deleteFile();

    juce::FileOutputStream stream { file };
    juce::PNGImageFormat png;
    // A failed write marks the test as failed but doesn't stop it, and the path is returned either
    // way.
    EXPECT_TRUE (stream.openedOk() && png.writeImageToStream (image, stream)) << file.getFullPathName();
    return file;
}

int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()),
                       std::abs ((int) a.getAlpha() - (int) b.getAlpha()) });
}

// Moves each channel from the background towards the colour by its alpha: 100 under 255 at alpha
// 0.2 gives 100 + 0.2 * 155 = 131. The background's own alpha is ignored and the result is opaque.
juce::Colour over (juce::Colour background, juce::Colour colour)
{
    const auto a = colour.getFloatAlpha();
    const auto channel = [a] (juce::uint8 under, juce::uint8 top) {
        return (juce::uint8) std::lround ((float) under + a * ((float) top - (float) under));
    };

    return juce::Colour (channel (background.getRed(), colour.getRed()),
                         channel (background.getGreen(), colour.getGreen()),
                         channel (background.getBlue(), colour.getBlue()),
                         (juce::uint8) 255);
}

// Interpolates alpha like the other channels, unlike over. From 0 to 200 at t 0.25 gives 50.
// Nothing clamps t, so keep it between 0 and 1.
juce::Colour mix (juce::Colour from, juce::Colour to, float t)
{
    const auto channel = [t] (juce::uint8 a, juce::uint8 b) {
        return (juce::uint8) std::lround ((float) a + t * ((float) b - (float) a));
    };

    return juce::Colour (channel (from.getRed(), to.getRed()), channel (from.getGreen(), to.getGreen()),
                         channel (from.getBlue(), to.getBlue()), channel (from.getAlpha(), to.getAlpha()));
}

// Eight hex digits with alpha first, the form the tests use for expected colours; opaque white
// reads 0xFFFFFFFF.
std::string describe (juce::Colour c)
{
    return "0x" + c.toDisplayString (true).toStdString();
}

::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance)
{
    // JUCE reads a point outside the image as transparent black, so a wrong coordinate shows up as
    // a mismatch with an opaque colour.
    const auto actual = image.getPixelAt (x, y);
    const auto distance = channelDistance (actual, expected);

    // The limit is inclusive, so a tolerance of 0 asks for an exact match.
    if (distance <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << describe (actual)
                                         << ", expected " << describe (expected) << " within " << tolerance
                                         << " (off by " << distance << ")";
}

juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers, int clicks)
{
    // One time and one position serve for both the event and its mouse-down, so the event
    // describes a click without movement.
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, clicks, false };
}

RepaintCounter& RepaintCounter::installOn (juce::Component& component)
{
    // Not deleted here, since the component takes it over; the returned reference is good only
    // while the component keeps this image installed.
    auto* counter = new RepaintCounter();
    component.setCachedComponentImage (counter);

    // Installing the image repaints once; only later repaints are counted.
    counter->wholeRepaints = 0;
    counter->partialRepaints = 0;
    return *counter;
}

bool RepaintCounter::invalidateAll()
{
    ++wholeRepaints;
    // True lets JUCE carry the repaint on as it would without a counter.
    return true;
}

bool RepaintCounter::invalidate (const juce::Rectangle<int>&)
{
    ++partialRepaints;
    return true;
}

ScopedLookAndFeel::ScopedLookAndFeel (juce::Component& c, juce::LookAndFeel& lookAndFeel)
    : component (c)
{
    component.setLookAndFeel (&lookAndFeel);
}

// Clears the setting instead of restoring an earlier one. This object must go before the component
// and the look-and-feel do, so declare it after both.
ScopedLookAndFeel::~ScopedLookAndFeel()
{
    component.setLookAndFeel (nullptr);
}

SliderWidget knobOrSlider (juce::AudioProcessorValueTreeState& state, const char* parameterID, bool knob)
{
    SliderWidget made;
    if (knob)
    {
        auto labeled = std::make_unique<vocalynx::LabeledKnob> (state, parameterID, parameterID, false);
        // Taken while the concrete type is still known, as widget holds only a plain Component.
        // Moving the unique_ptr leaves the object where it is, so the pointer stays good for as
        // long as widget lives.
        made.slider = &labeled->slider;
        made.widget = std::move (labeled);
    }
    else
    {
        auto labeled = std::make_unique<vocalynx::LabeledHSlider> (state, parameterID, parameterID);
        made.slider = &labeled->slider;
        made.widget = std::move (labeled);
    }
    made.widget->setBounds (0, 0, 200, 100);
    return made;
}

void doubleClick (juce::Slider& slider, juce::Point<float> position)
{
    slider.mouseDown (mouseEvent (slider, position));
    slider.mouseUp (mouseEvent (slider, position));
    // The second click arrives only as this call with a click count of 2; no second mouseDown or
    // mouseUp is sent.
    slider.mouseDoubleClick (mouseEvent (slider, position, juce::ModifierKeys::leftButtonModifier, 2));
}

void altClick (juce::Slider& slider, juce::Point<float> position)
{
    // The left button stays in the set, because Alt alone would describe an event with no button
    // pressed.
    const juce::ModifierKeys alt (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    slider.mouseDown (mouseEvent (slider, position, alt));
    slider.mouseUp (mouseEvent (slider, position, alt));
}
} // namespace guitest
