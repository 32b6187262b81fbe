#pragma once

#include "PoolStripLinks.h"
#include "TrackPageLinks.h"
#include "WaveformEditing.h"

#include "ui/pool/ChopPoolStrip.h"
#include "ui/waveform/ChopAnchorMagnifier.h"
#include "ui/waveform/TrackWaveformFeed.h"
#include "ui/waveform/WaveformComponent.h"
#include "ui/waveform/WaveformMinimap.h"

#include <functional>

// One track's page of the main screen: the track's waveform, the minimap under it, the strip of its
// saved chops and the magnifier that shows a dragged chop edge up close, with what ties them
// together: the feed that hands the waveform what it draws, the editing its gestures do, the links
// between waveform, minimap and strip, and the strip's handlers. A gesture on the page is handled inside it; the page reaches
// the rest of the screen only through the callbacks below, which the screen fills.
//
// It spans the screen, as the performance page does, and takes no clicks where none of its views
// lies. The screen shows one page at a time (a hidden page's views cost nothing on the tick),
// refreshes every page on its tick and tells every page when the shown page changes.
//
// Threads: the message thread.
class TrackPage : public juce::Component
{
public:
    TrackPage (const ViewContext& context, int track);
    ~TrackPage() override;

    // Places the views, in the page's coordinates (which are the screen's), from the screen's layout.
    void placeViews (juce::Rectangle<int> waveformArea, juce::Rectangle<int> minimapArea, juce::Rectangle<int> poolStripArea);

    int getTrack() const noexcept              { return track; }
    WaveformComponent& getWaveform() noexcept  { return waveform; }
    WaveformMinimap& getMinimap() noexcept     { return minimap; }
    ChopPoolStrip& getPoolStrip() noexcept     { return poolStrip; }
    ChopAnchorMagnifier& getMagnifier() noexcept { return magnifier; }

    // The screen's tick, after it mirrored the page: the strip follows the chop the engine started
    // last, and the feed hands the waveform what changed.
    void refresh();

    // After the screen mirrored the modifier keys: the modes, the minimap, the pool save mode and
    // the chop highlight reach the page's views.
    void refreshLinks()  { links.refresh(); }

    // The shown page changed (to this one, from it, or between two others): the held and hovered
    // chops of the page before are let go.
    void shownPageChanged();

    // Lets go of the strip's held chop and of its hovered tile.
    void letGoOfChops();

    // Escape: hides the magnifier until the drag that showed it ends; false when none showed.
    bool dismissMagnifier();

    // Shows the one chop highlight the screen state asks for now.
    void refreshChopHighlight()  { links.refreshChopHighlight(); }

    // Holds the saved chop in the strip (which opens it in the chop edit panel) and scrolls the
    // waveform to it, keeping the zoom unless the chop is longer than what shows.
    void bringSavedChopIntoView (int savedChop);

    // What the page asks of the rest of the screen: open a saved chop in the chop edit panel (-1:
    // none); light a saved chop's key on the chop keyboard ((-1, -1): none) and the key of the
    // chop under the pointer (-1: none); let every page's held and hovered chop go, when the save
    // tile arms the pool save mode.
    std::function<void (int track, int savedChop)> onSavedChopOpened;
    std::function<void (int track, int savedChop)> setKeyboardHoveredChop;
    std::function<void (int track, int chop)> setKeyboardPointerChop;
    std::function<void()> onPoolSaveModeArmed;

private:
    TrackPage (const ViewContext& context, int track, const std::vector<WaveformPeak>& peaks);

    void connect();
    void connectMagnifier();
    void showMagnifier (WaveformComponent& view, float position);
    void hideMagnifier();

    ViewContext context;
    const int track;

    // The views first, then what links them, so that the links go before the views they hold.
    WaveformComponent waveform;
    WaveformMinimap minimap;
    ChopPoolStrip poolStrip;
    ChopAnchorMagnifier magnifier;   // hidden but while a drag holds a chop edge
    bool magnifierDismissed = false;   // by Escape, until the drag ends
    TrackWaveformFeed feed;
    TrackPageLinks links;
    WaveformEditing editing;
    PoolStripLinks poolLinks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackPage)
};
