#pragma once

#include "DisplayModel.h"
#include "DisplaySnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vocalynx
{
// The live panel at the top of the window: note readout, tuning meter, status
// line and, behind them, an optional pixel grid showing the pitch trail, the
// spectrum or the scope. It never reads the processor: the owner feeds it on
// every refresh with setSampleRate, pushSamples and setAnalysis, in that
// order. Clicking the "PIXEL" chip switches the grid; with the grid on, a
// click elsewhere cycles the view. Message thread only.
class PitchDisplay : public juce::Component
{
public:
    static constexpr float meterLimitCents = 50.0f;

    PitchDisplay();

    void setSampleRate (double sampleRate);
    void pushSamples (const float* samples, int count);
    void setAnalysis (const DisplaySnapshot& snapshot);

    const DisplayModel& getModel() const noexcept { return model; }
    const DisplaySnapshot& getSnapshot() const noexcept { return snapshot; }
    bool isPixelView() const noexcept { return pixelView; }
    float getSmoothedCents() const noexcept { return smoothedCents; }
    const juce::String& getNoteText() const noexcept { return noteText; }
    const juce::String& getOctaveText() const noexcept { return octaveText; }
    const juce::String& getCentsText() const noexcept { return centsText; }
    const juce::String& getHzText() const noexcept { return hzText; }

    // Layout in the display's own coordinates.
    juce::Rectangle<float> screenBounds() const noexcept;
    juce::Rectangle<float> gridArea() const noexcept;
    juce::Rectangle<float> chipBounds() const noexcept;

    struct Meter
    {
        float centreX, centreY, span;
    };

    Meter meterGeometry() const noexcept;

    // The x position of the needle for the current smoothed cents.
    float needleX() const noexcept;

    struct GridGeometry
    {
        float x0, top, pitch, width;
        int rows;
    };

    // The cell pitch, row count and top edge of the pixel grid in the area.
    static GridGeometry gridGeometry (juce::Rectangle<float> area) noexcept;

    // The grid's colour ramp from dark red (0) through red and pink to white (1).
    static juce::Colour rampColour (float t) noexcept;

    static juce::String viewModeName (int viewMode);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void updateReadout (const DisplaySnapshot&);

    void drawScreen (juce::Graphics&) const;
    void drawGrid (juce::Graphics&, juce::Rectangle<float> area) const;
    void drawTrail (juce::Graphics&, const GridGeometry&) const;
    void drawSpectrum (juce::Graphics&, const GridGeometry&) const;
    void drawScope (juce::Graphics&, const GridGeometry&) const;
    void drawMeter (juce::Graphics&) const;
    void drawReadout (juce::Graphics&) const;
    void drawStatus (juce::Graphics&) const;
    void drawChip (juce::Graphics&) const;

    DisplayModel model;
    bool pixelView = true;
    DisplaySnapshot snapshot;
    float smoothedCents = 0.0f;
    juce::String noteText;
    juce::String octaveText;
    juce::String centsText;
    juce::String hzText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchDisplay)
};
} // namespace vocalynx
