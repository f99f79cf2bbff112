#pragma once

#include "RecordedVoices.h"
#include "ReferencePitch.h"

#include <cstddef>
#include <string>
#include <vector>

// How a corrected take compares with its input, frame by frame (the 10 ms
// frames of the reference track), as a listener would judge it: does the
// voice stay voiced, does its pitch sit still and on the note, does it stay
// as clean and as bright as the input. Every figure is NaN where it cannot be
// measured (no voiced frame, no expected note).
namespace figures
{
inline constexpr double offNoteCents = 50.0;
inline constexpr double glitchDropDb = 10.0;
inline constexpr int warbleMedianFrames = 9;  // 90 ms, centred
inline constexpr double settleSeconds = 0.05; // a note's first 50 ms are not judged for being on it

// In C major a hard tune moves no voice by more than a semitone; an output
// this far from its input's pitch has jumped to a wrong note or octave.
inline constexpr double jumpCents = 150.0;

// Pitch classes allowed by C major (bit n = pitch class n, 0 = C).
inline constexpr int cMajorMask = 0xAB5;

struct Figures
{
    double voicedKept = 0.0;        // share of the input's voiced frames where the output is voiced too
    double warbleCents = 0.0;       // RMS of the output pitch around its own 90 ms running median
    double offNoteShare = 0.0;      // share of judged voiced frames more than 50 cents off their note
    double jumpShare = 0.0;         // share of frames voiced in both that sit more than 150 cents from the input's pitch
    double togglesPerSecond = 0.0;  // output voicing changes inside the input's voiced stretches, per voiced second of input
    double glitchesPerSecond = 0.0; // frames whose HNR falls 10 dB or more under the input's, per voiced second of input
    double medianHnrDb = 0.0;       // over the input's voiced frames
    double jitter = 0.0;            // local period-to-period jitter (a share), -1 when none was found
    double band4to8Db = 0.0;        // long-term level in 4-8 kHz, output minus input; NaN above the input's bandwidth
    double band8to16Db = 0.0;       // the same in 8-16 kHz
};

// The note each frame should sound, -1 where a frame is not judged: the
// score's note from settleSeconds after it starts until it ends.
std::vector<int> scoreNotes (const std::vector<recorded::ScoreNote>& score, std::size_t frameCount);

// Without a score: the note of the scale nearest each voiced frame of the
// output, from settleSeconds after each voiced stretch begins.
std::vector<int> nearestScaleNotes (const reference::Track& output, int scaleMask = cMajorMask);

// The single measures, for tests that set their own bounds.
double voicedKept (const reference::Track& input, const reference::Track& output);
double warbleCents (const reference::Track& track);
double offNoteShare (const reference::Track& output, const std::vector<int>& expectedNotes);
double jumpShare (const reference::Track& input, const reference::Track& output);
double togglesPerSecond (const reference::Track& input, const reference::Track& output);
std::vector<std::size_t> glitchFrames (const reference::Track& input, const reference::Track& output);
double medianHnrDb (const reference::Track& input, const reference::Track& output);
std::vector<double> bandChangesDb (const std::vector<float>& input, const std::vector<float>& output, double sampleRate, const std::vector<double>& edgesHz);

// Per frame, how far the fundamental lies under the strongest of harmonics
// 2 to 5 (positive: weaker), at the track's pitch, in a Blackman-Harris
// window of 4.5 periods around the frame's centre; NaN where the frame is
// unvoiced or the window does not fit. Speech and low choir notes often lie
// 10 to 25 dB under, which is where octave errors come from.
std::vector<double> weakFundamentalDb (const std::vector<float>& signal, const reference::Track& track, double sampleRate);

// Every figure of an output lined up with its input. Measuring the input
// against itself gives the input's own row (voiced kept 1, no glitches, no
// band change). A band that reaches above the input's bandwidth (half the
// rate it was recorded at) gets no level figure: whatever a corrector does
// there is made of the edge of the recording's band.
Figures measure (const std::vector<float>& input,
                 const reference::Track& inputTrack,
                 const std::vector<float>& output,
                 const reference::Track& outputTrack,
                 double sampleRate,
                 const std::vector<int>& expectedNotes,
                 double inputBandwidthHz);

// A table with one named row per output, for the test log.
std::string table (const std::string& title, const std::vector<std::pair<std::string, Figures>>& rows);

inline constexpr double arrivalCents = 10.0;
inline constexpr double stepLeadSeconds = 0.05; // the window around a step starts this long before it
inline constexpr double stepTrailSeconds = 0.1; // and ends this long after

// What happens to the output where the score steps from one note to the
// next without a rest, judged in the frames from 50 ms before the step to
// 100 ms after it.
struct Step
{
    double seconds = 0.0; // when the new note starts
    int fromNote = 0, toNote = 0;
    double arrivalSeconds = 0.0; // until the output's pitch first comes within 10 cents of the new note; NaN if not before the note ends
    int unvoicedFrames = 0;      // output frames Praat finds unvoiced
    double worstHnrDropDb = 0.0; // the largest fall of the output's HNR under the input's, in frames where both have one
    double levelDipDb = 0.0;     // the lowest output-over-input frame level, against the take's median of the same
};

std::vector<Step> legatoSteps (const std::vector<recorded::ScoreNote>& score,
                               const std::vector<float>& input,
                               const reference::Track& inputTrack,
                               const std::vector<float>& output,
                               const reference::Track& outputTrack,
                               double sampleRate);

std::string stepTable (const std::string& name, const std::vector<Step>& steps);
} // namespace figures
