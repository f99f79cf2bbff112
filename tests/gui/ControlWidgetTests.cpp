/*
 * Tests the labelled knob, slider, toggle and combo box, which are bound to parameters of a real
 * processor, and the info text and icon button, which stand alone. Control runs both ways: a test
 * sets a parameter and reads the widget, or drives the widget with made-up mouse events or
 * synchronous notifications and reads the parameter back. Layout and colours are checked by
 * drawing the widget over the panel red and looking at pixels, with helpers that list the rows
 * holding text. In each test the processor is declared before the widgets bound to it, so it
 * outlives their attachments.
 */
#include "GuiTestSupport.h"

#include <gui/IconButton.h>
#include <gui/InfoText.h>
#include <gui/LabeledCombo.h>
#include <gui/LabeledHSlider.h>
#include <gui/LabeledKnob.h>
#include <gui/LabeledToggle.h>
#include <gui/Palette.h>
#include <gui/VocalynxLookAndFeel.h>
#include <plugin/VocalynxProcessor.h>

using guitest::mouseEvent;
using guitest::pixelNear;
namespace Palette = vocalynx::Palette;

namespace
{
// Gives the parameter's position in its range, from 0 to 1. The id must exist: getParameter()
// returns null for an unknown one, and the result is dereferenced unchecked.
float normalised (VocalynxProcessor& processor, const char* id)
{
    return processor.apvts.getParameter (id)->getValue();
}

// Gives the value in the parameter's own units, such as 5.5 for a rate in Hz, where normalised()
// gives the 0 to 1 position. An unknown id would dereference null here too.
float plain (VocalynxProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

// Takes a 0 to 1 position, not a plain value, and tells the parameter's listeners, which is how a
// bound widget learns of the change.
void setNormalised (VocalynxProcessor& processor, const char* id, float value)
{
    processor.apvts.getParameter (id)->setValueNotifyingHost (value);
}

// Rows of the image that hold text ink. All the widgets' texts are white or
// pale pink; over the red backgrounds and shadows only text lifts the green
// channel this high.
std::vector<int> inkRows (const juce::Image& image, int fromRow)
{
    std::vector<int> rows;

    // Scans from fromRow to the bottom, so a caller can skip graphics above the text that are
    // bright enough to count as ink.
    for (int y = fromRow; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getGreen() > 120)
            {
                rows.push_back (y);
                // One bright pixel settles the row, so each row is listed at most once and the
                // result is in ascending order.
                break;
            }

    return rows;
}

// The range is half open: from belongs to it, to does not. With no ink at all the answer is false.
bool anyRowIn (const std::vector<int>& rows, int from, int to)
{
    return std::any_of (rows.begin(), rows.end(), [=] (int r) { return r >= from && r < to; });
}

// Also true for an empty list, so on its own it would pass for a widget that draws no text. The
// tests pair it with anyRowIn().
bool allRowsIn (const std::vector<int>& rows, int from, int to)
{
    return std::all_of (rows.begin(), rows.end(), [=] (int r) { return r >= from && r < to; });
}

// Counts gesture starts and ends of one parameter, as a host sees them.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Listens from construction to destruction and keeps only a reference, so the parameter must
    // outlive the counter. The drag test gets this by declaring the counter after the processor.
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    // The conditional picks one of the two counters itself, not a copy, so the increment lands in
    // the member.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? starts : ends); }

    juce::AudioProcessorParameter& parameter;
    int starts = 0, ends = 0;
};

// Adds modifier flags to a held left button, since a drag with Shift must still count as a
// left-button drag.
juce::ModifierKeys leftWith (int flags)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | flags);
}
} // namespace

