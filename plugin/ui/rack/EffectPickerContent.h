#pragma once

#include "core/EffectRegistry.h"
#include "ui/widgets/TavikControlButton.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The effect picker's grid: one toggle tile per offerable effect type under the headings of its
// category, in category order. The section scrolls it in a viewport; a tile reports its click and
// hover, and the section decides what they change.
//
// Threads: the message thread.
class EffectPickerContent : public juce::Component
{
public:
    static constexpr int tileWidth = 116, tileHeight = 24, columnPitch = 122, rowPitch = 30;
    static constexpr int margin = 12, headingHeight = 20, categoryGap = 36;

    struct Heading
    {
        int category;
        juce::Rectangle<int> bounds;
    };

    EffectPickerContent();

    std::function<void (int type)> onTileClicked;
    std::function<void (int type, bool entered)> onTileHovered;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Lays the grid out for a width (placing tiles and headings when `apply`); returns its height.
    int layoutTiles (int width, bool apply);

    void setHeadingFont (const juce::Font& font) { headingFont = font; }

    // The tile of an offerable type, or null.
    TavikControlButton* getTile (int type) const noexcept;
    const std::vector<Heading>& getHeadings() const noexcept { return headings; }

private:
    std::array<std::unique_ptr<TavikControlButton>, EffectRegistry::numTypes> tiles;
    std::vector<Heading> headings;
    juce::Font headingFont { 14.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPickerContent)
};
