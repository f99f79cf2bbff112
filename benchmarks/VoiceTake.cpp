/*
 * Turns a fixed list of eight notes into a melody track and renders that as a voice, with the same
 * sample rate given to both steps.
 */
#include "VoiceTake.h"

#include <VoiceSignal.h>

std::vector<float> sungPhrase (double sampleRate)
{
    voice::Style style;
    style.sampleRate = sampleRate;
    style.vibratoHz = 5.5f;
    style.vibratoCents = 35.0f;
    style.breathLevel = 0.05f;
    const std::vector<voice::Note> notes { { 57, 20, 0.6 }, { 60, -25, 0.5 }, { 62, 15, 0.7 }, { 64, -30, 0.5 }, { 67, 10, 0.8 }, { 65, 35, 0.5 }, { 64, -15, 0.6 }, { 60, 25, 0.8 } };
    return voice::render (voice::melodyTrack (notes, sampleRate), style);
}
