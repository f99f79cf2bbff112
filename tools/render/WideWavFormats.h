#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace render
{
// The two WAV encodings the renderer handles beyond the framework's own:
// the framework writes every 32-bit WAV as float, and reads no 64-bit WAV.

// A writer of 32-bit integer PCM WAV, which owns the stream.
std::unique_ptr<juce::AudioFormatWriter> createInt32WavWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate,
                                                               int numChannels);

// A reader of 64-bit float WAV, giving 32-bit float samples; nothing when
// the stream holds another kind of file.
std::unique_ptr<juce::AudioFormatReader> createFloat64WavReader (std::unique_ptr<juce::InputStream> stream);
} // namespace render
