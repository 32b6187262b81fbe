#include "TrackPageLinks.h"

#include "ui/waveform/DurationText.h"

#include "platform/linux/DesktopKeys.h"

const juce::String TrackPageLinks::poolSaveHint { "Click a chop on the waveform to save it to this page's pool, or a saved chop to delete it" };

namespace
{
    bool sameHighlight (const ChopHighlight& a, const ChopHighlight& b) noexcept
    {
        return a.active == b.active && (! a.active || (a.savedChop == b.savedChop && juce::approximatelyEqual (a.start, b.start)
                                                       && juce::approximatelyEqual (a.end, b.end)));
    }
}

TrackPageLinks::TrackPageLinks (const ViewContext& viewContext, const std::array<WaveformComponent*, numTracks>& waveformViews,
                                const std::array<WaveformMinimap*, numTracks>& minimapViews)
    : context (viewContext), waveforms (waveformViews), minimaps (minimapViews)
{
    for (int t = 0; t < numTracks; ++t)
        connect (t);
}

// Each lambda holds the views it links, which the screen owns together with this.
void TrackPageLinks::connect (int track)
{
    auto& waveform = *waveforms[(size_t) track];
    auto& minimap = *minimaps[(size_t) track];

    minimap.onVisibleRangeRequested = [&waveform] (float start, float end) { waveform.setVisibleRange (start, end); };
    minimap.trackLengthSeconds = [&waveform] { return waveform.trackLengthSeconds != nullptr ? waveform.trackLengthSeconds() : 0.0f; };
    minimap.onChopHover = [this, track] (float pos, int savedIndex) { showMinimapHover (track, pos, savedIndex); };
    minimap.onHoverEnded = [this] { endMinimapHover(); };

    waveform.onVisibleRangeChanged = [this, &minimap, track] (float start, float end)
    {
        minimap.setWindow (start, end);

        if (track == context.shownTrack())
        {
            context.screen.visibleRangeStart = start;
            context.screen.visibleRangeEnd = end;
        }
    };
    waveform.onPeaksChanged = [&minimap] (const std::deque<WaveformPeak>& peaks, int columnCount) { minimap.setPeaks (peaks, columnCount); };
}

void TrackPageLinks::refresh (juce::ModifierKeys mods, bool cardOpen, bool typing)
{
    refreshModifierModes (mods, cardOpen, typing);
    refreshMinimaps();
    refreshPoolSaveMode();

    if (context.screen.shownPage != highlightPageSeen)
    {
        // A page change forgets what the pointer hovered on the page before, the chop keyboard's
        // key too: the new page's keys play other chops.
        highlightPageSeen = context.screen.shownPage;
        context.screen.poolHover = {};
        context.screen.minimapHover = {};
        context.screen.keyboardHover = {};
        appliedWaveformHighlight = {};
    }

    refreshChopHighlight();
}

// Shift splits and places, Alt moves (saved chops and frames), Ctrl held saves to the pool. They
// count on a track page while no card covers the screen, each without the others.
void TrackPageLinks::refreshModifierModes (juce::ModifierKeys mods, bool cardOpen, bool typing)
{
    const auto page = context.screen.shownPage;
    const auto live = page >= 1 && ! cardOpen;
    const auto shift = live && mods.isShiftDown();
    const auto primary = DesktopKeys::isPrimaryDown (mods);
    const auto alt = live && ! mods.isShiftDown() && ! primary && DesktopKeys::isOptionDown (mods);

    auto& screen = context.screen;
    screen.shiftMode = shift;
    screen.controlMode = alt;
    screen.optionMode = alt;
    screen.commandSaveMode = live && ! typing && primary && ! mods.isShiftDown();

    for (int t = 0; t < numTracks; ++t)
    {
        const auto current = t == page - 1;
        waveforms[(size_t) t]->setModifierModes (current && shift, current && alt, current && alt);
    }
}

// The minimaps follow their track's audio; the shown one also its waveform's saved chops.
void TrackPageLinks::refreshMinimaps()
{
    for (int t = 0; t < numTracks; ++t)
        minimaps[(size_t) t]->setHasAudio (context.frame.trackHasAudio[(size_t) t]);

    if (const auto page = context.screen.shownPage; page >= 1)
        minimaps[(size_t) (page - 1)]->setSavedChopBoxes (waveforms[(size_t) (page - 1)]->getBoxes());
}

