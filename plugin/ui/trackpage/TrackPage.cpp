/*
 * Builds one track's page and routes the calls between its views, its helpers and the screen. The
 * helpers hold references to the views and call back through the lambdas set in connect, which
 * either stay inside the page or go on to the screen's callbacks. The magnifier has its own small
 * state: a drag shows it, Escape suppresses it, and the end of the drag or a change of page resets
 * it.
 */
#include "TrackPage.h"

#include <algorithm>

// The peaks are copied once and handed to the private constructor, so the minimap's points and
// their count come from the same snapshot. The temporary lives until that constructor has
// finished.
TrackPage::TrackPage (const ViewContext& viewContext, int trackIndex)
    : TrackPage (viewContext, trackIndex, viewContext.peaks.copyPeaks (trackIndex))
{
}

// Members are initialised in the order the class declares them, so the views exist before the feed
// and the links take references to them, and the feed before the editing that uses it.
TrackPage::TrackPage (const ViewContext& viewContext, int trackIndex, const std::vector<WaveformPeak>& peaks)
    : context (viewContext),
      track (trackIndex),
      waveform (viewContext, trackIndex),
      minimap (std::deque<WaveformPeak> (peaks.begin(), peaks.end()), (int) peaks.size(), trackIndex),
      poolStrip (viewContext, trackIndex, false),
      magnifier (trackIndex),
      feed (viewContext, waveform),
      links (viewContext, waveform, minimap, poolStrip),
      editing (viewContext, waveform, poolStrip, feed),
      poolLinks (viewContext, poolStrip)
{
    setName ("trackPage" + juce::String (track));
    setInterceptsMouseClicks (false, true);

    minimap.setName ("waveformMinimap");
    poolStrip.setName ("poolStrip" + juce::String (track));
    magnifier.setName ("anchorMagnifier" + juce::String (track));

    addAndMakeVisible (waveform);
    addAndMakeVisible (minimap);
    addAndMakeVisible (poolStrip);
    addChildComponent (magnifier);

    connect();
    connectMagnifier();
}

TrackPage::~TrackPage() = default;

// What the page's parts ask of each other stays inside the page; what they ask of the other
// sections goes out through the page's own callbacks.
void TrackPage::connect()
{
    // One handler serves all three sources. It looks up the page's callback at each call, so the
    // screen can set or replace that callback after the page is built.
    const auto keyHover = [this] (int keyTrack, int savedChop)
    {
        if (setKeyboardHoveredChop != nullptr)
            setKeyboardHoveredChop (keyTrack, savedChop);
    };

    links.setKeyboardHoveredChop = keyHover;
    editing.setKeyboardHoveredChop = keyHover;
    poolLinks.setKeyboardHoveredChop = keyHover;

    editing.setKeyboardPointerChop = [this] (int keyTrack, int chop)
    {
        if (setKeyboardPointerChop != nullptr)
            setKeyboardPointerChop (keyTrack, chop);
    };

    // The save mode can change through an edit on the waveform or through the save tile; both lead
    // to the same refresh, without waiting for the next tick.
    editing.onPoolSaveModeUsed = [this] { links.refreshPoolSaveMode(); };
    poolLinks.onSaveModeChanged = [this] { links.refreshPoolSaveMode(); };

    poolLinks.onSaveModeArmed = [this]
    {
        if (onPoolSaveModeArmed != nullptr)
            onPoolSaveModeArmed();
    };

    poolLinks.onSavedChopOpened = [this] (int openedTrack, int savedChop)
    {
        if (onSavedChopOpened != nullptr)
            onSavedChopOpened (openedTrack, savedChop);
    };
}

// The waveform shows the magnifier while a drag holds a chop edge, over the middle of the pool
// strip, in front of the page's views; the keys stay where they are.
void TrackPage::connectMagnifier()
{
    waveform.onShowMagnifier = [this] (WaveformComponent& view, float position) { showMagnifier (view, position); };
    waveform.onHideMagnifier = [this] { hideMagnifier(); };
}

void TrackPage::showMagnifier (WaveformComponent& view, float position)
{
    // A drag may ask again after Escape, and the flag turns those requests down until
    // hideMagnifier clears it.
    if (magnifierDismissed || ! view.isShowing())
        return;

    magnifier.setBounds (juce::Rectangle<int> (ChopAnchorMagnifier::width, ChopAnchorMagnifier::height)
                             .withCentre (poolStrip.getBounds().getCentre()));
    magnifier.showAround (view, position, context.peaks.audioLength (track));

    // Only the first request of a drag raises the magnifier; later ones just move what it shows.
    // Passing false leaves the keyboard focus where it is.
    if (! magnifier.isVisible())
    {
        magnifier.setVisible (true);
        magnifier.toFront (false);
    }
}

void TrackPage::hideMagnifier()
{
    magnifierDismissed = false;
    magnifier.setVisible (false);
}

// This sets the visibility itself, because hideMagnifier would clear the flag and the next drag
// movement would bring the magnifier back. The result tells the caller whether there was anything
// to dismiss.
bool TrackPage::dismissMagnifier()
{
    if (! magnifier.isVisible())
        return false;

    magnifier.setVisible (false);
    magnifierDismissed = true;
    return true;
}

void TrackPage::placeViews (juce::Rectangle<int> waveformArea, juce::Rectangle<int> minimapArea, juce::Rectangle<int> poolStripArea)
{
    waveform.setBounds (waveformArea);
    minimap.setBounds (minimapArea);
    poolStrip.setBounds (poolStripArea);
}

void TrackPage::refresh()
{
    poolLinks.refresh();
    feed.refresh();
}

void TrackPage::shownPageChanged()
{
    // This also clears an earlier Escape, so a dismissal does not carry over to the next drag.
    hideMagnifier();
    letGoOfChops();
    links.forgetAppliedHighlight();
}

void TrackPage::letGoOfChops()
{
    poolStrip.clearHeldHighlight();
    poolStrip.setHoveredChop (-1);
}

void TrackPage::bringSavedChopIntoView (int savedChop)
{
    const auto& pool = context.session.getTrack (track).savedChops.get();

    // An index outside the pool changes nothing: the held chop and the visible range both stay.
    if (savedChop < 0 || savedChop >= pool.count)
        return;

    poolStrip.setHeldChop (savedChop);

    // Keep the zoom, unless the saved chop is longer than what shows, and centre it.
    const auto& chop = pool.chops[(size_t) savedChop];
    const auto start = (float) (chop.startPercent / 100.0), end = (float) (chop.endPercent / 100.0);
    // With 0.2 to 0.4 visible, a chop from 60 to 70 percent keeps the span of 0.2 and shows 0.55
    // to 0.75. A chop from 30 to 70 percent widens the span to 0.4 and shows exactly 0.3 to 0.7.
    const auto span = std::max (waveform.getVisibleEnd() - waveform.getVisibleStart(), end - start);

    // A chop that already lies wholly in view leaves the waveform where it is, so picking visible
    // chops does not make it jump.
    if (start < waveform.getVisibleStart() || end > waveform.getVisibleEnd())
        waveform.setVisibleRange ((start + end - span) / 2.0f, (start + end + span) / 2.0f);
}
