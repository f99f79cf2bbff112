#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Reading and writing the audio files that the renderer's tests feed it and
// get back, through the framework's codecs.
namespace audiofile
{
using Channels = std::vector<std::vector<float>>;

enum class Kind
{
    wav,
    aiff,
    flac
};

struct Contents
{
    Channels channels;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool usesFloatingPointData = false;
    juce::String formatName;

    int numChannels() const { return (int) channels.size(); }
    int length() const { return channels.empty() ? 0 : (int) channels[0].size(); }
};

// Writes the channels; 32 bits in WAV means float samples. Returns false
// when the file could not be written.
bool write (const juce::File& file, const Channels& channels, double sampleRate, Kind kind, int bitsPerSample);

// Reads a whole file; an unreadable file gives contents without channels.
Contents read (const juce::File& file);

juce::String extensionOf (Kind kind);
} // namespace audiofile
