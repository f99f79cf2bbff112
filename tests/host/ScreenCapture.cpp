/*
 * Copies a rectangle of the X root window into an RGB image, pixel by pixel, over a display
 * connection that each grab opens and closes for itself.
 */
#include "ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace ScreenCapture
{
bool displayAvailable()
{
    const char* name = std::getenv ("DISPLAY");
    return name != nullptr && *name != 0;
}

void tolerateXErrors()
{
    // Returning from the handler lets Xlib carry on after a failed request. It stays installed for
    // the whole process.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

juce::Image grab (juce::Rectangle<int> area)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    XImage* shot = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                              (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
    juce::Image image;

    if (shot != nullptr)
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (shot, x, y);
                // The fixed shifts fit masks of 0xff0000, 0xff00 and 0xff: pixel 0x336699 gives
                // red 0x33, green 0x66 and blue 0x99.
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel & shot->red_mask) >> 16), (juce::uint8) ((pixel & shot->green_mask) >> 8), (juce::uint8) (pixel & shot->blue_mask)));
            }
        XDestroyImage (shot);
    }

    XCloseDisplay (display);
    return image;
}
} // namespace ScreenCapture
