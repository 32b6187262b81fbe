#include "TransparentHotspot.h"

TransparentHotspot::TransparentHotspot()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

TransparentHotspot::~TransparentHotspot() = default;

void TransparentHotspot::mouseEnter (const juce::MouseEvent&)
{
    if (onMouseEnter != nullptr)
        onMouseEnter();
}

void TransparentHotspot::mouseExit (const juce::MouseEvent&)
{
    if (onMouseExit != nullptr)
        onMouseExit();
}

void TransparentHotspot::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag is not a click, whichever button made it.
    if (! e.mouseWasDraggedSinceMouseDown() && onClick != nullptr)
    {
        const auto callback = onClick;   // it may delete this hotspot
        callback();
    }
}

bool TransparentHotspot::hitTest (int, int)
{
    return true;
}

void TransparentHotspot::paint (juce::Graphics& g)
{
    if (showDebugFill)
        g.fillAll (juce::Colour (0x40ff0000));
}
