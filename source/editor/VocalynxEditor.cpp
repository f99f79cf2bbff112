/*
 * Assembles the plug-in window: the constructor fills `root` with the controls, sets the size
 * limits and starts the refresh timer. Controls are children of `root` and placed in design units,
 * so a new window size changes one transform in resized() and no control bounds. Painting goes the
 * same way: `root` calls back into paintBackground, which draws title, captions and panels beneath
 * the controls. The size menu closes the loop, since its result sets the window size and so leads
 * back to resized().
 */
#include "VocalynxEditor.h"

#include "../gui/Fonts.h"
#include "../gui/Palette.h"
#include "EditorLayout.h"

namespace
{
using namespace EditorLayout;

constexpr int refreshIntervalMs = 16;
constexpr int tooltipDelayMs = 700;
// These are 0.6 and 1.6 times the 1000 x 830 design size, so both limits agree with the fixed
// aspect ratio.
constexpr int minimumWidth = 600, minimumHeight = 498, maximumWidth = 1600, maximumHeight = 1328;
constexpr int scopeScratchSize = VocalynxProcessor::scopeCapacity;
// Each percentage doubles as its menu item ID. IDs must not be 0, because a popup menu reports 0
// when it is dismissed.
constexpr int uiSizePercents[] = { 75, 100, 125, 150 };
// In pixels of window width: 75% is ticked from 747 to 753, so a size that is slightly off still
// counts.
constexpr int uiSizeTickTolerance = 4;

juce::Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }

void paintUiSizeIcon (juce::Graphics& g, juce::Rectangle<float> area, bool)
{
    const auto c = area.getCentre();
    g.setColour (juce::Colours::white);
    g.drawRect (juce::Rectangle<float> (c.x - 9.0f, c.y - 5.0f, 10.0f, 10.0f), 1.6f);

    juce::Path chevron;
    chevron.startNewSubPath (c.x + 4.0f, c.y - 1.5f);
    chevron.lineTo (c.x + 7.0f, c.y + 1.5f);
    chevron.lineTo (c.x + 10.0f, c.y - 1.5f);
    g.strokePath (chevron, juce::PathStrokeType (1.4f));
}

