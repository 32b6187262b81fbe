/*
 * Draws playheads as vertical lines, from positions held as fractions of the plot's width.
 * setPlayheads compares new positions with those last taken and repaints narrow strips where they
 * differ.
 */
#include "ChopGraphPlayheadLayer.h"

#include <cmath>

ChopGraphPlayheadLayer::ChopGraphPlayheadLayer()
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

void ChopGraphPlayheadLayer::setPlayheads (const ChopGraphPlayheads& newPositions, juce::Point<float> plotOrigin, juce::Point<float> plotSize)
{
    // A moved or resized plot shifts all the lines, so strips would not do.
    if (plotOrigin != origin || plotSize != size)
    {
        positions = newPositions;
        origin = plotOrigin;
        size = plotSize;
        repaint();
        return;
    }

    for (size_t i = 0; i < positions.size(); ++i)
    {
        // The comparison is with the last position taken, so slow movement adds up: of two steps
        // of 0.0003, the second is drawn.
        if (std::abs (newPositions[i] - positions[i]) <= 0.0005f)
            continue;

        repaintLine (positions[i]);
        positions[i] = newPositions[i];
        repaintLine (positions[i]);
    }
}

void ChopGraphPlayheadLayer::repaintLine (float position)
{
    // Negative means no playhead, so one that appears or ends repaints a single strip.
    if (position < 0.0f || size.x <= 0.0f)
        return;

    const auto x = position * size.x + origin.x;
    const auto left = (int) std::floor (x - 3.0f), right = std::min ((int) std::ceil (x + 3.0f), getWidth());
    const auto top = (int) std::floor (origin.y), bottom = std::min ((int) std::ceil (origin.y + size.y), getHeight());

    if (right > left && bottom > top)
        repaint (left, top, right - left, bottom - top);
}

void ChopGraphPlayheadLayer::paint (juce::Graphics& g)
{
    if (size.x <= 0.0f)
        return;

    g.setColour (juce::Colour (0xd9ffffff));

    for (const auto p : positions)
        if (p >= 0.0f)
            g.fillRect (p * size.x + origin.x - 1.0f, origin.y, 2.0f, size.y);
}
