#pragma once

#include <juce_graphics/juce_graphics.h>

// Reads back what the X server shows on screen, so a test can save a real
// screenshot of a window that embeds a plug-in's native view.
namespace ScreenCapture
{
bool displayAvailable();

// The host and the plug-in each carry their own copy of the framework, and
// X error handlers are process-wide: when the plug-in's copy shuts down it
// restores the handler it found, which may be Xlib's default that exits the
// process on the harmless errors a display without a window manager gives.
void tolerateXErrors();
juce::Image grab (juce::Rectangle<int> screenArea);
} // namespace ScreenCapture
