#pragma once

namespace render
{
// A one-line progress bar on stderr, drawn only when stderr is a terminal so
// that logs and pipes stay clean.
class ProgressBar
{
public:
    // A bar that is not wanted is never drawn.
    explicit ProgressBar (bool wanted = true);
    ~ProgressBar();

    void show (double fractionDone);

    // Clears the bar's line.
    void finish();

    ProgressBar (const ProgressBar&) = delete;
    ProgressBar& operator= (const ProgressBar&) = delete;

private:
    const bool enabled;
    bool drawn = false;
    int shownPercent = -1;
};
} // namespace render