void paintSettingsIcon (juce::Graphics& g, juce::Rectangle<float> area, bool)
{
    const auto c = area.getCentre();
    g.setColour (juce::Colours::white);

    juce::Path handle;
    handle.startNewSubPath (c.x - 5.0f, c.y + 5.0f);
    handle.lineTo (c.x + 2.0f, c.y - 2.0f);
    g.strokePath (handle, juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    constexpr float jawStart = 0.9f;
    juce::Path jaw;
    // Arc angles run clockwise from the top, so leaving out 0.9 radians on either side of zero
    // opens the jaw upwards.
    jaw.addCentredArc (c.x + 3.5f, c.y - 3.5f, 4.0f, 4.0f, 0.0f, jawStart, juce::MathConstants<float>::twoPi - jawStart, true);
    g.strokePath (jaw, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void paintGear (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    constexpr int sectors = 16;
    constexpr float toothDepth = 0.78f;
    constexpr float holeDiameter = 0.64f;

    juce::Path gear;
    // Angle 0 points straight up and angles grow clockwise, hence sine for x and a subtracted
    // cosine for y.
    auto pointAt = [centre] (float angle, float distance) { return juce::Point<float> (centre.x + std::sin (angle) * distance, centre.y - std::cos (angle) * distance); };

    for (int i = 0; i < sectors; ++i)
    {
        // Even sectors lie at the full radius and odd ones at 0.78 of it, so 16 sectors give eight
        // teeth.
        const float u = i % 2 == 0 ? radius : toothDepth * radius;
        const float a0 = (float) i * juce::MathConstants<float>::twoPi / (float) sectors;
        const float a1 = (float) (i + 1) * juce::MathConstants<float>::twoPi / (float) sectors;

        if (i == 0)
            gear.startNewSubPath (pointAt (a0, u));
        else
            gear.lineTo (pointAt (a0, u));

        // Ends the sector at its own radius; the next sector starts at the same angle but the
        // other radius, which draws the flank of the tooth.
        gear.lineTo (pointAt (a1, u));
    }
    gear.closeSubPath();

    const float hole = holeDiameter * radius;
    gear.addEllipse (centre.x - hole / 2.0f, centre.y - hole / 2.0f, hole, hole);
    // With even-odd filling the ellipse inside the outline becomes a hole, whichever way the two
    // shapes wind.
    gear.setUsingNonZeroWinding (false);

    g.setColour (juce::Colour (vocalynx::Palette::blush).withAlpha ((juce::uint8) 0xE6));
    g.fillPath (gear);
}
} // namespace

const juce::StringArray& VocalynxEditor::tabNames()
{
    static const juce::StringArray names { "CLEAN", "VOICE", "VIBRATO", "HARMONY", "MECH", "FX", "MIDI" };
    return names;
}

void VocalynxEditor::Root::paint (juce::Graphics& g)
{
    // Calling an empty std::function would throw, so a Root without a callback paints nothing.
    if (onPaint)
        onPaint (g);
}

VocalynxEditor::VocalynxEditor (VocalynxProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processorRef (processorToEdit),
      tooltipWindow (this, tooltipDelayMs),
      presetButton (juce::String (juce::CharPointer_UTF8 ("PRESET \xe2\x96\xbe"))),
      abButton ("A/B"),
      bypassButton ("BYPASS"),
      learnButton ("LEARN"),
      tabStrip (tabNames())
{
    setLookAndFeel (&lookAndFeel);
    // Sized for the full scope capacity at once, so a read of up to that many samples fits.
    scopeScratch.assign ((size_t) scopeScratchSize, 0.0f);

    // Capturing `this` is sound because `root` is a member and cannot outlive the editor.
    root.onPaint = [this] (juce::Graphics& g) { paintBackground (g); };
    addAndMakeVisible (root);

    buildHeader();
    buildMainPanel();
    buildPages();

    pitchDisplay.setSampleRate (processorRef.getEngine().getSampleRate());

    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    // Triggers resized(), which gives `root` its bounds and scale, so it follows the building of
    // the controls.
    setSize (designWidth, designHeight);

    startTimer (refreshIntervalMs);
}

VocalynxEditor::~VocalynxEditor()
{
    stopTimer();
    // Lets go of `lookAndFeel` while it still exists; as a member it is destroyed before the base
    // class component that refers to it.
    setLookAndFeel (nullptr);
}

// Left empty because `root` covers the window and draws the background itself.
void VocalynxEditor::paint (juce::Graphics&) {}

void VocalynxEditor::resized()
{
    // Width alone decides the scale. At 750 pixels it is 0.75, which makes the 830 design units
    // 622.5 pixels high, in step with the fixed aspect ratio.
    const float scale = (float) getWidth() / (float) designWidth;
    root.setTransform (juce::AffineTransform::scale (scale));
    root.setBounds (0, 0, designWidth, designHeight);
}

void VocalynxEditor::buildHeader()
{
    uiSizeButton = std::make_unique<vocalynx::IconButton> ("UI size", paintUiSizeIcon, true);
    root.addAndMakeVisible (*uiSizeButton);
    // The qualifier is needed: inside the class, plain `uiSizeButton` means the member, which
    // hides the layout rectangle of the same name. The same holds for the other buttons here.
    uiSizeButton->setBounds (EditorLayout::uiSizeButton);
    uiSizeButton->onClick = [this] { showUiSizeMenu(); };

    root.addAndMakeVisible (presetButton);
    presetButton.setBounds (EditorLayout::presetButton);
    presetButton.onClick = [this] { showPresetMenu(); };

    root.addAndMakeVisible (abButton);
    abButton.setBounds (EditorLayout::abButton);
    abButton.onClick = [this] { processorRef.toggleAB(); };

    root.addAndMakeVisible (bypassButton);
    bypassButton.setBounds (EditorLayout::bypassButton);
    // The attachment links the parameter to the toggle state, so a click has to flip that state to
    // reach the processor.
    bypassButton.setClickingTogglesState (true);
    // The attachment refers to the button and is declared after it in the class, so it is
    // destroyed first. Keep that order.
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processorRef.apvts, ParamID::bypass, bypassButton);

    settingsButton = std::make_unique<vocalynx::IconButton> ("Settings", paintSettingsIcon, false);
    root.addAndMakeVisible (*settingsButton);
    settingsButton->setBounds (EditorLayout::settingsButton);
    settingsButton->onClick = [this] { showSettingsMenu(); };
}

void VocalynxEditor::paintBackground (juce::Graphics& g)
{
    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) designWidth, (float) designHeight);

    g.setGradientFill (juce::ColourGradient (juce::Colour (vocalynx::Palette::brightRed), 0.0f, 0.0f,
                                             juce::Colour (vocalynx::Palette::backgroundRed), 0.0f, (float) designHeight, false));
    g.fillRect (bounds);

    // A radial glow: about 10% white at its centre above the top edge, fading to nothing some 722
    // units away, the distance between the two points.
    g.setGradientFill (juce::ColourGradient (white (0x1A), 160.0f, -60.0f, white (0x00), 700.0f, 420.0f, true));
    g.fillRect (bounds);

    const auto titleFont = vocalynx::makeFont (27.0f, false, 0.38f);
    g.setFont (titleFont);
    g.setColour (juce::Colour (0xFFFFEDEDu));
    g.drawText ("VOCALYNX", titleArea, juce::Justification::centredLeft, true);

    // The by-line starts after the measured width of the title, so it follows a change of font or
    // spacing.
    const float titleWidth = vocalynx::textWidth (titleFont, "VOCALYNX");
    g.setColour (juce::Colour (vocalynx::Palette::blush).withAlpha ((juce::uint8) 0xBF));
    g.setFont (vocalynx::makeFont (10.0f, true, 0.25f));
    g.drawText ("by " + juce::String (JucePlugin_Manufacturer).toUpperCase(),
                juce::Rectangle<int> ((int) (titleWidth + (float) titleArea.getX() + (float) byLineGap), byLineY, byLineWidth, byLineHeight),
                juce::Justification::centredLeft, true);

    paintGear (g, gearCentre, gearRadius);

    g.setColour (juce::Colour (vocalynx::Palette::blush).withAlpha ((juce::uint8) 0xD9));
    g.setFont (vocalynx::makeFont (9.5f, true, 0.14f));
    g.drawText ("MIDI", midiCaption, juce::Justification::centredLeft, true);
    g.drawText ("AUTO-DETECT", autoDetectCaption, juce::Justification::centredLeft, true);

    for (const auto& panel : { keyboardPanel, knobPanel, pagePanel })
        drawPanel (g, panel.toFloat(), panelCorner);

    // A dark line with a faint light one directly to its right reads as an engraved groove. The
    // inset is taken off at both ends.
    const juce::Rectangle<int> divider (knobPanel.getX() + knobDividerOffsetX, knobPanel.getY() + knobDividerInsetY, 1,
                                        knobPanel.getHeight() - 2 * knobDividerInsetY);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x40));
    g.fillRect (divider);
    g.setColour (white (0x14));
    g.fillRect (divider.translated (1, 0));
}

