/*
 * Hands out references to function-local statics. A name's position is its index, so Major and
 * Minor must stay at 1 and 2 to match majorMode and minorMode.
 */
#include "MusicalNames.h"

const juce::StringArray& noteNames()
{
    static const juce::StringArray names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names;
}

const juce::StringArray& scaleNames()
{
    static const juce::StringArray names { "Chromatic", "Major", "Minor", "Dorian", "Phrygian", "Lydian",
                                           "Mixolydian", "Pentatonic Major", "Pentatonic Minor", "Blues",
                                           "Harmonic Minor", "Custom" };
    return names;
}
