/*
 * Turns an input, an output and their pitch tracks into figures of how well the voice survived
 * correction. measure() runs the single measures on the two tracks, takes jitter straight from the
 * output's track and band levels from the samples, and table() prints the result. legatoSteps()
 * judges the score's rest-free note changes separately, for stepTable() to print. Frame k of one
 * track is compared with frame k of the other, so both signals must be lined up in time
 * beforehand. Nothing is kept between calls.
 */
#include "CorrectionFigures.h"

#include "SignalAnalysis.h"
#include "VoiceQuality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace figures
{
namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double a4Hz = 440.0;
constexpr int a4Note = 69;
constexpr int pitchClasses = 12;
const std::vector<double> reportedBandsHz { 4000.0, 8000.0, 16000.0 };

// Fractional MIDI note of a frequency: 440 Hz gives 69 and 220 Hz gives 57. The logarithm needs a
// positive frequency, so callers check that the frame is voiced first.
double noteOf (double hz)
{
    return a4Note + 12.0 * std::log2 (hz / a4Hz);
}

double centsFromNote (double hz, int note)
{
    return 100.0 * (noteOf (hz) - note);
}

// Rounded rather than truncated, so that a quotient a hair under 5 still gives 5 frames of 10 ms.
std::size_t settleFrames()
{
    return (std::size_t) std::lround (settleSeconds / reference::frameSeconds);
}

std::size_t commonFrames (const reference::Track& a, const reference::Track& b)
{
    return std::min (a.frames(), b.frames());
}

// A total of zero gives NaN, so "nothing to judge" cannot be mistaken for a share of 0.
double share (std::size_t count, std::size_t total)
{
    return total > 0 ? (double) count / (double) total : nan;
}
} // namespace

std::vector<int> scoreNotes (const std::vector<recorded::ScoreNote>& score, std::size_t frameCount)
{
    std::vector<int> notes (frameCount, -1);
    for (const auto& note : score)
    {
        // Rounding the start up and the end down keeps just the frames that lie wholly inside the
        // judged part. A note from 1.004 s to 1.507 s is judged from 1.054 s, so it fills frames
        // 106 to 149. A note too short to settle gives first >= end and fills none.
        const auto first = (std::size_t) std::ceil ((note.start + settleSeconds) / reference::frameSeconds);
        const auto end = std::min (frameCount, (std::size_t) std::floor (note.end / reference::frameSeconds));
        for (auto k = first; k < end; ++k)
            notes[k] = note.midiNote;
    }
    return notes;
}

std::vector<int> nearestScaleNotes (const reference::Track& output, int scaleMask)
{
    std::vector<int> notes (output.frames(), -1);
    std::size_t voicedRun = 0;
    for (std::size_t k = 0; k < output.frames(); ++k)
    {
        // Counts the voiced frames in a row and starts again at each gap. With 5 settling frames,
        // the sixth frame of a stretch is the first to get a note.
        voicedRun = output.voiced (k) ? voicedRun + 1 : 0;
        if (voicedRun <= settleFrames())
            continue;

        const double sung = noteOf (output.hz[k]);
        int nearest = -1;
        // An octave to either side reaches each pitch class, so a mask with at least one of its 12
        // bits set yields a note. The double remainder keeps the bit index in 0 to 11 for negative
        // notes too (-1 becomes 11). On a tie the strict comparison keeps the lower note: 61.0 in
        // C major gives 60, not 62.
        for (int note = (int) std::floor (sung) - pitchClasses; note <= (int) std::ceil (sung) + pitchClasses; ++note)
            if ((scaleMask >> ((note % pitchClasses + pitchClasses) % pitchClasses)) & 1)
                if (nearest < 0 || std::abs (note - sung) < std::abs (nearest - sung))
                    nearest = note;
        notes[k] = nearest;
    }
    return notes;
}

