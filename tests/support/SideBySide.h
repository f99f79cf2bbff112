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
//     SKIP_OR_FAIL_UNLESS_AVAILABLE (result);
//     sidebyside::report ("kal speech", result);
//     EXPECT_GE (result.vocalynx.figures.voicedKept, 0.98);
namespace sidebyside
{
struct Corrected
{
    peer::Render render;
    reference::Track track; // of render.output, lined up with the input's
    figures::Figures figures;
    std::vector<figures::Step> steps; // at each legato step of the score
};

// The first package missing and the first failure of the material, the
// renders and the analyses.
struct Result : Availability
{
    double sampleRate = 0.0;
    reference::Track inputTrack;
    std::vector<int> expectedNotes; // the score's notes per frame; empty for speech
    figures::Figures input;         // the input measured against itself
    std::vector<figures::Step> inputSteps;
    Corrected vocalynx, fat1;
};

// The expected notes are the take's score where it has one and otherwise,
// frame by frame, the C major note nearest each output's own pitch. Vocalynx
// gets the extra settings after its preset; fat1 gets its settings.
Result hardTune (const recorded::Material& take,
                 reference::Range range = {},
                 const ParameterSettings& vocalynxExtra = {},
                 const peer::Fat1Settings& fat1Settings = {});

// The three rows (input, Vocalynx, fat1) as a table on stdout, and each
// figure as a test property ("vocalynx.voicedKept", "fat1.warbleCents", ...).
void report (const std::string& title, const Result& result);
} // namespace sidebyside