TEST (LabeledKnob, LaysOutKnobCaptionAndValue)
{
    struct Case
    {
        const char* name;
        const char* id;
        const char* caption;
        bool large;
        int width, height;
        juce::Rectangle<int> knob;
        const char* storedCaption;
    };

    // The knob is centred with integer division: (104 - 78) / 2 = 13 for the large size and (80 -
    // 56) / 2 = 12 for the small one. The odd width 81 gives 25 / 2, cut to 12, so the spare pixel
    // falls on the right.
    const Case cases[] = {
        { "large main knob", "correction", "Correction", true, 104, 120, { 13, 2, 78, 78 }, "CORRECTION" },
        { "small detail knob", "flex", "Flex", false, 80, 100, { 12, 2, 56, 56 }, "FLEX" },
        { "odd width", "mix", "Mix", false, 81, 100, { 12, 2, 56, 56 }, "MIX" },
        { "two words", "noteTrans", "Note Trans", true, 104, 120, { 13, 2, 78, 78 }, "NOTE TRANS" },
    };

    VocalynxProcessor processor;
    vocalynx::VocalynxLookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        vocalynx::LabeledKnob knob (processor.apvts, c.id, c.caption, c.large);
        knob.setBounds (0, 0, c.width, c.height);
        guitest::ScopedLookAndFeel scoped { knob, lookAndFeel };

        EXPECT_EQ (knob.slider.getBounds(), c.knob) << c.name;
        EXPECT_EQ (knob.getLabelText(), c.storedCaption) << c.name;
        EXPECT_TRUE (knob.isBound()) << c.name;

        // The caption sits in (0, bottom + 2, width, 15), the value text in
        // (0, bottom + 18, width, 16).
        const auto image = guitest::renderOver (knob, Palette::panelRed);
        // The picture at three times the size is only saved for people to look at. The checks
        // below use the image at normal size, where one pixel is one layout unit.
        guitest::savePng (guitest::renderOver (knob, Palette::panelRed, 3.0f),
                          juce::String ("labeled-knob-") + juce::String (c.name).replace (" ", "-") + "@3x");
        const auto bottom = c.knob.getBottom();
        // Starts below the knob, so nothing drawn on the knob itself can pass for text.
        const auto rows = inkRows (image, bottom);
        EXPECT_TRUE (anyRowIn (rows, bottom + 2, bottom + 17)) << c.name;
        EXPECT_TRUE (anyRowIn (rows, bottom + 18, bottom + 34)) << c.name;
        EXPECT_TRUE (allRowsIn (rows, bottom + 2, bottom + 34)) << c.name;
        // Covers the last caption row, the empty row between the two areas and the first value
        // row. For the small knob, whose bottom is 58, these are rows 74, 75 and 76.
        EXPECT_FALSE (anyRowIn (rows, bottom + 16, bottom + 19)) << c.name << ": caption and value run together";
    }
}

TEST (LabeledKnob, ShowsTheParameterValueTextAndRepaintsOnHostChanges)
{
    struct Case
    {
        const char* id;
        float start, value;
        const char* text;
    };

    // Each start differs from its value, so there is a real change to report. The texts also pin
    // the formatting: a plus sign for a positive shift, and units with or without a space.
    const Case cases[] = {
        { "mix", 50.0f, 100.0f, "100%" },
        { "formant", 0.0f, 3.0f, "+3 st" },
        { "formant", 0.0f, -12.0f, "-12 st" },
        { "correction", 100.0f, 40.0f, "40%" },
    };

    VocalynxProcessor processor;

    for (const auto& c : cases)
    {
        vocalynx::LabeledKnob knob (processor.apvts, c.id, c.id, false);
        knob.setBounds (0, 0, 80, 100);
        // JUCE drops repaint requests of a component that is not visible, so without this the
        // counter would stay at 0.
        knob.setVisible (true);
        processor.setParameterPlain (c.id, c.start);
        // Installed after the start value is set, so only the change under test is counted.
        auto& repaints = guitest::RepaintCounter::installOn (knob);

        processor.setParameterPlain (c.id, c.value);

        EXPECT_EQ (knob.slider.getTextFromValue (knob.slider.getValue()), c.text) << c.id;
        // Exactly one: none would leave an old value text on screen, and more would mean redundant
        // repaints for a single host change.
        EXPECT_EQ (repaints.wholeRepaints, 1) << c.id;
    }
}

