#pragma once

// Distance of the pitch-mark analysis point behind the newest input sample;
// it is also the latency the plug-in reports.
int lookaheadFor (double sampleRate) noexcept;

// Resynthesises the mono voice at new pitches. Voice 0 is the main voice,
// voices 1 to 3 the harmony voices.
class PitchShifter
{
public:
    static constexpr int numVoices = 4;

    void prepare (double sampleRate);
    void push (float x) noexcept;
    float render (int voice, float pitchRatio, float formantRate) noexcept;
    void setPeriod (float periodInSamples, bool isVoiced) noexcept;

    int getLookahead() const noexcept { return lookahead; }

private:
    int lookahead = lookaheadFor (48000.0);
    float newestSample = 0.0f;
};
