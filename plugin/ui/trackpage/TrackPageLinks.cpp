/*
 * Ties the waveform, minimap and pool strip of one track page to each other and to the shared
 * screen state. Callbacks installed at construction carry range, peak and hover events straight
 * across, while refresh() pushes what the screen state holds: modifier modes, the pool save mode
 * and the hovered chop. Hover requests travel through ScreenState as ChopHighlight values;
 * refreshChopHighlight() picks one for each view and remembers what the waveform last got, so that
 * an unchanged request is not applied twice. mirrorModifierKeys() has to run before refresh(),
 * because the modes are read from the screen state and not from the keys.
 */
#include "TrackPageLinks.h"

#include "ui/pool/ChopPoolStrip.h"
#include "ui/waveform/DurationText.h"

#include "platform/linux/DesktopKeys.h"

const juce::String TrackPageLinks::poolSaveHint { "Click a chop on the waveform to save it to this page's pool, or a saved chop to delete it" };

namespace
{
    // Two inactive highlights are equal whatever chop or span they still carry, so clearing the
    // active flag alone is enough to end one. Active ones compare the span as well as the chop, so
    // the same chop with a new span counts as a change.
    bool sameHighlight (const ChopHighlight& a, const ChopHighlight& b) noexcept
    {
        return a.active == b.active && (! a.active || (a.savedChop == b.savedChop && juce::approximatelyEqual (a.start, b.start)
                                                       && juce::approximatelyEqual (a.end, b.end)));
    }
}

TrackPageLinks::TrackPageLinks (const ViewContext& viewContext, WaveformComponent& waveformView, WaveformMinimap& minimapView,
                                ChopPoolStrip& poolStrip)
    : context (viewContext), waveform (waveformView), minimap (minimapView), strip (poolStrip), track (waveformView.getTrack())
{
    connect();
}

// Each lambda holds the views it links, which the page owns together with this.
void TrackPageLinks::connect()
{
    minimap.onVisibleRangeRequested = [this] (float start, float end) { waveform.setVisibleRange (start, end); };
    minimap.trackLengthSeconds = [this] { return waveform.trackLengthSeconds != nullptr ? waveform.trackLengthSeconds() : 0.0f; };
    minimap.onChopHover = [this] (float pos, int savedIndex) { showMinimapHover (pos, savedIndex); };
    minimap.onHoverEnded = [this] { endMinimapHover(); };

    waveform.onVisibleRangeChanged = [this] (float start, float end)
    {
        minimap.setWindow (start, end);

        // The screen state has room for one visible range, so a waveform whose page is not shown
        // moves its own minimap window but leaves the shared range alone.
        if (track == context.shownTrack())
        {
            context.screen.visibleRangeStart = start;
            context.screen.visibleRangeEnd = end;
        }
    };
    waveform.onPeaksChanged = [this] (const std::deque<WaveformPeak>& peaks, int columnCount) { minimap.setPeaks (peaks, columnCount); };
}

void TrackPageLinks::refresh()
{
    refreshModifierModes();
    refreshMinimap();
    // Runs before the highlight because switching the mode on drops the keyboard's hover, which
    // the highlight reads next.
    refreshPoolSaveMode();
    refreshChopHighlight();
}

// Shift splits and places, Alt moves (saved chops and frames), Ctrl held saves to the pool. They
// count on a track page while no card covers the screen, each without the others.
void TrackPageLinks::mirrorModifierKeys (ScreenState& screen, juce::ModifierKeys mods, bool cardOpen, bool typing)
{
    // Pages count from 1, with track t on page t + 1, so any value below 1 means that no track
    // page shows.
    const auto live = screen.shownPage >= 1 && ! cardOpen;
    const auto shift = live && mods.isShiftDown();
    const auto primary = DesktopKeys::isPrimaryDown (mods);
    // Shift wins over both other keys: Shift with Ctrl gives shiftMode alone, and Ctrl with Alt
    // never gives the Alt modes. Typing holds back only the save mode below.
    const auto alt = live && ! mods.isShiftDown() && ! primary && DesktopKeys::isOptionDown (mods);

    screen.shiftMode = shift;
    screen.controlMode = alt;
    screen.optionMode = alt;
    screen.commandSaveMode = live && ! typing && primary && ! mods.isShiftDown();
}

void TrackPageLinks::refreshModifierModes()
{
    const auto& screen = context.screen;
    const auto shown = screen.showsTrackPage (track);
    // A hidden page gets false for all three, so a key held across a page change does not leave
    // its mode on there.
    waveform.setModifierModes (shown && screen.shiftMode, shown && screen.controlMode, shown && screen.optionMode);
}