void TrackPageLinks::refreshPoolSaveMode()
{
    auto& screen = context.screen;
    const auto mode = screen.isPoolSaveModeOn();

    if (mode == appliedSaveMode.mode && screen.shownPage == appliedSaveMode.page)
        return;

    appliedSaveMode = { mode, screen.shownPage };

    for (int t = 0; t < numTracks; ++t)
        waveforms[(size_t) t]->setPoolSaveMode (mode && t == screen.shownPage - 1);

    if (mode)
    {
        screen.keyboardHover.active = false;
        refreshChopHighlight();
        context.hint().set (poolSaveHint);
    }
    else if (context.hint().get() == poolSaveHint)
    {
        // Another part's hint written meanwhile stays.
        context.hint().set ({});
    }
}

void TrackPageLinks::refreshChopHighlight()
{
    const auto& screen = context.screen;
    const auto shownTrack = screen.shownPage >= 1 ? screen.shownPage - 1 : -1;
    const auto& minimapRequest = screen.poolHover.active ? screen.poolHover : screen.keyboardHover;

    for (int t = 0; t < numTracks; ++t)
    {
        if (t == shownTrack && minimapRequest.active && minimapRequest.savedChop >= 0)
            minimaps[(size_t) t]->setHighlight (minimapRequest.savedChop, std::min (minimapRequest.start, minimapRequest.end),
                                                std::max (minimapRequest.start, minimapRequest.end));
        else
            minimaps[(size_t) t]->setHighlight (-1, 0.0f, 0.0f);
    }

    if (shownTrack < 0)
        return;

    const auto& request = screen.poolHover.active ? screen.poolHover : screen.minimapHover.active ? screen.minimapHover : screen.keyboardHover;

    // Only a change of request touches the band, which the pointer's own hover shares.
    if (sameHighlight (request, appliedWaveformHighlight))
        return;

    appliedWaveformHighlight = request;
    auto& waveform = *waveforms[(size_t) shownTrack];
    auto& stack = waveform.getRenderStack();

    if (request.active)
        stack.setHoverState (true, waveform.findSavedChopBox (request.savedChop, request.start, request.end), false, -1, false,
                             request.start, request.end, 0, 1);
    else
        stack.setHoverState (false, -1, false, -1, false, 0.0f, 0.0f, 0, 1);
}

//==============================================================================
void TrackPageLinks::showMinimapHover (int track, float pos, int savedIndex)
{
    const auto& saved = context.session.getTrack (track).savedChops.get();
    const auto valid = savedIndex >= 0 && savedIndex < juce::jlimit (0, (int) saved.chops.size(), saved.count);

    if (! valid)
    {
        const auto length = waveforms[(size_t) track]->trackLengthSeconds != nullptr ? waveforms[(size_t) track]->trackLengthSeconds() : 0.0f;
        context.hint().set (formatDurationText ((double) length * pos));
        clearMinimapHover();
        return;
    }

    const auto& chop = saved.chops[(size_t) savedIndex];
    context.hint().set ("Chop " + juce::String (savedIndex + 1) + " (" + juce::String::fromUTF8 (chop.name) + "). Click to zoom to it.");

    if (context.screen.shownPage < 1)
        return;

    auto& screen = context.screen;
    screen.minimapHover = {};
    const auto start = juce::jlimit (0.0f, 1.0f, (float) (chop.startPercent / 100.0)), end = juce::jlimit (0.0f, 1.0f, (float) (chop.endPercent / 100.0));
    const auto shown = ! screen.isPoolSaveModeOn() && end > start;

    if (shown)
        screen.minimapHover = { start, end, savedIndex, true };

    if (setKeyboardHoveredChop != nullptr)
        setKeyboardHoveredChop (shown ? track : -1, shown ? savedIndex : -1);

    refreshChopHighlight();
}

void TrackPageLinks::endMinimapHover()
{
    context.hint().set ({});

    if (context.screen.shownPage >= 1)
        clearMinimapHover();
}

void TrackPageLinks::clearMinimapHover()
{
    context.screen.minimapHover = {};

    if (setKeyboardHoveredChop != nullptr)
        setKeyboardHoveredChop (-1, -1);

    refreshChopHighlight();
}
