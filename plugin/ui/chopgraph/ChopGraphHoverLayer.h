#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The marker a graph shows for its hovered or dragged point (active: a large ring) or for the
// point a click would add (a small one), with a value label above it (below near the top).
struct ChopGraphReadout
{
    bool visible = false;
    bool active = false;
    float x = 0.0f, y = 0.0f;
    juce::Colour colour { 0xffffffff };
    juce::String text;

    bool operator== (const ChopGraphReadout&) const noexcept;
    bool operator!= (const ChopGraphReadout& other) const noexcept   { return ! (*this == other); }
};

// Draws one readout; a change repaints only the old and the new marker and label. Takes no
// pointer input.
class ChopGraphHoverLayer : public juce::Component
{
public:
    ChopGraphHoverLayer();

    void setReadout (const ChopGraphReadout& readout);
    const ChopGraphReadout& getReadout() const noexcept   { return readout; }

    juce::Rectangle<float> getLabelBounds (const ChopGraphReadout& readout) const;

    void paint (juce::Graphics& g) override;

private:
    juce::Rectangle<int> dirtyArea (const ChopGraphReadout& readout) const;

    juce::Font font;
    ChopGraphReadout readout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopGraphHoverLayer)
};