// Output voicing where the input is unvoiced does not enter either count, so added voicing cannot
// make up for lost frames.
double voicedKept (const reference::Track& input, const reference::Track& output)
{
    std::size_t inputVoiced = 0, kept = 0;
    for (std::size_t k = 0; k < commonFrames (input, output); ++k)
        if (input.voiced (k))
        {
            ++inputVoiced;
            kept += output.voiced (k) ? 1U : 0U;
        }
    return share (kept, inputVoiced);
}

// Each voiced frame against the median of the voiced frames of its own
// stretch within 90 ms around it; stretches shorter than that are left out.
double warbleCents (const reference::Track& track)
{
    const auto half = (std::size_t) warbleMedianFrames / 2;
    double squares = 0.0;
    std::size_t count = 0;

    for (std::size_t start = 0; start < track.frames();)
    {
        if (! track.voiced (start))
        {
            ++start;
            continue;
        }
        auto end = start;
        // The scan ends at the first frame that voiced() rejects, so voiced() must answer false
        // for an index equal to frames().
        while (track.voiced (end))
            ++end;

        if (end - start >= (std::size_t) warbleMedianFrames)
            for (auto k = start; k < end; ++k)
            {
                std::vector<double> around;
                // Nine frames, k - 4 to k + 4, cut off at the ends of the stretch: its first frame
                // sees five. Subtracting min (k, half) keeps the unsigned index from wrapping
                // below zero near the start of the track.
                for (auto j = std::max (start, k - std::min (k, half)); j < std::min (end, k + half + 1); ++j)
                    around.push_back (track.hz[j]);
                // Measured against the local median, a slow glide or a held wrong note adds
                // little, while fast wavering adds its full deviation.
                const double cents = 1200.0 * std::log2 (track.hz[k] / analysis::median (around));
                squares += cents * cents;
                ++count;
            }
        start = end;
    }
    return count > 0 ? std::sqrt (squares / (double) count) : nan;
}

// Frames without an expected note and frames where the output is unvoiced are left out of both
// counts. Lost voicing therefore shows in voicedKept, not here. A deviation of exactly
// offNoteCents still counts as on the note.
double offNoteShare (const reference::Track& output, const std::vector<int>& expectedNotes)
{
    std::size_t judged = 0, off = 0;
    for (std::size_t k = 0; k < std::min (output.frames(), expectedNotes.size()); ++k)
        if (expectedNotes[k] >= 0 && output.voiced (k))
        {
            ++judged;
            off += std::abs (centsFromNote (output.hz[k], expectedNotes[k])) > offNoteCents ? 1U : 0U;
        }
    return share (off, judged);
}

// The distance is taken from the input's own pitch, so no score is needed: an octave error is 1200
// cents and counts, a correction by a semitone is 100 and does not.
double jumpShare (const reference::Track& input, const reference::Track& output)
{
    std::size_t both = 0, jumped = 0;
    for (std::size_t k = 0; k < commonFrames (input, output); ++k)
        if (input.voiced (k) && output.voiced (k))
        {
            ++both;
            jumped += std::abs (1200.0 * std::log2 (output.hz[k] / input.hz[k])) > jumpCents ? 1U : 0U;
        }
    return share (jumped, both);
}

double togglesPerSecond (const reference::Track& input, const reference::Track& output)
{
    std::size_t inputVoiced = 0, toggles = 0;
    for (std::size_t k = 0; k < commonFrames (input, output); ++k)
        if (input.voiced (k))
        {
            ++inputVoiced;
            // The previous input frame must be voiced too, so the output starting along with the
            // input is no toggle. A dropout inside a stretch counts twice, once out and once back:
            // one dropout in 200 voiced frames (2 s) gives 1 toggle per second.
            toggles += k > 0 && input.voiced (k - 1) && output.voiced (k) != output.voiced (k - 1) ? 1U : 0U;
        }
    return inputVoiced > 0 ? (double) toggles / ((double) inputVoiced * reference::frameSeconds) : nan;
}

