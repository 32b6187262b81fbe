/*
 * Paints a rounded button and forwards its click to the rack section. The click does not change
 * the open mark itself; that changes only through setOpenMark, so the mark follows the picker and
 * not the mouse.
 */
#include "AddEffectTile.h"

#include "EffectSlotComponent.h"
#include "EffectsRackSection.h"

#include "ui/widgets/UiPalette.h"

AddEffectTile::AddEffectTile (EffectsRackSection& section) : owner (section)
{
    setComponentID ("rackAddTile");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void AddEffectTile::setOpenMark (bool shouldShowOpen)
{
    if (std::exchange (open, shouldShowOpen) != shouldShowOpen)
        repaint();
}

void AddEffectTile::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The open colour takes precedence over the hover colour, and the text below swaps colours
    // with the body to stay readable on it.
    const auto body = open ? UiPalette::peach : (hover ? EffectSlotComponent::hovered (UiPalette::controlTrack) : UiPalette::controlTrack);

    g.setColour (body);
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 3.0f);

    g.setColour (open ? UiPalette::controlTrack : UiPalette::peach);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText ("+ Add", getLocalBounds(), juce::Justification::centred, true);
}

void AddEffectTile::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
    owner.showHint ("Add or remove effects from this track's rack");
}

void AddEffectTile::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
    owner.showHint ({});
}

void AddEffectTile::mouseUp (const juce::MouseEvent& e)
{
    // The component that was pressed also receives the release, so dragging off the tile before
    // letting go cancels the click.
    if (getLocalBounds().toFloat().contains (e.position))
        owner.togglePicker();
}
