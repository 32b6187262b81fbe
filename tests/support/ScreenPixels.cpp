/*
 * Copies the part of a window that lies on the screen out of the root window. The window's origin
 * is translated into root coordinates, its rectangle is clipped to the screen, and the pixels go
 * back to their own place in an image of the window's full size.
 */
#include "ScreenPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

juce::Image readScreenPixelsOf (juce::ComponentPeer& peer)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    juce::Image result;
    // X window ids are known to the whole server, so the peer's id is valid on this connection
    // too.
    const auto window = (::Window) reinterpret_cast<uintptr_t> (peer.getNativeHandle());
    XWindowAttributes attributes {};
    int x = 0, y = 0;
    ::Window child = 0;

    // The root window's pixels over the window's rectangle (the part on the screen): what the screen
    // shows there. Whatever of the window lies off the screen stays black.
    if (XGetWindowAttributes (display, window, &attributes) != 0
        && XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child))
    {
        const juce::Rectangle<int> screen (DisplayWidth (display, DefaultScreen (display)), DisplayHeight (display, DefaultScreen (display)));
        const auto shown = screen.getIntersection ({ x, y, attributes.width, attributes.height });
        // XGetImage raises a BadMatch error if the rectangle reaches outside the screen, hence the
        // clipped one; a window wholly off the screen gives a null image.
        XImage* image = shown.isEmpty() ? nullptr
                                        : XGetImage (display, DefaultRootWindow (display), shown.getX(), shown.getY(),
                                                     (unsigned) shown.getWidth(), (unsigned) shown.getHeight(), AllPlanes, ZPixmap);

        if (image != nullptr)
        {
            result = juce::Image (juce::Image::RGB, attributes.width, attributes.height, true);
            const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

            for (int row = 0; row < shown.getHeight(); ++row)
                for (int column = 0; column < shown.getWidth(); ++column)
                {
                    const auto p = XGetPixel (image, column, row);
                    // With the window at x = -30, shown starts at 0, so its column 0 lands at 30
                    // in the image.
                    pixels.setPixelColour (shown.getX() - x + column, shown.getY() - y + row,
                                           juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                         (juce::uint8) (p & 0xff)));
                }

            XDestroyImage (image);
        }
    }

    XCloseDisplay (display);
    return result;
}
