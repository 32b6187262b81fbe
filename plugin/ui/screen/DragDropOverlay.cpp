/*
 * Draws the drop message or the drop icon over a dimmed screen, and hands clicks and dropped files
 * on through two callbacks. Two independent flags drive it: setDragActive() and setHintVisible()
 * each store a change and call applyInteraction(), which derives mouse handling, cursor and
 * repaint from both. When both are set the drag wins: the icon is painted and clicks are ignored.
 */
#include "DragDropOverlay.h"

#include "FileDropRouting.h"

#include <BinaryData.h>

DragDropOverlay::DragDropOverlay()
{
    dropIcon = juce::Drawable::createFromImageData (BinaryData::drop_file_icon_svg, (size_t) BinaryData::drop_file_icon_svgSize);
    idleHint = juce::Drawable::createFromImageData (BinaryData::persistent_drop_message_svg,
                                                    (size_t) BinaryData::persistent_drop_message_svgSize);
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
}

DragDropOverlay::~DragDropOverlay() = default;

void DragDropOverlay::setDragActive (bool active)
{
    if (active == dragActive)
        return;

    dragActive = active;
    applyInteraction();
}

void DragDropOverlay::setHintVisible (bool visible)
{
    // The screen sets this on each tick, so an unchanged value has to return before the repaint.
    if (visible == hintVisible)
        return;

    hintVisible = visible;
    applyInteraction();
}

void DragDropOverlay::applyInteraction()
{
    // Transparent to the mouse unless the message shows: then it is the click and drop target.
    setInterceptsMouseClicks (hintVisible, hintVisible);
    setMouseCursor (dragActive || hintVisible ? juce::MouseCursor::CopyingCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void DragDropOverlay::paint (juce::Graphics& g)
{
    if (! dragActive && ! hintVisible)
        return;

    g.fillAll (juce::Colour (0xb2000000));
    auto* drawable = dragActive ? dropIcon.get() : idleHint.get();

    if (drawable == nullptr)
        return;

    // The artwork's bounds need not start at zero, so the shift runs from centre to centre: a view
    // centre of 400, 300 and an artwork centre of 50, 40 give 350, 260.
    const auto bounds = drawable->getDrawableBounds();
    const auto offset = (getLocalBounds().toFloat().getCentre() - bounds.getCentre()).roundToInt();
    drawable->drawAt (g, (float) offset.x, (float) offset.y, 1.0f);
}

void DragDropOverlay::mouseUp (const juce::MouseEvent&)
{
    if (hintVisible && ! dragActive && onClick != nullptr)
        onClick();
}

bool DragDropOverlay::isInterestedInFileDrag (const juce::StringArray& files)
{
    return FileDropRouting::acceptsDrag (files);
}

void DragDropOverlay::fileDragEnter (const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag (files))
        setDragActive (true);
}

void DragDropOverlay::fileDragExit (const juce::StringArray&)
{
    setDragActive (false);
}

void DragDropOverlay::filesDropped (const juce::StringArray& files, int x, int y)
{
    // Cleared before the callback, so the icon goes even when the receiver turns the files down.
    setDragActive (false);

    if (onFilesDropped != nullptr)
        onFilesDropped (files, x, y);
}
