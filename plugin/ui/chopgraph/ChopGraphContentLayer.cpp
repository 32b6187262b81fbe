/*
 * Hands painting to the owner's callback and buffers the result, so that moving playheads need not
 * redraw the waveform.
 */
#include "ChopGraphContentLayer.h"

ChopGraphContentLayer::ChopGraphContentLayer (std::function<void (juce::Graphics&)> callback)
    : paintCallback (std::move (callback))
{
    setOpaque (false);
    setBufferedToImage (true);
    setInterceptsMouseClicks (false, false);
}

void ChopGraphContentLayer::paint (juce::Graphics& g)
{
    if (paintCallback != nullptr)
        paintCallback (g);
}
