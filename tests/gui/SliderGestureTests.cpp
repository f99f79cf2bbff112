/*
 * Drives knobs and sliders with synthetic mouse events and checks both the parameter value they
 * leave behind and the gestures a host would see. Both tests walk a table of cases, and each case
 * gets a fresh processor, so no value carries over from one row to the next. A case binds a widget
 * to a parameter, sets the start value, puts a GestureRecorder on that parameter and then calls
 * the mouse handlers directly. The recorder comes after the start value so that its counts cover
 * the mouse action alone.
 */
#include "GuiTestSupport.h"
#include "support/GestureRecorder.h"

#include <gui/LabeledKnob.h>
#include <plugin/VocalynxProcessor.h>

using guitest::mouseEvent;

namespace
{
// Reads the value in the parameter's own units rather than normalised to 0..1, so the tables can
// state 5 Hz or 55 as such. The id must belong to an existing parameter, because the returned
// pointer is dereferenced at once.
float plain (VocalynxProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

juce::ModifierKeys leftWith (int flags)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | flags);
}

// Presses at y = 200, drags in equal steps of the given pixels (up when
// positive) and releases.
void dragInSteps (juce::Slider& slider, float pixelsPerMove, int moves, juce::ModifierKeys mods)
{
    const float x = 28.0f;
    // Screen y grows downwards, so a positive step lowers it: 100 moves of 3 px end at y = -100.
    // Leaving the knob's 100 px height does not matter, since the handlers are called directly and
    // no hit test takes place.
    float y = 200.0f;
    slider.mouseDown (mouseEvent (slider, { x, y }, mods));
    for (int i = 0; i < moves; ++i)
    {
        y -= pixelsPerMove;
        slider.mouseDrag (mouseEvent (slider, { x, y }, mods));
    }
    // The release repeats the last drag position, so it adds no travel of its own.
    slider.mouseUp (mouseEvent (slider, { x, y }, mods));
}
} // namespace

// A drag moves the knob by the whole travel since the press, however it is
// cut into mouse events: a stepped knob must not round each small move away,
// and a full sweep takes the same travel on every knob.
TEST (KnobDrag, ManySmallMovesAddUpOnSteppedAndContinuousKnobs)
{
    struct Case
    {
        const char* name;
        const char* id;
        float start;
        float pixelsPerMove;
        int moves;
        bool fine;
        float expected;
    };

    // One move can be smaller than a knob's step: 1 px on the vibrato rate is 0.0055 of 9 Hz,
    // about 0.05 Hz, while the results lie on tenths. The total is what gets rounded: 1 + 3.96 =
    // 4.96 gives 5.0, and 10 - 3.96 = 6.04 gives 6.0. The 182-move sweep covers 1.001 of the range
    // and ends at the maximum.
    const Case cases[] = {
        // 80 px at 0.0055 of the range: 0.44 of 9 Hz = 3.96 Hz.
        { "vibrato rate, 80 one-pixel moves up", "vibRate", 1.0f, 1.0f, 80, false, 5.0f },
        { "vibrato rate, 80 one-pixel moves down", "vibRate", 10.0f, -1.0f, 80, false, 6.0f },
        { "vibrato rate, full sweep in 182 one-pixel moves", "vibRate", 1.0f, 1.0f, 182, false, 10.0f },
        // 100 px at 0.0008 of the range: 0.08 of 24 st = 1.92 st.
        { "formant, Shift, 100 one-pixel moves up", "formant", 0.0f, 1.0f, 100, true, 1.9f },
        // 300 px with Shift: 0.24 of 24 st = 5.76 st.
        { "formant, Shift, 100 three-pixel moves up", "formant", 0.0f, 3.0f, 100, true, 5.8f },
        { "formant, Shift, 100 half-pixel moves down", "formant", 0.0f, -0.5f, 100, true, -1.0f },
        // 100 px: 0.55 of 24 st = 13.2 st.
        { "formant, 100 one-pixel moves up", "formant", -12.0f, 1.0f, 100, false, 1.2f },
        { "formant, one 100-pixel move up", "formant", -12.0f, 100.0f, 1, false, 1.2f },
        { "correction, 100 one-pixel moves up", "correction", 0.0f, 1.0f, 100, false, 55.0f },
        { "correction, Shift, 100 one-pixel moves up", "correction", 0.0f, 1.0f, 100, true, 8.0f },
    };

    for (const auto& c : cases)
    {
        VocalynxProcessor processor;
        vocalynx::LabeledKnob knob (processor.apvts, c.id, c.id, false);
        knob.setBounds (0, 0, 80, 100);
        processor.setParameterPlain (c.id, c.start);
        GestureRecorder recorder { *processor.apvts.getParameter (c.id) };

        const auto mods = c.fine ? leftWith (juce::ModifierKeys::shiftModifier) : leftWith (0);
        dragInSteps (knob.slider, c.pixelsPerMove, c.moves, mods);

        EXPECT_NEAR (plain (processor, c.id), c.expected, 1.0e-3f) << c.name;
        // The whole drag is one gesture, whether it came as 182 moves or as one.
        EXPECT_EQ (recorder.starts, 1) << c.name;
        EXPECT_EQ (recorder.ends, 1) << c.name;
        EXPECT_EQ (recorder.changesOutsideGestures, 0) << c.name;
    }
}

