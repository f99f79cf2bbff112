#pragma once

#include "CorrectionFigures.h"
#include "HardTuneRender.h"
#include "PeerCorrector.h"
#include "RecordedVoices.h"
#include "ReferencePitch.h"

#include <string>

// One recorded take through Vocalynx "Hard Tune" and through x42 fat1 in the
// same run, both judged by the reference tracker against the input:
//     const auto take = recorded::speech (recorded::Speaker::kal, 48000.0);
//     const auto result = sidebyside::hardTune (take);
//     if (! result.available())
//         GTEST_SKIP() << result.missing;
//     sidebyside::report ("kal speech", result);
//     EXPECT_GE (result.vocalynx.figures.voicedKept, 0.98);
namespace sidebyside
{
struct Corrected
{
    peer::Render render;
    reference::Track track; // of render.output, lined up with the input's
    figures::Figures figures;
};

struct Result
{
    std::string missing; // the first thing that was missing, empty when everything ran
    double sampleRate = 0.0;
    reference::Track inputTrack;
    std::vector<int> expectedNotes; // the score's notes per frame; empty for speech
    figures::Figures input;         // the input measured against itself
    Corrected vocalynx, fat1;

    bool available() const { return missing.empty(); }
};

// The expected notes are the take's score where it has one and otherwise,
// frame by frame, the C major note nearest each output's own pitch.
Result hardTune (const recorded::Material& take, reference::Range range = {});

// The three rows (input, Vocalynx, fat1) as a table on stdout, and each
// figure as a test property ("vocalynx.voicedKept", "fat1.warbleCents", ...).
void report (const std::string& title, const Result& result);
} // namespace sidebyside
