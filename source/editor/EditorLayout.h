/*
 * Keeps the geometry of the editor in one place. Rectangles are x, y, width and height in absolute
 * design coordinates, while the offsets and insets count from the edges of a panel. The functions
 * at the end combine the two, so moving keyboardPanel or knobPanel also moves the bounds computed
 * from it.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// Fixed rectangles of the editor's 1000 x 830 design space, shared by the
// layout code and the background painting.
namespace EditorLayout
{
// The full-width areas run from 24 to 24 + 952 = 976, which leaves a margin of 24 on both sides.
inline const juce::Rectangle<int> displayArea { 24, 66, 952, 190 };
inline const juce::Rectangle<int> keyboardPanel { 24, 338, 952, 168 };
inline const juce::Rectangle<int> knobPanel { 24, 518, 952, 146 };
inline const juce::Rectangle<int> tabArea { 24, 676, 952, 32 };
inline const juce::Rectangle<int> pagePanel { 24, 714, 952, 102 };

// The header buttons stand 8 apart: this one ends at 646 and the next starts at 654. Widening one
// means moving its neighbours.
inline const juce::Rectangle<int> uiSizeButton { 606, 18, 40, 28 };
inline const juce::Rectangle<int> presetButton { 654, 18, 100, 28 };
inline const juce::Rectangle<int> abButton { 762, 18, 52, 28 };
inline const juce::Rectangle<int> bypassButton { 822, 18, 80, 28 };
inline const juce::Rectangle<int> settingsButton { 910, 18, 34, 28 };

inline const juce::Rectangle<int> keyCombo { 24, 272, 150, 52 };
inline const juce::Rectangle<int> scaleCombo { 186, 272, 270, 52 };
inline const juce::Rectangle<int> midiFollowButton { 468, 288, 40, 34 };
inline const juce::Rectangle<int> learnButton { 522, 288, 262, 34 };
inline const juce::Rectangle<int> referenceCombo { 798, 272, 178, 52 };

inline constexpr int keyboardInsetX = 12;
inline constexpr int keyboardInsetY = 10;

// The pitch is the distance between left edges, so it must exceed the width: 118 - 104 leaves a
// gap of 14.
inline constexpr int mainKnobOffsetX = 18, mainKnobOffsetY = 14, mainKnobPitch = 118;
inline constexpr int mainKnobWidth = 104, mainKnobHeight = 120;
inline constexpr int detailKnobOffsetX = 440, detailKnobOffsetY = 28, detailKnobPitch = 102;
inline constexpr int detailKnobWidth = 80, detailKnobHeight = 100;
// 400 lies between the end of the third main knob, 18 + 2 * 118 + 104 = 358, and the first detail
// knob at 440.
inline constexpr int knobDividerOffsetX = 400, knobDividerInsetY = 18;

inline const juce::Rectangle<int> titleArea { 28, 16, 260, 32 };
inline constexpr int byLineGap = 14, byLineY = 25, byLineWidth = 260, byLineHeight = 16;
inline const juce::Point<float> gearCentre { 962.0f, 32.0f };
inline constexpr float gearRadius = 10.0f;
// The captions end at 272 + 13 = 285, just above the buttons that start at 288.
inline const juce::Rectangle<int> midiCaption { 468, 272, 60, 13 };
inline const juce::Rectangle<int> autoDetectCaption { 524, 272, 200, 13 };
inline constexpr float panelCorner = 10.0f;

// Currently gives 36, 348, 928, 148; the lower limit of 0 rules out negative sizes if the insets
// outgrow the panel.
inline juce::Rectangle<int> keyboardBounds()
{
    return { keyboardPanel.getX() + keyboardInsetX, keyboardPanel.getY() + keyboardInsetY,
             std::max (0, keyboardPanel.getWidth() - 2 * keyboardInsetX),
             std::max (0, keyboardPanel.getHeight() - 2 * keyboardInsetY) };
}

inline juce::Rectangle<int> mainKnobBounds (int k)
{
    return { knobPanel.getX() + mainKnobOffsetX + mainKnobPitch * k, knobPanel.getY() + mainKnobOffsetY,
             mainKnobWidth, mainKnobHeight };
}

// k counts from 0. The fifth knob, k = 4, starts at 24 + 440 + 408 = 872 and ends at 952, inside
// the panel's right edge of 976.
inline juce::Rectangle<int> detailKnobBounds (int k)
{
    return { knobPanel.getX() + detailKnobOffsetX + detailKnobPitch * k, knobPanel.getY() + detailKnobOffsetY,
             detailKnobWidth, detailKnobHeight };
}
} // namespace EditorLayout
