#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// Helpers for the widget tests: headless rendering into images, pixel
// comparison with a tolerance, synthetic mouse events and repaint counting.
namespace guitest
{
// Renders the component and its children into a transparent software image of
// its own size, as the window would paint it.
juce::Image render (juce::Component& component);

// The same, painted over an opaque background colour; a scale above 1 gives
// an enlarged picture for people to look at.
juce::Image renderOver (juce::Component& component, juce::Colour background, float scale = 1.0f);

// An image of the size (times the scale) filled with the background, then
// drawn by the routine in unscaled coordinates.
juce::Image paintInto (int width, int height, juce::Colour background,
                       const std::function<void (juce::Graphics&)>& draw, float scale = 1.0f);

// The pixel with the highest alpha in the area (the most covered one).
juce::Point<int> mostCoveredPixel (const juce::Image& image, juce::Rectangle<int> area);

// The pixel with the highest sum of red, green and blue in the area.
juce::Point<int> brightestPixel (const juce::Image& image, juce::Rectangle<int> area);

// Writes the image as a PNG under the test output folder and returns its path.
juce::File savePng (const juce::Image& image, const juce::String& name);

// The largest difference of the red, green, blue and alpha channels.
int channelDistance (juce::Colour a, juce::Colour b);

// Source-over blend of colour (with its alpha) onto an opaque background.
juce::Colour over (juce::Colour background, juce::Colour colour);

// A linear gradient's colour at proportion t between its ends.
juce::Colour mix (juce::Colour from, juce::Colour to, float t);

std::string describe (juce::Colour c);

// Gtest predicate: the pixel at (x, y) is within the tolerance of the colour.
::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance);

// A mouse event on the component at the position, with the given modifier
// keys and mouse buttons, as the framework would deliver it.
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                             juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                             int clicks = 1);

// Counts the repaints requested for a component. Installed as the
// component's cached image, which sees every invalidation; the component owns
// it once installed.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    static RepaintCounter& installOn (juce::Component& component);

    int wholeRepaints = 0;
    int partialRepaints = 0;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>&) override;
    void releaseResources() override {}
};

// Installs a look-and-feel on a component for the lifetime of the object.
class ScopedLookAndFeel
{
public:
    ScopedLookAndFeel (juce::Component& component, juce::LookAndFeel& lookAndFeel);
    ~ScopedLookAndFeel();

    ScopedLookAndFeel (const ScopedLookAndFeel&) = delete;
    ScopedLookAndFeel& operator= (const ScopedLookAndFeel&) = delete;

private:
    juce::Component& component;
};

// A knob or a horizontal slider bound to the parameter, laid out at 200 x 100
// pixels, with its slider at hand.
struct SliderWidget
{
    std::unique_ptr<juce::Component> widget;
    juce::Slider* slider = nullptr;
};

SliderWidget knobOrSlider (juce::AudioProcessorValueTreeState& state, const char* parameterID, bool knob);

// A double-click at the position as the mouse delivers one: a press and a
// release, then the second click.
void doubleClick (juce::Slider& slider, juce::Point<float> position);

// A press and a release at the position with Alt held.
void altClick (juce::Slider& slider, juce::Point<float> position);
} // namespace guitest
