/*
 * Draws the track's name and passes pointer events on to the owning header, which shows the hint
 * and runs the rename. The hover flag links the two halves: the mouse handlers set it, and paint
 * picks the colour from it. Each change of text or hover asks for a repaint.
 */
#include "NameLabel.h"

#include "TrackHeaderTexts.h"

#include "ui/widgets/UiPalette.h"

TrackHeaderSection::NameLabel::NameLabel (TrackHeaderSection& header) : owner (header)
{
    setComponentID ("trackNameLabel");
}

TrackHeaderSection::NameLabel::~NameLabel() = default;

void TrackHeaderSection::NameLabel::setText (const juce::String& newText)
{
    if (newText == text)
        return;

    text = newText;
    repaint();
}

// Drops the highlight without waiting for a mouseExit; the cursor and the header's hint stay as
// they are.
void TrackHeaderSection::NameLabel::clearHover()
{
    if (! hovered)
        return;

    hovered = false;
    repaint();
}

void TrackHeaderSection::NameLabel::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    owner.showHint (TrackHeaderTexts::renameHint);
    hovered = true;
    repaint();
}

void TrackHeaderSection::NameLabel::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    owner.showHint ({});
    hovered = false;
    repaint();
}

void TrackHeaderSection::NameLabel::mouseDown (const juce::MouseEvent&)
{
    owner.beginRename();
}

void TrackHeaderSection::NameLabel::paint (juce::Graphics& g)
{
    g.setColour (hovered ? UiPalette::peach : juce::Colours::white);
    g.setFont (owner.regularFont.withHeight (16.0f));
    const auto inset = getLocalBounds().reduced (10, 0);
    // A name too wide for the inset area ends in an ellipsis.
    g.drawText (text, inset.withWidth (juce::jmax (0, inset.getWidth())), juce::Justification::centredLeft, true);
}