// Feeds presses, moves and releases straight to the slider's handlers. The expected values follow
// from 0.0055 of the normalised range per pixel, and 0.0008 with Shift.
TEST (LabeledKnob, VerticalDragMovesTheParameterByAFixedShareOfTheRange)
{
    struct Case
    {
        const char* name;
        const char* id;
        float start;
        std::vector<juce::Point<float>> path; // positions after the press at (28, 100)
        juce::ModifierKeys mods;
        float expected;
    };

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    // 100 px up adds 0.55, so 0.2 becomes 0.75, and with Shift it adds 0.08. 182 px give 1.001,
    // held at 1, while 181 px give 0.9955. In "back from the top end" the value stops at 1.0 and
    // the way back counts from there: 1.0 - 50 * 0.0055 = 0.725. Counting from the press would
    // give 0.9 + 0.275 and stay at 1.0. The skewed range moves by the same share, because the drag
    // works on the normalised value.
    const Case cases[] = {
        { "100 px up", "correction", 0.2f, { { 28, 0 } }, left, 0.75f },
        { "100 px up in ten moves", "correction", 0.2f, { { 28, 90 }, { 28, 80 }, { 28, 70 }, { 28, 60 }, { 28, 50 }, { 28, 40 }, { 28, 30 }, { 28, 20 }, { 28, 10 }, { 28, 0 } }, left, 0.75f },
        { "100 px down", "correction", 0.8f, { { 28, 200 } }, left, 0.25f },
        { "up and back down", "correction", 0.4f, { { 28, 50 }, { 28, 100 } }, left, 0.4f },
        { "Shift, 100 px up", "correction", 0.2f, { { 28, 0 } }, leftWith (juce::ModifierKeys::shiftModifier), 0.28f },
        { "right button", "correction", 0.2f, { { 28, 0 } }, right, 0.2f },
        { "horizontal movement", "correction", 0.2f, { { 200, 100 }, { -150, 100 } }, left, 0.2f },
        { "stops at the top", "correction", 0.9f, { { 28, 0 }, { 28, -100 } }, left, 1.0f },
        { "stops at the bottom", "correction", 0.1f, { { 28, 200 } }, left, 0.0f },
        { "back from the top end", "correction", 0.9f, { { 28, 0 }, { 28, 50 } }, left, 0.725f },
        { "full sweep in 182 px", "correction", 0.0f, { { 28, -82 } }, left, 1.0f },
        { "181 px is just short of it", "correction", 0.0f, { { 28, -81 } }, left, 0.9955f },
        { "skewed range", "speed", 0.2f, { { 28, 0 } }, left, 0.75f },
        { "stepped range", "formant", 0.25f, { { 28, 0 } }, left, 0.8f },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case, so no value carries over from the drag before.
        VocalynxProcessor processor;
        vocalynx::LabeledKnob knob (processor.apvts, c.id, c.id, false);
        knob.setBounds (0, 0, 80, 100);
        setNormalised (processor, c.id, c.start);
        GestureCounter gestures { *processor.apvts.getParameter (c.id) };

        auto& slider = knob.slider;
        slider.mouseDown (mouseEvent (slider, { 28, 100 }, c.mods));

        for (const auto& p : c.path)
            slider.mouseDrag (mouseEvent (slider, p, c.mods));

        // The release comes at the last drag position, so it adds no movement of its own.
        slider.mouseUp (mouseEvent (slider, c.path.back(), c.mods));

        EXPECT_NEAR (normalised (processor, c.id), c.expected, 1.0e-3f) << c.name;
        // Holds for every case, the right button included: a drag of many moves is still one
        // gesture, and each start has its end, so a host recording automation is not left with an
        // open one.
        EXPECT_EQ (gestures.starts, 1) << c.name;
        EXPECT_EQ (gestures.ends, 1) << c.name;
    }
}

