/*
 * Draws one slot of the rack's row and turns mouse gestures on it into calls on the owning
 * section. A press records where it began and whether it hit the dot; movement may then promote it
 * to a drag, and the release either ends that drag or counts as a click. The slot holds no rack
 * data: its enabled and selected marks are pushed in from outside, and only the hover state is its
 * own.
 */
#include "EffectSlotComponent.h"

#include "EffectsRackSection.h"

#include "core/EffectRegistry.h"
#include "ui/widgets/UiPalette.h"

EffectSlotComponent::EffectSlotComponent (EffectsRackSection& section, int effectType)
    : owner (section), type (effectType)
{
    setComponentID ("rackSlot" + juce::String (type));
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Colour EffectSlotComponent::hovered (juce::Colour body)
{
    // Divides each channel's distance to white by 1.08: 39 is 216 away, which becomes 200, giving
    // 55. A channel at 255 stays there, so nothing overflows.
    const auto lighten = [] (juce::uint8 c) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) c) / 1.08f); };
    return juce::Colour (lighten (body.getRed()), lighten (body.getGreen()), lighten (body.getBlue()), body.getAlpha());
}

void EffectSlotComponent::setEnabledMark (bool on)
{
    if (std::exchange (enabled, on) != on)
        repaint();
}

void EffectSlotComponent::setSelectedMark (bool on)
{
    if (std::exchange (selected, on) != on)
        repaint();
}

void EffectSlotComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (hover ? hovered (UiPalette::controlTrack) : UiPalette::controlTrack);
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 3.0f);

    // A crowded row narrows the slots: the margins narrow with them, and the name squeezes a
    // little before it is cut short.
    const auto margin = juce::jlimit (4.0f, 11.0f, w * 11.0f / 80.0f);
    // The 14 pixels taken off beside the margins keep the name clear of the dot, which starts 12
    // pixels inside the right margin. At a width of 80 the margin is 11 and the name runs from 11
    // to 55, with the dot from 57 to 67.
    const auto nameArea = juce::Rectangle<float> (margin, 0.0f, juce::jmax (w - 2.0f * margin - 14.0f, 0.0f), h);
    g.setColour (enabled ? UiPalette::peach : UiPalette::peach.withAlpha ((juce::uint8) 0x80));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawFittedText (EffectRegistry::getShortName (type), nameArea.toNearestInt(), juce::Justification::centredLeft, 1, 0.6f);

    const juce::Rectangle<float> dot (w - margin - 12.0f, h / 2.0f - 5.0f, 10.0f, 10.0f);
    g.setColour (enabled ? UiPalette::peach : juce::Colour (0xff2a2723));
    g.fillEllipse (dot);
    g.setColour (juce::Colour (0x59ffffff));
    g.drawEllipse (dot, 1.0f);

    if (selected)
    {
        g.setColour (UiPalette::peach);
        g.fillRect (1.0f, h - 2.0f, w - 2.0f, 1.0f);
    }
}

void EffectSlotComponent::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
    owner.showHint (EffectRegistry::getName (type) + ": click to edit, click the dot to toggle, drag to reorder");
}

void EffectSlotComponent::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
    owner.showHint ({});
}

void EffectSlotComponent::mouseDown (const juce::MouseEvent& e)
{
    mouseDownPosition = e.position;
    // Decided once at the press and kept until release, so a press on the dot still toggles when
    // released elsewhere within the slot.
    downOnDot = e.position.x >= (float) (getWidth() - dotWidth) && e.position.x < (float) getWidth()
             && e.position.y >= 0.0f && e.position.y < (float) getHeight();
    dragStarted = false;
}

void EffectSlotComponent::mouseDrag (const juce::MouseEvent& e)
{
    // A press on the dot is always a click.
    if (downOnDot)
        return;

    // Up to 6 pixels of movement in any direction still counts as a click. Once passed,
    // dragStarted holds for the rest of the press, even if the pointer returns.
    if (! dragStarted && mouseDownPosition.getDistanceFrom (e.position) > dragThreshold)
    {
        dragStarted = true;
        owner.beginSlotDrag (type);
    }

    // The section's poll may have cancelled the drag since.
    if (dragStarted && owner.isSlotDragActive())
        owner.moveSlotDrag (e.getEventRelativeTo (&owner).position.x);
}

void EffectSlotComponent::mouseUp (const juce::MouseEvent& e)
{
    if (dragStarted)
    {
        // The drop band is in the section's coordinates, so the position is converted first. A
        // release outside the band cancels the move, and if the poll already ended the drag,
        // endSlotDrag returns without effect.
        const auto y = e.getEventRelativeTo (&owner).position.y;
        owner.endSlotDrag (y > EffectsRackSection::dropBandTop && y < EffectsRackSection::dropBandBottom);
        dragStarted = false;
        return;
    }

    if (! (e.position.x >= 0.0f && e.position.x < (float) getWidth() && e.position.y >= 0.0f && e.position.y < (float) getHeight()))
        return;

    // Copied up front so that nothing after selectEffect reads this slot's members. Selecting
    // comes before toggling, so the rack that toggleEffect commits already carries the new
    // selection.
    const auto toggle = downOnDot;
    auto& section = owner;
    const auto effectType = type;
    section.selectEffect (effectType);

    if (toggle)
        section.toggleEffect (effectType);
}
