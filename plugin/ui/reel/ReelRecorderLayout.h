#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the reel recorder card puts its parts: the 9:16 preview in the middle, and to its right a
// column of the reel texts above the HD toggle and the three buttons. The track-name inputs close
// their gaps (6 down to 0) when many tracks have chops on a short card.
struct ReelRecorderLayout
{
    static constexpr int inputWidth = 240, inputHeight = 24;
    static constexpr int buttonWidth = 120, buttonHeight = 26;
    static constexpr int toggleWidth = 140, toggleHeight = 20;

    juce::Rectangle<int> preview;                  // the canvas
    juce::Rectangle<int> toggle, recordButton, openFolderButton, closeButton;
    juce::Rectangle<int> titleInput, producerInput;
    int titleLabelY = 0, producerLabelY = 0, trackLabelY = 0;
    int trackGap = 6;

    int columnX() const noexcept   { return toggle.getX(); }

    // width x height: the card; tracksWithChops: how many track-name inputs show.
    static ReelRecorderLayout compute (int width, int height, int tracksWithChops);

    // The k-th shown track-name input (k from 0).
    juce::Rectangle<int> trackInput (int k) const;

    // The column's text width from columnX to 20 pixels before the card's edge (0 when narrower).
    int textWidth (int cardWidth) const noexcept;
};
