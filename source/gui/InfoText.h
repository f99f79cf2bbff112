#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vocalynx
{
// A read-only readout: a small caption over a large text that a provider
// supplies. The owner calls refresh() periodically; the widget repaints only
// when the text changes.
class InfoText : public juce::Component
{
public:
    using Provider = std::function<juce::String()>;

    InfoText (juce::String title, Provider provider);

    void refresh();
    void paint (juce::Graphics&) override;

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getValueText() const noexcept { return valueText; }

private:
    juce::String title;
    juce::String valueText;
    Provider provider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoText)
};
} // namespace vocalynx