// The minimap follows its track's audio and, while the page shows, its waveform's saved chops.
void TrackPageLinks::refreshMinimap()
{
    minimap.setHasAudio (context.frame.trackHasAudio[(size_t) track]);

    if (context.screen.showsTrackPage (track))
        minimap.setSavedChopBoxes (waveform.getBoxes());
}

// The mode reaches the page while it shows. A page that goes hidden while the mode stays on leaves
// the hint to the page shown now.
void TrackPageLinks::refreshPoolSaveMode()
{
    auto& screen = context.screen;
    const auto mode = screen.isPoolSaveModeOn();
    const auto on = mode && screen.showsTrackPage (track);

    // The first call always gets past this test, since -1 equals neither 0 nor 1, and so both
    // views receive a definite mode even when it is off.
    if ((int) on == appliedSaveMode)
        return;

    appliedSaveMode = (int) on;
    strip.setSaveModeArmed (on);
    waveform.setPoolSaveMode (on);

    if (on)
    {
        screen.keyboardHover.active = false;
        refreshChopHighlight();
        context.hint().set (poolSaveHint);
    }
    else if (! mode && context.hint().get() == poolSaveHint)
    {
        // Another part's hint written meanwhile stays.
        context.hint().set ({});
    }
}

// The two views choose separately. The pool strip's request comes first for both, and the
// keyboard's is last, but the minimap's own hover goes to the waveform only.
void TrackPageLinks::refreshChopHighlight()
{
    const auto& screen = context.screen;
    const auto shown = screen.showsTrackPage (track);
    const auto& minimapRequest = screen.poolHover.active ? screen.poolHover : screen.keyboardHover;

    // A request that names no saved chop lights nothing on the minimap, yet its span can still
    // reach the waveform below.
    if (shown && minimapRequest.active && minimapRequest.savedChop >= 0)
        minimap.setHighlight (minimapRequest.savedChop, std::min (minimapRequest.start, minimapRequest.end),
                              std::max (minimapRequest.start, minimapRequest.end));
    else
        minimap.setHighlight (-1, 0.0f, 0.0f);

    // Returning here keeps the last applied highlight as it was, which is why
    // forgetAppliedHighlight() exists for page changes.
    if (! shown)
        return;

    const auto& request = screen.poolHover.active ? screen.poolHover : screen.minimapHover.active ? screen.minimapHover : screen.keyboardHover;

    // Only a change of request touches the band, which the pointer's own hover shares.
    if (sameHighlight (request, appliedWaveformHighlight))
        return;

    appliedWaveformHighlight = request;
    auto& stack = waveform.getRenderStack();

    if (request.active)
        stack.setHoverState (true, waveform.findSavedChopBox (request.savedChop, request.start, request.end), false, -1, false,
                             request.start, request.end, 0, 1);
    else
        stack.setHoverState (false, -1, false, -1, false, 0.0f, 0.0f, 0, 1);
}

//==============================================================================
void TrackPageLinks::showMinimapHover (float pos, int savedIndex)
{
    const auto& saved = context.session.getTrack (track).savedChops.get();
    // The stored count is limited to the size of the array before the index is compared, so a
    // count that is too large cannot lead past the last element.
    const auto valid = savedIndex >= 0 && savedIndex < juce::jlimit (0, (int) saved.chops.size(), saved.count);

    if (! valid)
    {
        // Away from a saved chop the hint tells the time under the pointer. pos is a share of the
        // track, so 0.25 on an 8 second track is formatted as 2 seconds.
        const auto length = waveform.trackLengthSeconds != nullptr ? waveform.trackLengthSeconds() : 0.0f;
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
    // The model keeps percent and the highlight shares from 0 to 1: a chop from 25 to 50 becomes
    // 0.25 to 0.5.
    const auto start = juce::jlimit (0.0f, 1.0f, (float) (chop.startPercent / 100.0)), end = juce::jlimit (0.0f, 1.0f, (float) (chop.endPercent / 100.0));
    const auto shown = ! screen.isPoolSaveModeOn() && end > start;

    if (shown)
        screen.minimapHover = { start, end, savedIndex, true };

    // In the pool save mode, or for a chop without length, the keyboard is told -1 and the request
    // stays cleared, while the chop's hint remains.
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
    // Cleared before the refresh below, which reads it; a request from the pool strip or the
    // keyboard that is still active then takes over.
    context.screen.minimapHover = {};

    if (setKeyboardHoveredChop != nullptr)
        setKeyboardHoveredChop (-1, -1);

    refreshChopHighlight();
}