TEST (LabeledKnob, DisabledKnobIgnoresDrags)
{
    VocalynxProcessor processor;
    juce::Component parent;
    vocalynx::LabeledKnob knob (processor.apvts, "correction", "Correction", true);
    parent.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 104, 120);
    setNormalised (processor, "correction", 0.3f);

    // Only the parent is disabled. A JUCE component counts as disabled when any of its parents is,
    // so the slider has to ask isEnabled() and not rely on a flag of its own.
    parent.setEnabled (false);
    auto& slider = knob.slider;
    // Calling the handlers directly bypasses JUCE's own event dispatch, so the slider itself must
    // turn the events down. At the small knob's rate this drag would lead to 0.3 + 0.55 = 0.85.
    slider.mouseDown (mouseEvent (slider, { 39, 100 }));
    slider.mouseDrag (mouseEvent (slider, { 39, 0 }));
    slider.mouseUp (mouseEvent (slider, { 39, 0 }));

    EXPECT_FLOAT_EQ (normalised (processor, "correction"), 0.3f);
}

TEST (LabeledSliders, DoubleClickAndAltClickReturnToTheDefault)
{
    enum class Kind
    {
        knob,
        horizontal
    };

    enum class Action
    {
        doubleClick,
        altClick,
        plainClick
    };

    struct Case
    {
        const char* name;
        Kind kind;
        const char* id;
        float start, expected;
        Action action;
    };

    // Each start is away from the default, so a reset that does nothing fails. The plain click
    // expects the start value back, which shows that Alt or the second click causes the reset, not
    // the press.
    const Case cases[] = {
        { "knob double-click, correction", Kind::knob, "correction", 30.0f, 100.0f, Action::doubleClick },
        { "knob Alt-click, correction", Kind::knob, "correction", 30.0f, 100.0f, Action::altClick },
        { "knob double-click, formant", Kind::knob, "formant", 5.0f, 0.0f, Action::doubleClick },
        { "knob double-click, skewed speed", Kind::knob, "speed", 250.0f, 0.0f, Action::doubleClick },
        { "knob plain click keeps the value", Kind::knob, "correction", 30.0f, 30.0f, Action::plainClick },
        { "slider double-click, vibrato rate", Kind::horizontal, "vibRate", 8.0f, 5.5f, Action::doubleClick },
        { "slider Alt-click, low cut", Kind::horizontal, "lowCut", 200.0f, 20.0f, Action::altClick },
        { "slider double-click, sensitivity", Kind::horizontal, "sensitivity", 10.0f, 60.0f, Action::doubleClick },
    };

    for (const auto& c : cases)
    {
        VocalynxProcessor processor;
        const auto widget = guitest::knobOrSlider (processor.apvts, c.id, c.kind == Kind::knob);
        juce::Slider* const slider = widget.slider;

        processor.setParameterPlain (c.id, c.start);
        // Makes sure the start value arrived. Otherwise a parameter still at its default would let
        // the reset cases pass without any reset.
        ASSERT_FLOAT_EQ (plain (processor, c.id), c.start) << c.name;

        const auto centre = slider->getLocalBounds().getCentre().toFloat();

        switch (c.action)
        {
            case Action::doubleClick:
                guitest::doubleClick (*slider, centre);
                break;
            case Action::altClick:
                guitest::altClick (*slider, centre);
                break;
            case Action::plainClick:
                slider->mouseDown (mouseEvent (*slider, centre));
                slider->mouseUp (mouseEvent (*slider, centre));
                break;
        }

        EXPECT_NEAR (plain (processor, c.id), c.expected, 1.0e-3f) << c.name;
    }
}

