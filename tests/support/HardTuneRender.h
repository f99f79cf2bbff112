#pragma once

#include "ConfiguredHarness.h"
#include "PeerCorrector.h"
#include "SkipOrFail.h"

#include <vector>

namespace peer
{
// Vocalynx in stereo (the take on both inputs, the outputs averaged) with
// program 1 ("Hard Tune"), key C and scale Major, then the extra settings in
// order; the parameters are set before the processor is prepared. The
// output is lined up with the input as fat1's is.
Render vocalynxHardTune (const std::vector<float>& input, double sampleRate, const ParameterSettings& extra = {});

// The same settings for a look at the output as it comes: the take on both
// inputs in the harness's usual blocks, and the left output unaligned, so
// the reported latency is still in it.
std::vector<float> hardTuneInCMajor (const std::vector<float>& input, double sampleRate);
} // namespace peer
