#pragma once

#include "ChopGraphPlayheads.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Up to nine playhead lines over a graph's plot. A move repaints only the strips around the old
// and the new line; a move of 0.0005 of the plot or less is not taken. Takes no pointer input.
class ChopGraphPlayheadLayer : public juce::Component
{
public:
    ChopGraphPlayheadLayer();

    void setPlayheads (const ChopGraphPlayheads& positions, juce::Point<float> plotOrigin, juce::Point<float> plotSize);
    const ChopGraphPlayheads& getPositions() const noexcept   { return positions; }

    void paint (juce::Graphics& g) override;

private:
    void repaintLine (float position);

    ChopGraphPlayheads positions = noChopGraphPlayheads();
    juce::Point<float> origin, size;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopGraphPlayheadLayer)
};
