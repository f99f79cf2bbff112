#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Running the packaged programs the tests measure with (speech synthesis, a
// sound-font player, a phonetics program) and handing audio to and from them
// as files. Every file lives in one folder per test process, so test
// processes running side by side never share a file.
namespace externaltools
{
// The folder of this process, created with a unique name on first use and
// removed with everything in it when the process ends.
juce::File scratchFolder();

// A file name in the scratch folder that no other call of this process gets.
juce::File scratchFile (const juce::String& stem, const juce::String& extension);

// Why a program cannot be run: "text2wave not found (Debian package
// festival)", or empty when it is on the PATH.
juce::String missingProgram (const juce::String& program, const juce::String& package);

struct Run
{
    bool succeeded = false;
    juce::String output;  // what the program wrote to stdout and stderr
    juce::String problem; // why it failed, empty when it succeeded
};

// Runs the program with its arguments (no shell) and waits until it has
// closed its output and exited; it succeeds when the exit code is 0. A
// program that hangs is stopped by the test's own time limit.
Run run (const juce::StringArray& arguments);

// Mono 32-bit float WAV.
bool writeWav (const juce::File& file, const std::vector<float>& samples, double sampleRate);

struct Audio
{
    std::vector<float> samples; // the channels averaged
    double sampleRate = 0.0;
};

// Any WAV file; no samples when it cannot be read.
Audio readWav (const juce::File& file);
} // namespace externaltools
