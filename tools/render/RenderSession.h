#pragma once

#include "AudioFileFormats.h"
#include "CommandLine.h"
#include "PitchReport.h"
#include "SharedCores.h"

#include <plugin/VocalynxProcessor.h>

namespace render
{
class SpareWorkers;

// One run of the tool: applies the settings to a fresh processor, then
// lists the parameters, or renders the take (the built-in demo take with
// --demo) into the output and, when asked, writes the pitch report. Nothing
// is written to the output or the report files unless the whole run works.
class RenderSession
{
public:
    // A batch's spare threads, when given, help with the output's analysis;
    // a batch's turn on its shared cores, when given, is offered to the other
    // takes as the render goes on, and given back once the audio is rendered.
    explicit RenderSession (RenderOptions options, SpareWorkers* spareWorkers = nullptr, SharedCores::Turn* coreTurn = nullptr);

    juce::Result run();

    // What the render found, for a batch's table.
    struct Outcome
    {
        double durationSeconds = 0.0;
        double renderSeconds = 0.0;
        juce::String keyName;
        std::optional<double> shareOnTheNote; // measured on the output; none when nothing was voiced
    };

    const Outcome& getOutcome() const noexcept { return outcome; }

private:
    juce::Result applySettings();
    juce::Result writeDemoInput();
    juce::Result renderTake();
    juce::Result checkNothingOverwritesTheInput() const;
    juce::File csvFile() const;
    juce::File pictureFile() const;
    ReportHeading reportHeading (const juce::AudioFormatReader& reader);
    void printSummary (const juce::AudioFormatReader& reader, double renderSeconds) const;

    RenderOptions options;
    SpareWorkers* const spareWorkers;
    SharedCores::Turn* const coreTurn;
    AudioFileFormats formats;
    VocalynxProcessor processor;
    juce::String reportLine;
    Outcome outcome;
};
} // namespace render