// A control with an unknown id must still be built and keep its caption and items. It merely
// reports that it is not bound.
TEST (LabeledSliders, UnknownParameterLeavesTheControlUnbound)
{
    VocalynxProcessor processor;
    vocalynx::LabeledKnob knob (processor.apvts, "noSuchParameter", "Ghost", false);
    vocalynx::LabeledHSlider slider (processor.apvts, "noSuchParameter", "Ghost");
    vocalynx::LabeledToggle toggle (processor.apvts, "noSuchParameter", "Ghost");
    vocalynx::LabeledCombo combo (processor.apvts, "noSuchParameter", "Ghost", { "One", "Two" });

    EXPECT_FALSE (knob.isBound());
    EXPECT_FALSE (slider.isBound());
    EXPECT_FALSE (toggle.isBound());
    EXPECT_FALSE (combo.isBound());
    EXPECT_EQ (combo.box.getNumItems(), 2);
    EXPECT_EQ (knob.getLabelText(), "GHOST");

    // Without a bound default, a double-click changes nothing.
    knob.setBounds (0, 0, 80, 100);
    // Set without notification, as a mark to compare with afterwards: a reset to any other value
    // would show.
    knob.slider.setValue (3.0, juce::dontSendNotification);
    knob.slider.mouseDoubleClick (mouseEvent (knob.slider, { 28, 28 }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 3.0);
}

TEST (LabeledHSlider, LaysOutTrackCaptionAndValue)
{
    VocalynxProcessor processor;
    vocalynx::VocalynxLookAndFeel lookAndFeel;
    vocalynx::LabeledHSlider slider (processor.apvts, "vibRate", "Rate");
    slider.setBounds (0, 0, 200, 60);
    guitest::ScopedLookAndFeel scoped { slider, lookAndFeel };

    // The track starts at row 24, just where the text row ends (10 + 14), so the scan of rows 0 to
    // 23 below sees no part of it.
    EXPECT_EQ (slider.slider.getBounds(), juce::Rectangle<int> (0, 24, 200, 26));
    EXPECT_EQ (slider.getLabelText(), "RATE");
    EXPECT_EQ (slider.slider.getTextFromValue (slider.slider.getValue()), "5.5 Hz");

    const auto image = guitest::renderOver (slider, Palette::panelRed);
    guitest::savePng (guitest::renderOver (slider, Palette::panelRed, 3.0f), "labeled-hslider@3x");

    // Caption (left) and value (right) share the row (0, 10, width, 14).
    int leftmost = 200, rightmost = -1;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 200; ++x)
            if (const auto p = image.getPixelAt (x, y); p.getGreen() > 200)
            {
                EXPECT_GE (y, 10);
                leftmost = std::min (leftmost, x);
                rightmost = std::max (rightmost, x);
            }

    // The start values 200 and -1 make both checks fail when no text is drawn. Ink must come
    // within 3 px of the left edge and 5 px of the right one, so both texts have to reach their
    // own side.
    EXPECT_LT (leftmost, 3);
    EXPECT_GT (rightmost, 194);
}

