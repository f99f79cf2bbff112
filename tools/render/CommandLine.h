#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace render
{
inline constexpr int defaultBlockSize = 512;
inline constexpr int largestBlockSize = 65536;

// Everything the command line asks for, before any file is opened.
struct RenderOptions
{
    juce::File input;
    juce::File output;
    bool demo = false;
    bool listParameters = false;
    bool help = false;

    std::optional<juce::String> preset;
    juce::File stateFile;
    juce::StringArray settings; // "ID=VALUE", in the order given
    juce::File midiFile;
    juce::File reportPrefix;
    juce::File midiOut;
    bool midiBends = false;

    int blockSize = defaultBlockSize;
    bool floatOutput = false;
    bool keepLatency = false;

    // Many inputs into one folder: every file or folder given is an input.
    juce::Array<juce::File> inputs;
    juce::File outDir;
    bool recursive = false;
    int jobs = 0; // cores the takes of a batch share; 0: every core

    // Set for each file of a batch: prints nothing and measures the tuning
    // on the output even without a report.
    bool quiet = false;
    bool measureTuning = false;

    bool hasState() const { return stateFile != juce::File(); }
    bool hasMidi() const { return midiFile != juce::File(); }
    bool hasReport() const { return reportPrefix != juce::File(); }
    bool hasMidiOut() const { return midiOut != juce::File(); }
    bool isBatch() const { return outDir != juce::File(); }
};

// Parses the arguments that follow the program name. Relative paths are taken
// from the current working directory. A failed result names the first problem.
juce::Result parseCommandLine (const juce::StringArray& arguments, RenderOptions& options);

juce::String usageText();
} // namespace render
