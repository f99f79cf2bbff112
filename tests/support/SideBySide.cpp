/*
 * Sends one take through two pitch correctors and measures both outputs against the input with the
 * same tracker, range and expected notes. hardTune tracks the input first, since the later figures
 * compare with that track, and judge then turns each render into a track, figures and steps. A
 * part that is unavailable ends its own branch early, and its reason is gathered into the result's
 * Availability. report prints and records whatever the result holds, so a caller checks
 * availability first.
 */
#include "SideBySide.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>

namespace sidebyside
{
namespace
{
// The render is moved in before anything is checked, so its reason for being unavailable survives
// the early return. Reads result.inputTrack and result.expectedNotes, which hardTune has to fill
// before the call.
Corrected judge (peer::Render render, const recorded::Material& take, const Result& result, reference::Range range)
{
    Corrected corrected;
    corrected.render = std::move (render);
    if (! corrected.render.available())
        return corrected;

    corrected.track = reference::analyse (corrected.render.output, take.sampleRate, range);
    if (! corrected.track.available())
        return corrected;

    corrected.figures = figures::measure (take.samples, result.inputTrack, corrected.render.output, corrected.track, take.sampleRate, result.expectedNotes, take.bandwidthHz);
    corrected.steps = figures::legatoSteps (take.score, take.samples, result.inputTrack, corrected.render.output, corrected.track, take.sampleRate);
    return corrected;
}

// missing and failure are filled separately, each from the first part in list order that has one,
// so the two texts can come from different parts. The order follows the work: input, Vocalynx,
// fat1.
void takeFirstProblems (Result& result)
{
    const std::initializer_list<const Availability*> parts { &result.inputTrack, &result.vocalynx.render, &result.vocalynx.track, &result.fat1.render,
                                                             &result.fat1.track };
    for (const auto* part : parts)
    {
        if (result.missing.empty())
            result.missing = part->missing;
        if (result.failure.empty())
            result.failure = part->failure;
    }
}

void recordFigures (const std::string& prefix, const figures::Figures& f)
{
    const std::pair<const char*, double> values[] = {
        { "voicedKept", f.voicedKept },
        { "warbleCents", f.warbleCents },
        { "offNoteShare", f.offNoteShare },
        { "jumpShare", f.jumpShare },
        { "togglesPerSecond", f.togglesPerSecond },
        { "glitchesPerSecond", f.glitchesPerSecond },
        { "medianHnrDb", f.medianHnrDb },
        { "jitter", f.jitter },
        { "band4to8Db", f.band4to8Db },
        { "band8to16Db", f.band8to16Db },
    };
    for (const auto& [name, value] : values)
    {
        // Four significant digits, so 0.98765 is recorded as 0.9877; even with a sign and an
        // exponent the text fits in 32 characters.
        char text[32];
        std::snprintf (text, sizeof (text), "%.4g", value);
        ::testing::Test::RecordProperty (prefix + "." + name, text);
    }
}
} // namespace

Result hardTune (const recorded::Material& take, reference::Range range, const ParameterSettings& vocalynxExtra, const peer::Fat1Settings& fat1Settings)
{
    Result result;
    result.sampleRate = take.sampleRate;
    if (! take.available())
    {
        // Copies just the Availability base, so the reason reaches the caller while tracks and
        // figures stay at their defaults.
        static_cast<Availability&> (result) = take;
        return result;
    }

    result.inputTrack = reference::analyse (take.samples, take.sampleRate, range);
    if (! result.inputTrack.available())
    {
        static_cast<Availability&> (result) = result.inputTrack;
        return result;
    }

    // Built for the input track's frame count, so that notes and pitches share one frame index.
    if (! take.score.empty())
        result.expectedNotes = figures::scoreNotes (take.score, result.inputTrack.frames());
    result.input = figures::measure (take.samples, result.inputTrack, take.samples, result.inputTrack, take.sampleRate, result.expectedNotes, take.bandwidthHz);
    result.inputSteps = figures::legatoSteps (take.score, take.samples, result.inputTrack, take.samples, result.inputTrack, take.sampleRate);
    result.vocalynx = judge (peer::vocalynxHardTune (take.samples, take.sampleRate, vocalynxExtra), take, result, range);
    result.fat1 = judge (peer::fat1 (take.samples, take.sampleRate, fat1Settings), take, result, range);
    takeFirstProblems (result);
    return result;
}

void report (const std::string& title, const Result& result)
{
    std::printf ("%s", figures::table (title, { { "input", result.input }, { "Vocalynx", result.vocalynx.figures }, { "fat1", result.fat1.figures } }).c_str());
    std::printf ("  latency: Vocalynx %d, fat1 %d samples\n", result.vocalynx.render.latency, result.fat1.render.latency);
    for (const auto& [name, steps] : { std::pair { "input", &result.inputSteps }, std::pair { "Vocalynx", &result.vocalynx.steps }, std::pair { "fat1", &result.fat1.steps } })
        std::printf ("%s", figures::stepTable (name, *steps).c_str());
    // stdout may be buffered; flushing here puts the table out before the test goes on.
    std::fflush (stdout);
    recordFigures ("input", result.input);
    recordFigures ("vocalynx", result.vocalynx.figures);
    recordFigures ("fat1", result.fat1.figures);
}
} // namespace sidebyside
