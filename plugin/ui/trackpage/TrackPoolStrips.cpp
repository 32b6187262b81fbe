/*
 * Runs the pool strips of all track pages from one object, fed by the strips' callbacks and by the
 * screen's tick. refresh() first settles the shared state (page change, then full pool), then
 * applies the save mode and last follows the engine's newest trigger, so each step works on what
 * the ones before it decided. Hovering writes poolHover into ScreenState, where the page's links
 * pick it up. The page, mode and trigger handled last are remembered, so that a tick without
 * changes sends the strips nothing.
 */
#include "TrackPoolStrips.h"

#include "ui/keyboard/ChopKeyboardSection.h"

#include "commands/ChopKeyMap.h"
#include "commands/ChopPointQueries.h"

#include <cmath>
#include <limits>

TrackPoolStrips::TrackPoolStrips (const ViewContext& viewContext, const std::array<ChopPoolStrip*, numTracks>& poolStrips)
    : context (viewContext), strips (poolStrips)
{
}

// The strips never outlive the screen that owns this, so the handlers hold it plainly.
void TrackPoolStrips::connect (ChopKeyboardSection* chopKeyboard)
{
    keyboard = chopKeyboard;

    // Each entry is used without a null check, here and in the other loops, so the array must hold
    // a strip for every track.
    for (auto* strip : strips)
    {
        strip->onHeldChopChanged = [this] (int track, int savedChop) { openSavedChop (track, savedChop); };
        strip->onSaveTileClicked = [this] (int) { toggleSaveMode(); };
        strip->onTileHoverChanged = [this] (int track, int savedChop, bool hovered) { showHoveredChop (track, savedChop, hovered); };
    }
}

void TrackPoolStrips::refresh()
{
    auto& screen = context.screen;
    const auto page = screen.shownPage;

    // pageSeen starts at -1, so the first tick with a page of 0 or more runs this reset too.
    if (page != pageSeen)
    {
        pageSeen = page;
        screen.poolSaveMode = false;
        screen.poolHover = {};

        for (auto* strip : strips)
            strip->clearHeldHighlight();
    }

    // A full pool has no room for the chop the armed mode would save.
    if (screen.poolSaveMode && page >= 1)
        if (context.session.getTrack (page - 1).savedChops.get().count >= Model::SavedChops::capacity)
            screen.poolSaveMode = false;

    refreshPoolSaveMode();
    // Has to follow the page change reset: done earlier, a chop started in the same tick would be
    // held and then let go at once.
    followSoundingChop();
}

void TrackPoolStrips::followSoundingChop()
{
    const auto& trigger = context.frame.lastTriggered;

    // The serial tells one start from the next, so playing the same chop twice holds it again,
    // while a frame that repeats an old start is skipped.
    if ((std::int64_t) trigger.serial == triggerSeen)
        return;

    // Marked as seen before the page is checked, so a start on another track is dropped and not
    // held later when that track's page opens.
    triggerSeen = (std::int64_t) trigger.serial;
    const auto page = context.screen.shownPage;

    // Page 3 follows track 2; a page above numTracks counts as the last one.
    if (page < 1 || trigger.track != std::min (page, numTracks) - 1)
        return;

    strips[(size_t) trigger.track]->setHeldChop (savedChopOfTrigger (context.session, trigger));
}

int TrackPoolStrips::savedChopOfTrigger (const SessionModel& session, const EngineStatusFrame::Trigger& trigger)
{
    if (! juce::isPositiveAndBelow ((int) trigger.track, numTracks))
        return -1;

    const auto& pool = session.getTrack (trigger.track).savedChops.get();
    const auto count = std::min (pool.count, Model::SavedChops::capacity);

    if (trigger.isSaved)
        return juce::isPositiveAndBelow ((int) trigger.savedIndex, count) ? (int) trigger.savedIndex : -1;

    double start = 0.0, end = 0.0;

    // A plain chop carries no pool index, so its span in percent is looked up from the track's
    // active positions and compared with the pool entries in order.
    if (! ChopKeyMap::chopSpan (getActiveChopPositions (session, trigger.track), trigger.chopIndex, start, end))
        return -1;

    // The tolerance grows with the values: near 50 percent it is about 1.1e-14, enough for
    // rounding in the last digit. A start of 0 matches only 0.
    const auto same = [] (double a, double b) { return a == b || std::abs (a - b) <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b)); };

    for (int i = 0; i < count; ++i)
        if (same (pool.chops[(size_t) i].startPercent, start) && same (pool.chops[(size_t) i].endPercent, end))
            return i;

    return -1;
}

void TrackPoolStrips::openSavedChop (int track, int savedChop)
{
    // Exploring or previewing a knob of another chop ends with the switch.
    auto& explore = context.commands.explore;
    explore.endUnlessExploring (track, savedChop);
    explore.clearDragPreview();

    if (onSavedChopOpened != nullptr)
        onSavedChopOpened (track, savedChop);
}

void TrackPoolStrips::toggleSaveMode()
{
    auto& screen = context.screen;
    const auto page = std::min (screen.shownPage, numTracks);
    // Stays false while the mode is on, so a second click disarms it even when the pool has become
    // full.
    auto wanted = false;

    // Arming needs a track page whose pool has room.
    if (! screen.poolSaveMode && page >= 1)
        wanted = context.session.getTrack (page - 1).savedChops.get().count < Model::SavedChops::capacity;

    if (wanted == screen.poolSaveMode)
        return;

    screen.poolSaveMode = wanted;

    if (wanted)
    {
        for (auto* strip : strips)
        {
            strip->clearHeldHighlight();
            strip->setHoveredChop (-1);
        }
    }

    // Applied at once, without waiting for the tick, which then finds mode and page unchanged.
    refreshPoolSaveMode();
}

void TrackPoolStrips::showHoveredChop (int track, int savedChop, bool hovered)
{
    if (keyboard != nullptr)
        keyboard->setHoveredChop (hovered ? track : -1, hovered ? savedChop : -1);

    auto& highlight = context.screen.poolHover;

    if (! hovered)
    {
        // Start and end may stay as they were, since an inactive highlight is compared by its flag
        // alone.
        highlight.active = false;
        highlight.savedChop = -1;
        return;
    }

    const auto& pool = context.session.getTrack (track).savedChops.get();

    if (! juce::isPositiveAndBelow (savedChop, std::min (pool.count, Model::SavedChops::capacity)))
        return;

    const auto& chop = pool.chops[(size_t) savedChop];
    highlight.start = juce::jlimit (0.0f, 1.0f, (float) (chop.startPercent / 100.0));
    highlight.end = juce::jlimit (0.0f, 1.0f, (float) (chop.endPercent / 100.0));
    highlight.savedChop = savedChop;
    highlight.active = true;
}

void TrackPoolStrips::refreshPoolSaveMode()
{
    auto& screen = context.screen;
    const auto mode = screen.isPoolSaveModeOn();

    // The page counts as well as the mode: with Ctrl held across a page change the mode stays on,
    // but the old strip must be disarmed and the new one armed.
    if (mode == appliedMode && screen.shownPage == appliedPage)
        return;

    appliedMode = mode;
    appliedPage = screen.shownPage;

    // On page 3 only strips[2] is armed. On page 0 the comparison is with -1, which no strip
    // matches.
    for (int t = 0; t < numTracks; ++t)
        strips[(size_t) t]->setSaveModeArmed (mode && t == screen.shownPage - 1);

    if (onSaveModeApplied != nullptr)
        onSaveModeApplied();
}
