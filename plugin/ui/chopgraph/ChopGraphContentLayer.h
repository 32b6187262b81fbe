#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A graph's own drawing, painted through its callback and kept as an image: the graph repaints it
// only when what it draws changes. Takes no pointer input.
class ChopGraphContentLayer : public juce::Component
{
public:
    explicit ChopGraphContentLayer (std::function<void (juce::Graphics&)> paintCallback);

    void paint (juce::Graphics& g) override;

private:
    std::function<void (juce::Graphics&)> paintCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopGraphContentLayer)
};