TEST (LabeledToggle, LaysOutTheSwitchAndFollowsItsParameter)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> button;
    };

    // The switch is always 54 x 30 and centred across, with halves cut: (55 - 54) / 2 = 0. The
    // heights agree with centring a block of 51 px, made of the switch, a gap of 6 and the caption
    // of 15: (70 - 51) / 2 = 9.
    const Case cases[] = {
        { 80, 70, { 13, 9, 54, 30 } },
        { 100, 94, { 23, 21, 54, 30 } },
        { 55, 60, { 0, 4, 54, 30 } },
    };

    VocalynxProcessor processor;

    for (const auto& c : cases)
    {
        vocalynx::LabeledToggle toggle (processor.apvts, "cleanOn", "Clean");
        toggle.setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (toggle.button.getBounds(), c.button) << c.width << " x " << c.height;
        EXPECT_EQ (toggle.getLabelText(), "CLEAN");
    }

    vocalynx::VocalynxLookAndFeel lookAndFeel;
    vocalynx::LabeledToggle toggle (processor.apvts, "cleanOn", "Clean");
    toggle.setBounds (0, 0, 80, 70);
    guitest::ScopedLookAndFeel scoped { toggle, lookAndFeel };
    EXPECT_FALSE (toggle.button.getToggleState());

    // A click ends in the button switching its state with a notification;
    // the attachment passes it to the parameter.
    toggle.button.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain (processor, "cleanOn"), 1.0f);

    // The other direction, from parameter to button. Going to 0 and then back to 1 shows that both
    // changes arrive, and gives a picture of each state.
    processor.setParameterPlain ("cleanOn", 0.0f);
    EXPECT_FALSE (toggle.button.getToggleState());
    const auto off = guitest::renderOver (toggle, Palette::panelRed);

    processor.setParameterPlain ("cleanOn", 1.0f);
    EXPECT_TRUE (toggle.button.getToggleState());
    const auto on = guitest::renderOver (toggle, Palette::panelRed);
    guitest::savePng (guitest::renderOver (toggle, Palette::panelRed, 3.0f), "labeled-toggle-on@3x");

    // The track's left end (the thumb is at the right when on) and the
    // caption under the switch at (0, 45, width, 15).
    EXPECT_TRUE (pixelNear (on, 13 + 14, 9 + 15, juce::Colour (0xFFFF8A8E), 1));
    // When off, the thumb is at the left, so the bare track is sampled at the right end instead.
    EXPECT_TRUE (pixelNear (off, 13 + 54 - 14, 9 + 15, juce::Colour (0xFF5E070B), 1));
    // The switch ends at row 39 (9 + 30), so starting at 40 leaves its bright parts out of the
    // ink.
    const auto rows = inkRows (on, 40);
    EXPECT_TRUE (anyRowIn (rows, 45, 60));
    EXPECT_TRUE (allRowsIn (rows, 45, 60));
}

TEST (LabeledCombo, BoxBoundsItemsAndBinding)
{
    struct Case
    {
        int height;
        juce::Rectangle<int> box;
    };

    // The box takes what is left under the 16 px caption row, at most 34 and never below 0: 52 -
    // 16 = 36 becomes 34, 40 - 16 = 24 stays, and 10 - 16 = -6 becomes 0.
    const Case cases[] = {
        { 52, { 0, 16, 150, 34 } },
        { 40, { 0, 16, 150, 24 } },
        { 60, { 0, 16, 150, 34 } },
        { 10, { 0, 16, 150, 0 } },
    };

    VocalynxProcessor processor;

    for (const auto& c : cases)
    {
        vocalynx::LabeledCombo combo (processor.apvts, "scale", "Scale", scaleNames());
        combo.setBounds (0, 0, 150, c.height);
        EXPECT_EQ (combo.box.getBounds(), c.box) << c.height;
    }

    vocalynx::LabeledCombo combo (processor.apvts, "scale", "Scale", scaleNames());
    EXPECT_EQ (combo.getLabelText(), "SCALE");
    EXPECT_TRUE (combo.box.getName().isEmpty());
    ASSERT_EQ (combo.box.getNumItems(), scaleNames().size());

    // Item ids are the index plus 1, because JUCE keeps id 0 for "nothing selected".
    for (int i = 0; i < scaleNames().size(); ++i)
    {
        EXPECT_EQ (combo.box.getItemId (i), i + 1);
        EXPECT_EQ (combo.box.getItemText (i), scaleNames()[i]);
    }

    EXPECT_EQ (combo.box.getSelectedId(), 1);

    processor.setParameterPlain ("scale", 10.0f);
    EXPECT_EQ (combo.box.getText(), "Harmonic Minor");

    // Id 3 is index 2, and the parameter holds the index, hence 2.0 below. The synchronous
    // notification makes the attachment run before the call returns.
    combo.box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain (processor, "scale"), 2.0f);
}

