/*
 * Builds the picker's tiles once and arranges them in a grid that wraps to the width it is given.
 * The constructor makes the tiles and forwards their clicks and hovers to two callbacks set by the
 * owner. One routine both measures and places the grid, so the height reported to the owner
 * matches what a later resize lays out. Painting then draws the headings that the placing pass
 * stored.
 */
#include "EffectPickerContent.h"

#include "RackDetailControls.h"

#include "ui/widgets/UiPalette.h"

namespace
{
    // The offerable test comes first, so the result of find is dereferenced only for a type that
    // passed it.
    bool inCategory (int type, int category)
    {
        return EffectRegistry::isOfferable (type) && (int) EffectRegistry::find (type)->category == category;
    }
}

EffectPickerContent::EffectPickerContent()
{
    for (int type = 0; type < EffectRegistry::numTypes; ++type)
    {
        if (! EffectRegistry::isOfferable (type))
            continue;

        auto tile = std::make_unique<TavikControlButton> (EffectRegistry::getName (type), UiPalette::peach);
        tile->setComponentID ("rackPickerTile" + juce::String (type));
        RackDetailControls::applySwitchColours (*tile);

        // The callbacks outlive nothing: the tiles go with this content.
        tile->onClick = [this, type] { if (onTileClicked != nullptr) onTileClicked (type); };
        tile->onHighlightChanged = [this, type] (bool entered) { if (onTileHovered != nullptr) onTileHovered (type, entered); };

        addAndMakeVisible (*tile);
        tiles[(size_t) type] = std::move (tile);
    }
}

TavikControlButton* EffectPickerContent::getTile (int type) const noexcept
{
    return type >= 0 && type < EffectRegistry::numTypes ? tiles[(size_t) type].get() : nullptr;
}

int EffectPickerContent::layoutTiles (int width, bool apply)
{
    auto y = 8;
    const auto usable = juce::jmax (width, 140);
    // A usable width of 400 gives (400 - 18) / 122 = 3 columns; the 140 floor still gives one.
    const auto columns = juce::jmax (1, (usable - 18) / columnPitch);

    if (apply)
        headings.clear();

    for (int category = 0; category < EffectRegistry::numCategories; ++category)
    {
        bool any = false;

        for (int type = 0; type < EffectRegistry::numTypes; ++type)
            any = any || inCategory (type, category);

        if (! any)
            continue;

        if (apply)
            headings.push_back ({ category, { margin, y, usable - 2 * margin, headingHeight } });

        // With three columns and y at 8, rows start at 28. Four tiles end with rowY at 58, so the
        // next heading goes to 94; three tiles also leave rowY at 58 but column at 0, and taking
        // back one rowPitch gives 64.
        auto rowY = y + headingHeight;
        auto column = 0;

        for (int type = 0; type < EffectRegistry::numTypes; ++type)
        {
            if (! inCategory (type, category))
                continue;

            if (apply)
                tiles[(size_t) type]->setBounds (column * columnPitch + margin, rowY, tileWidth, tileHeight);

            if (++column == columns)
            {
                column = 0;
                rowY += rowPitch;
            }
        }

        // A full last row already moved rowY past itself.
        y = rowY + categoryGap - (column == 0 ? rowPitch : 0);
    }

    return y + 4;
}

void EffectPickerContent::resized()
{
    layoutTiles (getWidth(), true);
}

void EffectPickerContent::paint (juce::Graphics& g)
{
    g.setColour (UiPalette::cream);
    g.setFont (headingFont.withHeight (13.0f));

    for (const auto& heading : headings)
        g.drawText (EffectRegistry::getCategoryName (heading.category).toUpperCase(), heading.bounds,
                    juce::Justification::centredLeft, true);
}
