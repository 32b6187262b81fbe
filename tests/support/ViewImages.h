#pragma once

#include "TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <ostream>

// Readable test output for colours and rectangles.
namespace juce
{
    inline void PrintTo (const Colour& colour, std::ostream* os)   { *os << "0x" << colour.toDisplayString (true).toLowerCase(); }

    template <typename T>
    void PrintTo (const Rectangle<T>& r, std::ostream* os)          { *os << '(' << r.toString() << ')'; }
}

// Views painted into images, without a display. Scale 2 paints the way a high-density screen
// shows the view: every logical pixel becomes 2 x 2 image pixels.

// The view and its children painted into a new ARGB image of its size times scale, over background.
juce::Image paintView (juce::Component& view, float scale = 1.0f,
                       juce::Colour background = juce::Colours::transparentBlack);

// The colour of the image pixel under the centre of a logical pixel of a view painted at scale.
juce::Colour pixelAt (const juce::Image& image, int logicalX, int logicalY, float scale = 1.0f);

// Whether every channel (alpha included) of the two colours differs by at most tolerance.
bool coloursNear (juce::Colour a, juce::Colour b, int tolerance);

struct ImageDifference
{
    bool sameSize = false;
    int differingPixels = 0;            // pixels with a channel further apart than the tolerance
    int largestChannelDifference = 0;
};

// Compares two images pixel by pixel, each channel allowed to differ by tolerance.
ImageDifference compareImages (const juce::Image& a, const juce::Image& b, int tolerance);

// Whether some pixel of the image's area (in image pixels) is near the colour.
bool imageContainsColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance);

// Writes the image as a PNG, replacing the file; false when it cannot be written.
bool writePng (const juce::Image& image, const juce::File& file);

