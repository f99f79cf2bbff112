#pragma once

#include <VoiceSignal.h>

#include <cstddef>
#include <vector>

// The true pitch of a generated voice, for judging pitch estimates. The
// generator's frequency track (vibrato included, see voice::withVibrato) says
// what was sung at every sample; an estimator that looks at a stretch of the
// signal is judged against the average over that stretch.
namespace truth
{
// Mean of the sung frequency over samples [start, end); 0 when the stretch
// reaches outside the track or holds any unvoiced (0 Hz) sample.
double meanFrequency (const voice::Track& sung, std::size_t start, std::size_t end);

// Signed distance of hz above referenceHz in cents.
double cents (double hz, double referenceHz);

double median (std::vector<double> values);

// Share of the values whose magnitude exceeds the bound; 0 for no values.
double shareAbove (const std::vector<double>& values, double bound);
} // namespace truth
