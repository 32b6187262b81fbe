#include "TrackPage.h"

#include <algorithm>

TrackPage::TrackPage (const ViewContext& viewContext, int trackIndex)
    : TrackPage (viewContext, trackIndex, viewContext.peaks.copyPeaks (trackIndex))
{
}

TrackPage::TrackPage (const ViewContext& viewContext, int trackIndex, const std::vector<WaveformPeak>& peaks)
    : context (viewContext),
      track (trackIndex),
      waveform (viewContext, trackIndex),
      minimap (std::deque<WaveformPeak> (peaks.begin(), peaks.end()), (int) peaks.size(), trackIndex),
      poolStrip (viewContext, trackIndex, false),
      magnifierPlace ("anchorMagnifier" + juce::String (trackIndex)),
      feed (viewContext, waveform),
      links (viewContext, waveform, minimap, poolStrip),
      editing (viewContext, waveform, poolStrip, feed),
      poolLinks (viewContext, poolStrip)
{
    setName ("trackPage" + juce::String (track));
    setInterceptsMouseClicks (false, true);

    minimap.setName ("waveformMinimap");
    poolStrip.setName ("poolStrip" + juce::String (track));
    magnifierPlace.setInterceptsMouseClicks (false, false);

    addAndMakeVisible (waveform);
    addAndMakeVisible (minimap);
    addAndMakeVisible (poolStrip);
    addChildComponent (magnifierPlace);

    connect();
}

TrackPage::~TrackPage() = default;

// What the page's parts ask of each other stays inside the page; what they ask of the other
// sections goes out through the page's own callbacks.
void TrackPage::connect()
{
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

    if (savedChop < 0 || savedChop >= pool.count)
        return;

    poolStrip.setHeldChop (savedChop);

    // Keep the zoom, unless the saved chop is longer than what shows, and centre it.
    const auto& chop = pool.chops[(size_t) savedChop];
    const auto start = (float) (chop.startPercent / 100.0), end = (float) (chop.endPercent / 100.0);
    const auto span = std::max (waveform.getVisibleEnd() - waveform.getVisibleStart(), end - start);

    if (start < waveform.getVisibleStart() || end > waveform.getVisibleEnd())
        waveform.setVisibleRange ((start + end - span) / 2.0f, (start + end + span) / 2.0f);
}
