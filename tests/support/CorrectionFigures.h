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

// Pitch classes allowed by C major (bit n = pitch class n, 0 = C).
inline constexpr int cMajorMask = 0xAB5;

struct Figures
{
    double voicedKept = 0.0;        // share of the input's voiced frames where the output is voiced too
    double warbleCents = 0.0;       // RMS of the output pitch around its own 90 ms running median
    double offNoteShare = 0.0;      // share of judged voiced frames more than 50 cents off their note
    double glitchesPerSecond = 0.0; // frames whose HNR falls 10 dB or more under the input's, per voiced second of input
    double medianHnrDb = 0.0;       // over the input's voiced frames
    double jitter = 0.0;            // local period-to-period jitter (a share), -1 when none was found
    double band4to8Db = 0.0;        // long-term level in 4-8 kHz, output minus input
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
std::vector<std::size_t> glitchFrames (const reference::Track& input, const reference::Track& output);
double medianHnrDb (const reference::Track& input, const reference::Track& output);
std::vector<double> bandChangesDb (const std::vector<float>& input, const std::vector<float>& output, double sampleRate, const std::vector<double>& edgesHz);

// Every figure of an output lined up with its input. Measuring the input
// against itself gives the input's own row (voiced kept 1, no glitches, no
// band change).
Figures measure (const std::vector<float>& input,
                 const reference::Track& inputTrack,
                 const std::vector<float>& output,
                 const reference::Track& outputTrack,
                 double sampleRate,
                 const std::vector<int>& expectedNotes);

// A table with one named row per output, for the test log.
std::string table (const std::string& title, const std::vector<std::pair<std::string, Figures>>& rows);
} // namespace figures
