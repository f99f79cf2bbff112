#include "SideBySide.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace sidebyside
{
namespace
{
Corrected judge (peer::Render render, const recorded::Material& take, const Result& result, reference::Range range)
{
    Corrected corrected;
    corrected.render = std::move (render);
    if (! corrected.render.available())
        return corrected;

    corrected.track = reference::analyse (corrected.render.output, take.sampleRate, range);
    if (corrected.track.available())
        corrected.figures = figures::measure (take.samples, result.inputTrack, corrected.render.output, corrected.track, take.sampleRate, result.expectedNotes);
    return corrected;
}

std::string firstMissing (const Result& result)
{
    for (const auto* why : { &result.inputTrack.missing, &result.vocalynx.render.missing, &result.vocalynx.track.missing, &result.fat1.render.missing,
                             &result.fat1.track.missing })
        if (! why->empty())
            return *why;
    return {};
}

void recordFigures (const std::string& prefix, const figures::Figures& f)
{
    const std::pair<const char*, double> values[] = {
        { "voicedKept", f.voicedKept },
        { "warbleCents", f.warbleCents },
        { "offNoteShare", f.offNoteShare },
        { "glitchesPerSecond", f.glitchesPerSecond },
        { "medianHnrDb", f.medianHnrDb },
        { "jitter", f.jitter },
        { "band4to8Db", f.band4to8Db },
        { "band8to16Db", f.band8to16Db },
    };
    for (const auto& [name, value] : values)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.4g", value);
        ::testing::Test::RecordProperty (prefix + "." + name, text);
    }
}
} // namespace

Result hardTune (const recorded::Material& take, reference::Range range)
{
    Result result;
    result.sampleRate = take.sampleRate;
    if (! take.available())
    {
        result.missing = take.missing;
        return result;
    }

    result.inputTrack = reference::analyse (take.samples, take.sampleRate, range);
    if (! result.inputTrack.available())
    {
        result.missing = result.inputTrack.missing;
        return result;
    }

    if (! take.score.empty())
        result.expectedNotes = figures::scoreNotes (take.score, result.inputTrack.frames());
    result.input = figures::measure (take.samples, result.inputTrack, take.samples, result.inputTrack, take.sampleRate, result.expectedNotes);
    result.vocalynx = judge (peer::vocalynxHardTune (take.samples, take.sampleRate), take, result, range);
    result.fat1 = judge (peer::fat1 (take.samples, take.sampleRate), take, result, range);
    result.missing = firstMissing (result);
    return result;
}

void report (const std::string& title, const Result& result)
{
    std::printf ("%s", figures::table (title, { { "input", result.input }, { "Vocalynx", result.vocalynx.figures }, { "fat1", result.fat1.figures } }).c_str());
    std::printf ("  latency: Vocalynx %d, fat1 %d samples\n", result.vocalynx.render.latency, result.fat1.render.latency);
    std::fflush (stdout);
    recordFigures ("input", result.input);
    recordFigures ("vocalynx", result.vocalynx.figures);
    recordFigures ("fat1", result.fat1.figures);
}
} // namespace sidebyside