TEST (LabeledCombo, PictureOfTheSelector)
{
    VocalynxProcessor processor;
    vocalynx::VocalynxLookAndFeel lookAndFeel;
    vocalynx::LabeledCombo combo (processor.apvts, "key", "Key", noteNames());
    combo.setBounds (0, 0, 150, 52);
    guitest::ScopedLookAndFeel scoped { combo, lookAndFeel };
    processor.setParameterPlain ("key", 9.0f);

    const auto image = guitest::renderOver (combo, Palette::panelRed);
    guitest::savePng (guitest::renderOver (combo, Palette::panelRed, 3.0f), "labeled-combo@3x");

    // The box body below its text, and the caption row above the box.
    EXPECT_TRUE (pixelNear (image, 110, 16 + 30, guitest::mix (juce::Colour (0xFF96252A), juce::Colour (0xFF6E080D), 30.5f / 34.0f), 3));
    EXPECT_EQ (combo.box.getText(), "A");

    int captionInk = 0;
    // Rows 0 to 13 end above the box at row 16, so only the caption can add to the count.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 60; ++x)
            captionInk += image.getPixelAt (x, y).getGreen() > 150 ? 1 : 0;

    EXPECT_GT (captionInk, 5);
}

TEST (InfoText, RepaintsOnlyWhenTheProvidedTextChanges)
{
    struct Case
    {
        const char* name;
        std::vector<juce::String> texts; // what the provider returns on each refresh
        int expectedRepaints;
    };

    // The value text starts empty, so two empty texts cause no repaint, while the first non-empty
    // one always does. A, B, B, C makes three changes, the repeated B being skipped.
    const Case cases[] = {
        { "same text every time", { "1204 samples", "1204 samples", "1204 samples" }, 1 },
        { "changing text", { "A", "B", "B", "C" }, 3 },
        { "empty text", { "", "" }, 0 },
        { "case matters", { "on", "On" }, 2 },
    };

    for (const auto& c : cases)
    {
        size_t call = 0;
        // The provider counts its calls and holds on the last text if called too often, so surplus
        // calls show in the count and do not read past the end. It needs at least one text.
        vocalynx::InfoText info ("Latency", [&] { return c.texts[std::min (call++, c.texts.size() - 1)]; });
        info.setBounds (0, 0, 150, 94);
        info.setVisible (true);
        auto& repaints = guitest::RepaintCounter::installOn (info);

        EXPECT_TRUE (info.getValueText().isEmpty()) << c.name;

        for (size_t i = 0; i < c.texts.size(); ++i)
            info.refresh();

        // One call for each refresh and none from construction, layout or showing.
        EXPECT_EQ (call, c.texts.size()) << c.name;
        EXPECT_EQ (info.getValueText(), c.texts.back()) << c.name;
        EXPECT_EQ (repaints.wholeRepaints, c.expectedRepaints) << c.name;
    }

    // With no provider to ask, refresh() must be harmless and leave the value empty.
    vocalynx::InfoText withoutProvider ("Nothing", {});
    withoutProvider.refresh();
    EXPECT_TRUE (withoutProvider.getValueText().isEmpty());
    EXPECT_EQ (withoutProvider.getTitle(), "Nothing");
}

TEST (InfoText, PictureShowsTitleAboveValue)
{
    vocalynx::InfoText info ("Latency", [] { return juce::String ("25.1 ms"); });
    info.setBounds (0, 0, 150, 94);
    info.refresh();

    const auto image = guitest::renderOver (info, Palette::panelRed);
    guitest::savePng (guitest::renderOver (info, Palette::panelRed, 3.0f), "info-text@3x");

    // Title in (0, 25, width, 13) in blush, value in (0, 41, width, 24) in white.
    const auto rows = inkRows (image, 0);
    EXPECT_TRUE (anyRowIn (rows, 25, 38));
    EXPECT_TRUE (anyRowIn (rows, 41, 65));
    // The title covers rows 25 to 37 and the value rows 41 to 64. Nothing may be drawn above or
    // below them.
    EXPECT_TRUE (allRowsIn (rows, 25, 65));
}

