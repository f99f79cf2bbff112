/*
 * Draws a text bar on stderr by rewriting one line with carriage returns, and blanks that line
 * when finished. show() may be called as often as wanted, and the destructor calls finish(), so an
 * early return clears the line too.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace render
{
namespace
{
constexpr int barWidth = 40;
// Covers the 49 columns that show() draws: the bar plus 9 for indent, brackets and percentage.
constexpr int lineWidth = barWidth + 16;
} // namespace

ProgressBar::ProgressBar (bool wanted)
    : enabled (wanted && ::isatty (STDERR_FILENO) != 0)
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::show (double fractionDone)
{
    const auto fraction = std::clamp (fractionDone, 0.0, 1.0);
    const auto percent = (int) std::floor (fraction * 100.0);

    // Redraws only when the whole percent changes: 0.421 and 0.428 both give 42. The initial -1
    // lets 0% be drawn.
    if (! enabled || percent == shownPercent)
        return;

    const auto filled = (size_t) std::lround (fraction * barWidth);
    const auto bar = std::string (filled, '#') + std::string ((size_t) barWidth - filled, '.');
    std::fprintf (stderr, "\r  [%s] %3d%%", bar.c_str(), percent);
    std::fflush (stderr);

    shownPercent = percent;
    drawn = true;
}

void ProgressBar::finish()
{
    if (! drawn)
        return;

    std::fprintf (stderr, "\r%s\r", std::string ((size_t) lineWidth, ' ').c_str());
    std::fflush (stderr);
    drawn = false;
}
} // namespace render