std::vector<double> weakFundamentalDb (const std::vector<float>& signal, const reference::Track& track, double sampleRate)
{
    constexpr double periodsPerWindow = 4.5;
    constexpr int highestHarmonic = 5;
    std::vector<double> weakness (track.frames(), nan);
    for (std::size_t k = 0; k < track.frames(); ++k)
    {
        if (! track.voiced (k))
            continue;
        const double f0 = track.hz[k];
        // The window follows the pitch: at 100 Hz and 48 kHz it is 4.5 * 480 = 2160 samples long.
        const auto length = (std::size_t) std::ceil (periodsPerWindow * sampleRate / f0);
        const double centre = ((double) k + 0.5) * reference::frameSeconds * sampleRate;
        // Besides fitting inside the signal, the frame must have its fifth harmonic below half the
        // sample rate; otherwise it stays NaN.
        if (centre < 0.5 * (double) length || centre + 0.5 * (double) length > (double) signal.size() || highestHarmonic * f0 >= 0.5 * sampleRate)
            continue;

        const analysis::Span span { signal, (std::size_t) (centre - 0.5 * (double) length), length };
        double strongestUpper = 0.0;
        for (int harmonic = 2; harmonic <= highestHarmonic; ++harmonic)
            strongestUpper = std::max (strongestUpper, analysis::toneAmplitude (span, sampleRate, harmonic * f0));
        const double fundamental = analysis::toneAmplitude (span, sampleRate, f0);
        // The floors keep the ratio finite and above zero when either amplitude is zero.
        weakness[k] = analysis::toDecibels (std::max (strongestUpper, 1e-12) / std::max (fundamental, 1e-12));
    }
    return weakness;
}

// Only frames where Praat found the input voiced and measured its HNR; an
// output frame that went silent there counts as a glitch.
std::vector<std::size_t> glitchFrames (const reference::Track& input, const reference::Track& output)
{
    std::vector<std::size_t> frames;
    for (std::size_t k = 0; k < commonFrames (input, output); ++k)
        if (input.voiced (k) && input.hnrDb[k] > reference::silentHnrDb && output.hnrDb[k] <= input.hnrDb[k] - glitchDropDb)
            frames.push_back (k);
    return frames;
}

// Frames where the output lost its voicing stay in the median with whatever HNR the output's track
// holds there; the choice of frames depends on the input alone.
double medianHnrDb (const reference::Track& input, const reference::Track& output)
{
    std::vector<double> values;
    for (std::size_t k = 0; k < commonFrames (input, output); ++k)
        if (input.voiced (k))
            values.push_back (output.hnrDb[k]);
    return values.empty() ? nan : analysis::median (values);
}

std::vector<double> bandChangesDb (const std::vector<float>& input, const std::vector<float>& output, double sampleRate, const std::vector<double>& edgesHz)
{
    // Both signals are measured over the same stretch, so a longer tail on one side does not shift
    // the levels.
    const auto length = std::min (input.size(), output.size());
    const auto before = quality::bandLevelsDb (input, 0, length, sampleRate, edgesHz);
    auto after = quality::bandLevelsDb (output, 0, length, sampleRate, edgesHz);
    for (std::size_t b = 0; b < after.size(); ++b)
        after[b] -= before[b];
    return after;
}

