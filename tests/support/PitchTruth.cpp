/*
 * Averages a frequency track over a stretch and supplies the cents, median and share figures for
 * comparing estimates with it.
 */
#include "PitchTruth.h"

#include <algorithm>
#include <cmath>

namespace truth
{
double meanFrequency (const voice::Track& sung, std::size_t start, std::size_t end)
{
    if (start >= end || end > sung.size())
        return 0.0;

    double sum = 0.0;
    for (std::size_t n = start; n < end; ++n)
    {
        if (sung[n] <= 0.0f)
            return 0.0;
        sum += sung[n];
    }

    return sum / (double) (end - start);
}

double cents (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return *middle;

    // After nth_element nothing before middle is larger than it, so the lower of the two central
    // values is the maximum of that part: 4, 1, 3, 2 gives 0.5 * (3 + 2) = 2.5.
    return 0.5 * (*middle + *std::max_element (values.begin(), middle));
}

double shareAbove (const std::vector<double>& values, double bound)
{
    if (values.empty())
        return 0.0;

    const auto count = std::count_if (values.begin(), values.end(), [bound] (double v) { return std::abs (v) > bound; });
    return (double) count / (double) values.size();
}
} // namespace truth
