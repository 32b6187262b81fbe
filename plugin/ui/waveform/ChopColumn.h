#pragma once

#include "ui/context/ViewContext.h"
#include "ui/widgets/ChopCountSliderLookAndFeel.h"
#include "ui/widgets/ChopFrameGlyphButton.h"
#include "ui/widgets/ChopModeGlyphButton.h"
#include "ui/widgets/SvgButton.h"
#include "ui/widgets/TavikControlButton.h"
#include "ui/widgets/TavikSlider.h"

#include <array>
#include <memory>

// The chop controls at the right edge of a track page, top to bottom: skip-play (the track
// straight through with its effects), the chop mode toggle, the chop frame button, the clear-chops
// button and the chop count slider. The column builds and wires the five controls; the screen adds
// them as its own children in the order of `controls`, places them, shows them on track pages
// only and calls refresh on its tick. Every control acts on the track of the active page.
//
// Threads: the message thread.
class ChopColumn
{
public:
    static constexpr int numControls = 5;

    explicit ChopColumn (const ViewContext& context);
    ~ChopColumn();

    // In the order they are built, which is also their stacking order: the slider, the mode
    // toggle, the clear, frame and skip-play buttons.
    std::array<juce::Component*, numControls> controls() noexcept;

    void setVisible (bool shown);

    // Mirrors the shown track into the controls: its chop count into the slider, its chop mode
    // into the glyph, the straight-through play into the skip-play face. Touches only what changed.
    void refresh();

    TavikSlider& getChopCountSlider() noexcept            { return chopCountSlider; }
    ChopModeGlyphButton& getChopModeButton() noexcept     { return chopModeButton; }
    TavikControlButton& getClearChopsButton() noexcept    { return clearChopsButton; }
    ChopFrameGlyphButton& getChopFrameButton() noexcept   { return chopFrameButton; }
    SvgButton& getSkipPlayButton() noexcept               { return *skipPlayButton; }
    bool skipPlayShowsStop() const noexcept               { return showsStop; }

    // The clear-chops button's box: the chop red, muted and darkened.
    static const juce::Colour clearChopsColour;

    // A control's box while the pointer is over it.
    static juce::Colour hoverColour (juce::Colour base) { return base.brighter (0.2f); }

private:
    int shownTrack() const noexcept;

    void buildChopCountSlider();
    void buildChopModeButton();
    void buildClearChopsButton();
    void buildChopFrameButton();
    void buildSkipPlayButton();

    void chopCountChanged();
    void showChopCountHint (int count, bool dragging);
    void toggleChopMode();
    juce::String chopModeHint() const;
    void toggleSkipPlay();
    void refreshChopMode();
    void refreshSkipPlayButton();

    ViewContext context;
    SessionStatus& status;
    ChopLayoutEdits& edits;
    HintText& hintText;

    std::unique_ptr<juce::Drawable> playIcon;
    std::unique_ptr<juce::Drawable> stopIcon;
    ChopCountSliderLookAndFeel sliderLook;   // declared first: the slider goes before its look
    TavikSlider chopCountSlider { juce::Slider::LinearVertical };
    ChopModeGlyphButton chopModeButton;
    TavikControlButton clearChopsButton;
    ChopFrameGlyphButton chopFrameButton;
    std::unique_ptr<SvgButton> skipPlayButton;
    bool showsStop = false;
    bool chopCountHovered = false;   // the pointer is over the chop count slider
    int hintedChopCount = -1;        // the count the slider's hint last said
    bool hintedDuringDrag = false;   // and whether it said it as a drag's readout

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopColumn)
};