// Every value change a slider makes happens inside a begin/end pair, so that
// a host records it as one user edit; none is left open.
TEST (SliderGestures, EveryInteractionChangesValuesOnlyInsideGesturePairs)
{
    enum class Widget
    {
        knob,
        horizontal
    };

    enum class Action
    {
        drag,
        doubleClick,
        altClick,
        altClickThenDrag
    };

    struct Case
    {
        const char* name;
        Widget widget;
        const char* id;
        float start;
        Action action;
        float expected;
    };

    // The start value differs from the expected one in every row, so a widget that ignores the
    // mouse fails.
    const Case cases[] = {
        { "knob drag", Widget::knob, "mix", 40.0f, Action::drag, 95.0f },
        { "knob double-click reset", Widget::knob, "mix", 40.0f, Action::doubleClick, 100.0f },
        { "knob Alt-click reset", Widget::knob, "mix", 40.0f, Action::altClick, 100.0f },
        { "knob Alt-click then drag keeps the reset", Widget::knob, "mix", 40.0f, Action::altClickThenDrag, 100.0f },
        { "stepped knob Alt-click then drag keeps the reset", Widget::knob, "formant", 6.0f, Action::altClickThenDrag, 0.0f },
        { "slider double-click reset", Widget::horizontal, "sensitivity", 10.0f, Action::doubleClick, 60.0f },
        { "slider Alt-click reset", Widget::horizontal, "lowCut", 200.0f, Action::altClick, 20.0f },
        { "slider Alt-click then drag keeps the reset", Widget::horizontal, "cleanup", 30.0f, Action::altClickThenDrag, 0.0f },
    };

    const auto alt = leftWith (juce::ModifierKeys::altModifier);

    for (const auto& c : cases)
    {
        VocalynxProcessor processor;
        const auto widget = guitest::knobOrSlider (processor.apvts, c.id, c.widget == Widget::knob);
        juce::Slider* const slider = widget.slider;
        processor.setParameterPlain (c.id, c.start);
        GestureRecorder recorder { *processor.apvts.getParameter (c.id) };

        const auto centre = slider->getLocalBounds().getCentre().toFloat();
        switch (c.action)
        {
            case Action::drag:
                // Ten moves of 10 px make 100 px, which is 0.55 of the range: 40 + 55 = 95 for the
                // mix.
                dragInSteps (*slider, 10.0f, 10, leftWith (0));
                break;
            case Action::doubleClick:
                guitest::doubleClick (*slider, centre);
                break;
            case Action::altClick:
                guitest::altClick (*slider, centre);
                break;
            case Action::altClickThenDrag:
                slider->mouseDown (mouseEvent (*slider, centre, alt));
                // Alt stays held while the mouse moves along both axes, so the travel would show
                // on a vertical knob as well as on a horizontal slider if the drag still had an
                // effect after the reset.
                for (int i = 1; i <= 10; ++i)
                    slider->mouseDrag (mouseEvent (*slider, centre.translated (10.0f * (float) i, 5.0f * (float) i), alt));
                slider->mouseUp (mouseEvent (*slider, centre.translated (100.0f, 50.0f), alt));
                break;
        }

        EXPECT_NEAR (plain (processor, c.id), c.expected, 1.0e-3f) << c.name;
        // Without a recorded change the pair checks below would hold for a widget that did
        // nothing.
        EXPECT_GT (recorder.changes, 0) << c.name;
        // More than one pair is allowed here, unlike in the drag test, as long as each start has
        // its end.
        EXPECT_GE (recorder.starts, 1) << c.name;
        EXPECT_EQ (recorder.starts, recorder.ends) << c.name;
        EXPECT_FALSE (recorder.open) << c.name;
        EXPECT_EQ (recorder.changesOutsideGestures, 0) << c.name;
    }
}