Figures measure (const std::vector<float>& input,
                 const reference::Track& inputTrack,
                 const std::vector<float>& output,
                 const reference::Track& outputTrack,
                 double sampleRate,
                 const std::vector<int>& expectedNotes,
                 double inputBandwidthHz)
{
    std::size_t inputVoiced = 0;
    for (std::size_t k = 0; k < inputTrack.frames(); ++k)
        inputVoiced += inputTrack.voiced (k) ? 1U : 0U;

    Figures figures;
    figures.voicedKept = voicedKept (inputTrack, outputTrack);
    figures.warbleCents = warbleCents (outputTrack);
    // An empty list means there is no score, and the output is judged against C major. That test
    // is milder: between E and F no pitch is more than 50 cents from a scale note, whereas one
    // near C sharp is about 100 cents from both neighbours and counts as off.
    figures.offNoteShare = offNoteShare (outputTrack, expectedNotes.empty() ? nearestScaleNotes (outputTrack) : expectedNotes);
    figures.jumpShare = jumpShare (inputTrack, outputTrack);
    figures.togglesPerSecond = togglesPerSecond (inputTrack, outputTrack);
    figures.glitchesPerSecond = inputVoiced > 0 ? (double) glitchFrames (inputTrack, outputTrack).size() / ((double) inputVoiced * reference::frameSeconds) : nan;
    figures.medianHnrDb = medianHnrDb (inputTrack, outputTrack);
    figures.jitter = outputTrack.jitter;

    const auto changes = bandChangesDb (input, output, sampleRate, reportedBandsHz);
    const double bandwidth = std::min (inputBandwidthHz, 0.5 * sampleRate);
    // The band's upper edge decides. With an input bandwidth of 8000 Hz and a 48 kHz sample rate,
    // 4-8 kHz is reported and 8-16 kHz is NaN.
    auto heldByInput = [&] (std::size_t band) { return reportedBandsHz[band + 1] <= bandwidth ? changes[band] : nan; };
    figures.band4to8Db = heldByInput (0);
    figures.band8to16Db = heldByInput (1);
    return figures;
}

std::string table (const std::string& title, const std::vector<std::pair<std::string, Figures>>& rows)
{
    std::string text = title + "\n";
    char line[256];
    std::snprintf (line, sizeof (line), "  %-12s %8s %8s %8s %8s %9s %9s %8s %8s %8s %8s\n", "", "voiced", "warble", "offnote", "jumps", "toggles/s",
                   "glitch/s", "HNR", "jitter", "4-8k", "8-16k");
    text += line;
    std::snprintf (line, sizeof (line), "  %-12s %8s %8s %8s %8s %9s %9s %8s %8s %8s %8s\n", "", "kept %", "cents", "%", "%", "", "", "dB", "%", "dB", "dB");
    text += line;
    for (const auto& [name, f] : rows)
    {
        // Shares are printed as percentages, and a negative jitter, which means none was found, is
        // printed as NaN instead of -100. The column widths must match those of the two heading
        // lines above.
        std::snprintf (line, sizeof (line), "  %-12s %8.1f %8.1f %8.1f %8.1f %9.2f %9.2f %8.1f %8.2f %8.2f %8.2f\n", name.c_str(), 100.0 * f.voicedKept,
                       f.warbleCents, 100.0 * f.offNoteShare, 100.0 * f.jumpShare, f.togglesPerSecond, f.glitchesPerSecond, f.medianHnrDb,
                       f.jitter >= 0.0 ? 100.0 * f.jitter : nan, f.band4to8Db, f.band8to16Db);
        text += line;
    }
    return text;
}
namespace
{
std::vector<double> frameLevelsDb (const std::vector<float>& signal, double sampleRate)
{
    // At 48 kHz a frame is 480 samples, matching the track's frames. A last partial frame is
    // dropped, and the floor on the RMS keeps digital silence at a finite level.
    const auto frame = (std::size_t) std::lround (reference::frameSeconds * sampleRate);
    std::vector<double> levels;
    for (std::size_t start = 0; start + frame <= signal.size(); start += frame)
        levels.push_back (analysis::toDecibels (std::max (analysis::rms ({ signal, start, frame }), 1e-9)));
    return levels;
}

// Times before zero are clamped to frame 0, because a negative value cannot be converted to an
// unsigned index. A step at 0.02 s with a lead of 0.05 s needs this.
std::size_t frameAt (double seconds)
{
    return (std::size_t) std::max (0.0, std::floor (seconds / reference::frameSeconds));
}
} // namespace