TEST (IconButton, BodyFollowsToggleStateAndShapeAndCallsThePainter)
{
    struct Case
    {
        const char* name;
        bool on, round;
        juce::uint32 top, bottom;
    };

    const Case cases[] = {
        { "off, rounded rectangle", false, false, 0xFF791D22, 0xFF5D060A },
        { "on, rounded rectangle", true, false, 0xFFF5D9DA, 0xFFD4BABA },
        { "off, round", false, true, 0xFF791D22, 0xFF5D060A },
        { "on, round", true, true, 0xFFF5D9DA, 0xFFD4BABA },
    };

    for (const auto& c : cases)
    {
        // No painter is given, so the centre column shows the bare body and its gradient can be
        // sampled there.
        vocalynx::IconButton button ("undo", {}, c.round);
        button.setBounds (0, 0, 40, 40);
        button.setToggleState (c.on, juce::dontSendNotification);
        EXPECT_EQ (button.getName(), "undo");
        EXPECT_EQ (button.hasRoundBody(), c.round);

        const auto image = guitest::renderOver (button, Palette::panelRed);
        guitest::savePng (guitest::renderOver (button, Palette::panelRed, 3.0f),
                          juce::String ("icon-button-") + juce::String (c.name).replace (", ", "-").replace (" ", "-") + "@3x");

        // Down the centre column the body runs from top to bottom colour.
        EXPECT_TRUE (pixelNear (image, 20, 3, guitest::mix (juce::Colour (c.top), juce::Colour (c.bottom), 3.0f / 39.0f), 2)) << c.name;
        // The body is inset by half a pixel, so it runs from 0.5 to 39.5. The centre of row 20 is
        // at 20.5, which is 20 of 39 px down, hence the divisor 39 and not 40.
        EXPECT_TRUE (pixelNear (image, 20, 20, guitest::mix (juce::Colour (c.top), juce::Colour (c.bottom), 20.0f / 39.0f), 2)) << c.name;
        EXPECT_TRUE (pixelNear (image, 20, 36, guitest::mix (juce::Colour (c.top), juce::Colour (c.bottom), 36.0f / 39.0f), 2)) << c.name;

        // The corner shows the background for a round body only.
        EXPECT_EQ (image.getPixelAt (2, 2) == Palette::panelRed, c.round) << c.name;
    }

    juce::Rectangle<float> paintedArea;
    std::vector<bool> paintedStates;
    // The painter writes to the two variables above by reference. They are declared before the
    // button, so they outlive it.
    vocalynx::IconButton button (
        "ab", [&] (juce::Graphics& g, juce::Rectangle<float> area, bool on) {
            paintedArea = area;
            paintedStates.push_back (on);
            g.setColour (juce::Colours::lime);
            g.fillRect (area.reduced (12.0f));
        },
        false);
    button.setBounds (0, 0, 60, 30);

    guitest::render (button);
    // Changed between two renders, so the recorded states must read false, then true. A painter
    // called twice in one render would add an entry and fail the comparison.
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = guitest::render (button);

    EXPECT_EQ (paintedArea, juce::Rectangle<float> (0.5f, 0.5f, 59.0f, 29.0f));
    EXPECT_EQ (paintedStates, (std::vector<bool> { false, true }));
    // The painter fills the 59 x 29 area reduced by 12 on each side, which is 35 x 5 from (12.5,
    // 12.5). Pixel (30, 15) lies wholly inside, so its colour is exact, with no blending at the
    // edge.
    EXPECT_EQ (image.getPixelAt (30, 15), juce::Colours::lime);
}
