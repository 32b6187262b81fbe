#pragma once

#include "PerformanceLayout.h"

#include "ui/context/ViewContext.h"
#include "ui/widgets/TavikControlButton.h"

#include "core/TrackCount.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class ChopPoolStrip;

// The performance page (page 0): one band of saved-chop tiles per track that has saved chops, so
// that they play from the keys, MIDI or the tiles, and above the bands a row of the page's four
// playback switches (each one undo step), CREATE REEL / SHORT and the bank control that picks
// which 64 saved chops the performance keys play.
//
// It follows the model on the editor's tick at 10 Hz while it shows: a change of the saved-chop
// counts or the stop key lays it out again, and each switch and the bank control are set only when
// their value changed. The bands number their tiles on from the saved chops of the tracks before
// them, as the keys count them.
//
// Threads: the message thread.
class PerformanceSection : public juce::Component
{
public:
    static constexpr int refreshHz = 10;

    explicit PerformanceSection (const ViewContext& context);
    ~PerformanceSection() override;

    // A tile of any band entered or left, and a band's "Go to saved chop"; the screen fills them.
    std::function<void (int track, int index, bool entered)> onTileHover;
    std::function<void (int track, int index)> onOpenSavedChop;

    // The tick's work; public so that tests can drive it.
    void refresh();

    void paint (juce::Graphics& g) override;
    void resized() override;

    ChopPoolStrip& getStrip (int track) const noexcept { return *trackStrips[(size_t) juce::jlimit (0, numTracks - 1, track)]; }
    TavikControlButton& getButton (PerformanceLayout::Button which) const noexcept { return *buttons[(size_t) which]; }
    juce::Rectangle<int> getTrackBandBounds (int slot) const;

    static const juce::String emptyPageText;

private:
    void createButtons();
    TavikControlButton& makeButton (PerformanceLayout::Button which, const juce::String& text, const juce::String& id);
    void setHoverText (TavikControlButton& button, std::function<juce::String()> text);

    void clickReel();
    void stepBank (int delta);
    void mirrorToggle (PerformanceLayout::Button which, int& shown, bool value);
    void mirrorToggles();
    void updateSyncedToDawState();
    void updateBankControls();
    bool bandsBlocked() const;

    int shownTrackCount() const noexcept;
    int savedChopTotal() const noexcept;

    ViewContext context;
    const bool standalone;
    std::array<std::unique_ptr<ChopPoolStrip>, numTracks> trackStrips;
    std::array<std::unique_ptr<TavikControlButton>, PerformanceLayout::numButtons> buttons;

    int shownPolyphony = -1, shownForceMidiHold = -1, shownPlayWithDaw = -1, shownBypassSpacebar = -1;
    int shownStopKey = -1;
    int shownBank = -1, shownTotal = -1;
    std::array<int, numTracks> savedChopCounts;

    ViewTick::Subscription ticks;   // last: it ends before anything it refreshes goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceSection)
};