void VocalynxEditor::drawPanel (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    constexpr float topShadowHeight = 14.0f, leftShadowWidth = 10.0f;

    g.setColour (juce::Colour (vocalynx::Palette::panelRed));
    g.fillRoundedRectangle (r, corner);

    {
        // The rounded clip keeps the two inner shadows from spilling over the corners. The saved
        // state ends with this block, so the outline below is drawn unclipped.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (r, corner);
        g.reduceClipRegion (clip);

        const auto transparent = juce::Colours::black.withAlpha ((juce::uint8) 0);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x59), r.getX(), r.getY(),
                                                 transparent, r.getX(), r.getY() + topShadowHeight, false));
        g.fillRect (r.withHeight (topShadowHeight));

        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x2E), r.getX(), r.getY(),
                                                 transparent, r.getX() + leftShadowWidth, r.getY(), false));
        g.fillRect (r.withWidth (leftShadowWidth));
    }

    g.setColour (juce::Colour (vocalynx::Palette::outlineRed).withAlpha ((juce::uint8) 0x59));
    // A 1-unit stroke is centred on its path, so the half-unit inset keeps it inside the panel.
    // The lower bound of 0 covers panels thinner than the stroke.
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (0.0f, r.getWidth() - 1.0f),
                            std::max (0.0f, r.getHeight() - 1.0f), corner, 1.0f);

    // The bottom highlight runs between the rounded corners and is skipped when they leave no
    // straight edge.
    if (r.getRight() - corner > r.getX() + corner)
    {
        g.setColour (white (0x14));
        g.fillRect (r.getX() + corner, std::trunc (r.getBottom()) - 1.0f, r.getWidth() - 2.0f * corner, 1.0f);
    }
}

juce::PopupMenu VocalynxEditor::createUiSizeMenu() const
{
    juce::PopupMenu menu;
    // The tick compares the current width with 10 pixels per percent, so after a free resize to
    // 900 no entry is ticked.
    for (const int percent : uiSizePercents)
        menu.addItem (percent, "UI size " + juce::String (percent) + "%", true,
                      std::abs (getWidth() - 10 * percent) < uiSizeTickTolerance);
    return menu;
}

void VocalynxEditor::showUiSizeMenu()
{
    createUiSizeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (uiSizeButton.get()),
                                      [safe = juce::Component::SafePointer<VocalynxEditor> (this)] (int result) {
                                          // The menu returns at once and answers later, when the
                                          // host may already have closed the editor; the safe
                                          // pointer is null in that case.
                                          if (safe != nullptr)
                                              safe->handleUiSizeMenuResult (result);
                                      });
}

void VocalynxEditor::handleUiSizeMenuResult (int result)
{
    // A result of 0 means the menu was dismissed. Otherwise 75 gives 750 x 622, the half pixel
    // being lost in integer division.
    if (result > 0)
        setSize (10 * result, result * designHeight / 100);
}
