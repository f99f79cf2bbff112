/*
 * Estimates a key by correlating a pitch-class histogram with a major and a minor profile at each
 * of twelve rotations and keeping the best match. estimateKey runs the search and
 * profileCorrelation scores one candidate. The score is a normalised correlation, so the
 * histogram's total does not affect it, only its shape.
 */
#include "KeyEstimation.h"

#include <cmath>
#include <numeric>

namespace
{
constexpr int numKeys = 12;
// A correlation lies within -1 ... 1, so the first candidate beats this start value.
constexpr float belowAnyCorrelation = -2.0f;

float meanOf (const PitchClassHistogram& values) noexcept
{
    return std::accumulate (values.begin(), values.end(), 0.0f) / (float) values.size();
}
} // namespace

const PitchClassHistogram& majorKeyProfile() noexcept
{
    static constexpr PitchClassHistogram profile { 6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f };
    return profile;
}

const PitchClassHistogram& minorKeyProfile() noexcept
{
    static constexpr PitchClassHistogram profile { 6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f, 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f };
    return profile;
}

float profileCorrelation (const PitchClassHistogram& histogram, const PitchClassHistogram& profile, int rotation) noexcept
{
    const float histogramMean = meanOf (histogram);
    const float profileMean = meanOf (profile);

    PitchClassHistogram histogramDeviation {}, profileDeviation {};
    float histogramSpread = 0.0f, profileSpread = 0.0f;

    for (size_t j = 0; j < histogram.size(); ++j)
    {
        // The rotation brings the key's own pitch class to index 0, where the profile has its
        // largest value: for key 7, j = 0 reads entry 7 and j = 5 wraps round to entry 0.
        histogramDeviation[j] = histogram[(j + (size_t) rotation) % histogram.size()] - histogramMean;
        histogramSpread += histogramDeviation[j] * histogramDeviation[j];
    }

    // A flat histogram has no spread and would lead to a division by zero below. The negated
    // comparison also catches NaN.
    if (! (histogramSpread > 0.0f))
        return 0.0f;

    for (size_t j = 0; j < profile.size(); ++j)
    {
        profileDeviation[j] = profile[j] - profileMean;
        profileSpread += profileDeviation[j] * profileDeviation[j];
    }

    if (! (profileSpread > 0.0f))
        return 0.0f;

    float covariance = 0.0f;
    for (size_t j = 0; j < histogram.size(); ++j)
        covariance += profileDeviation[j] * histogramDeviation[j];

    return covariance / std::sqrt (histogramSpread * profileSpread);
}

std::optional<KeyEstimate> estimateKey (const PitchClassHistogram& histogram) noexcept
{
    // An empty histogram gives no estimate, and neither does a sum that is NaN.
    if (! (std::accumulate (histogram.begin(), histogram.end(), 0.0f) > 0.0f))
        return std::nullopt;

    float best = belowAnyCorrelation;
    KeyEstimate estimate;

    for (int key = 0; key < numKeys; ++key)
    {
        // The strict comparison keeps the earlier candidate on a tie: lower keys before higher
        // ones, and major before minor on the same key.
        if (const float major = profileCorrelation (histogram, majorKeyProfile(), key); major > best)
        {
            best = major;
            estimate = { key, majorMode };
        }

        if (const float minor = profileCorrelation (histogram, minorKeyProfile(), key); minor > best)
        {
            best = minor;
            estimate = { key, minorMode };
        }
    }

    return estimate;
}
