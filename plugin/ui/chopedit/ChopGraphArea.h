#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The place of one of the chop edit panel's graphs (the automation lanes, the envelope): a plain
// dark panel that the graph takes over when it comes.
class ChopGraphArea : public juce::Component
{
public:
    explicit ChopGraphArea (const juce::String& componentId);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopGraphArea)
};