std::vector<Step> legatoSteps (const std::vector<recorded::ScoreNote>& score,
                               const std::vector<float>& input,
                               const reference::Track& inputTrack,
                               const std::vector<float>& output,
                               const reference::Track& outputTrack,
                               double sampleRate)
{
    const auto inputLevels = frameLevelsDb (input, sampleRate);
    const auto outputLevels = frameLevelsDb (output, sampleRate);
    // The shortest of the two tracks and the two level lists bounds the loops below, so k is a
    // valid index into all four.
    const auto frames = std::min ({ commonFrames (inputTrack, outputTrack), inputLevels.size(), outputLevels.size() });

    std::vector<double> gains;
    for (std::size_t k = 0; k < frames; ++k)
        if (inputTrack.voiced (k))
            gains.push_back (outputLevels[k] - inputLevels[k]);
    // The median gain over the input's voiced frames serves as the reference, so a constant gain
    // change in the corrector does not read as a dip.
    const double usualGain = gains.empty() ? 0.0 : analysis::median (gains);

    std::vector<Step> steps;
    for (std::size_t n = 1; n < score.size(); ++n)
    {
        const auto& before = score[n - 1];
        const auto& note = score[n];
        // A gap longer than one frame is a rest, not a step. Notes that touch or overlap count as
        // legato.
        if (note.start - before.end > reference::frameSeconds)
            continue;

        Step step;
        step.seconds = note.start;
        step.fromNote = before.midiNote;
        step.toNote = note.midiNote;
        step.arrivalSeconds = nan;
        for (auto k = frameAt (note.start); k < std::min (frames, frameAt (note.end)); ++k)
            if (outputTrack.voiced (k) && std::abs (centsFromNote (outputTrack.hz[k], note.midiNote)) <= arrivalCents)
            {
                // Timed to the centre of the first frame on the note: frame 103 for a note
                // starting at 1.0 s gives 35 ms. One such frame is enough; the pitch need not stay
                // there.
                step.arrivalSeconds = ((double) k + 0.5) * reference::frameSeconds - note.start;
                break;
            }

        double lowestGain = std::numeric_limits<double>::infinity();
        // A step at 1.004 s is judged in frames 95 to 109.
        for (auto k = frameAt (note.start - stepLeadSeconds); k < std::min (frames, frameAt (note.start + stepTrailSeconds)); ++k)
        {
            step.unvoicedFrames += outputTrack.voiced (k) ? 0 : 1;
            // Frames without a measured HNR on either side are skipped, as their drop would have
            // no meaning. The worst drop starts at 0, so an output cleaner than its input reads 0.
            if (inputTrack.voiced (k) && inputTrack.hnrDb[k] > reference::silentHnrDb && outputTrack.hnrDb[k] > reference::silentHnrDb)
                step.worstHnrDropDb = std::max (step.worstHnrDropDb, inputTrack.hnrDb[k] - outputTrack.hnrDb[k]);
            lowestGain = std::min (lowestGain, outputLevels[k] - inputLevels[k]);
        }
        // Negative when the level sinks: a lowest gain of -7 dB against a usual -1 dB gives -6 dB.
        step.levelDipDb = lowestGain - usualGain;
        steps.push_back (step);
    }
    return steps;
}

// Uses the same indent and name width as table(), so the lines can follow it in the log. A step
// that was not reached prints its arrival as NaN.
std::string stepTable (const std::string& name, const std::vector<Step>& steps)
{
    std::string text;
    char line[256];
    for (const auto& step : steps)
    {
        std::snprintf (line, sizeof (line), "  %-12s step %d->%d at %.2f s: arrives after %.0f ms, %d unvoiced frames, HNR drop %.1f dB, level dip %.1f dB\n",
                       name.c_str(), step.fromNote, step.toNote, step.seconds, 1000.0 * step.arrivalSeconds, step.unvoicedFrames, step.worstHnrDropDb,
                       step.levelDipDb);
        text += line;
    }
    return text;
}
} // namespace figures
