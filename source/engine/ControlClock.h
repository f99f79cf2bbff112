#pragma once

// The correction, the harmony ratios, key learning and the published
// snapshot run at control rate: once every controlInterval samples, counted
// across blocks so that nothing depends on the host's block size.
inline constexpr int controlInterval = 32;

// The duration of one control interval.
constexpr float controlIntervalMs (double sampleRate) noexcept
{
    return (float) (controlInterval * 1000.0 / sampleRate);
}

class ControlClock
{
public:
    void reset() noexcept { samplesSinceTick = 0; }

    // Counts one sample; true on the sample that completes an interval.
    bool advance() noexcept
    {
        if (++samplesSinceTick < controlInterval)
            return false;

        samplesSinceTick = 0;
        return true;
    }

private:
    int samplesSinceTick = 0;
};
