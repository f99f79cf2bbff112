#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vocalynx
{
// Draws every standard framework control of the window in the plug-in's red
// style. Stateless apart from its colour table: nothing drawn depends on an
// earlier call. Message thread only.
class VocalynxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // A button whose "style" property holds this text is drawn in the light
    // learn style.
    static constexpr const char* styleProperty = "style";
    static constexpr const char* learnStyle = "learn";

    VocalynxLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    static bool isLearnStyle (const juce::Button&);

    // Radius of the knob body for a rotary slider of the given size.
    static float knobBodyRadius (float width, float height) noexcept;

    struct SwitchGeometry
    {
        juce::Rectangle<float> track;
        float thumbRadius;
    };

    // The pill track and thumb radius of a switch of the given size.
    static SwitchGeometry switchGeometry (float width, float height) noexcept;

    // Alpha factor of controls that are disabled themselves or through a parent.
    static float enabledFactor (const juce::Component&) noexcept;
};
} // namespace vocalynx
