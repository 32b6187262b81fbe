/*
 * Couples one track's pool strip to the screen state, the engine's triggers and the page's
 * callbacks. Input comes by two routes: the strip's handlers, installed in the constructor, and
 * the tick through refresh, which settles the save mode before it follows the sounding chop.
 * Results leave through the callbacks, each tested for null when it is called, so the page may
 * fill them after construction.
 */
#include "PoolStripLinks.h"

#include "commands/ChopKeyMap.h"
#include "commands/ChopPointQueries.h"

#include <cmath>
#include <limits>

// The page owns the strip and this together, so the handlers hold this plainly.
PoolStripLinks::PoolStripLinks (const ViewContext& viewContext, ChopPoolStrip& poolStrip)
    : context (viewContext), strip (poolStrip), track (poolStrip.getTrack())
{
    strip.onHeldChopChanged = [this] (int, int savedChop) { openSavedChop (savedChop); };
    strip.onSaveTileClicked = [this] (int) { toggleSaveMode(); };
    strip.onTileHoverChanged = [this] (int, int savedChop, bool hovered) { showHoveredChop (savedChop, hovered); };
}

void PoolStripLinks::refresh()
{
    auto& screen = context.screen;
    const auto shown = screen.showsTrackPage (track);

    // A full pool has no room for the chop the armed mode would save.
    if (screen.poolSaveMode && shown && context.session.getTrack (track).savedChops.get().count >= Model::SavedChops::capacity)
        screen.poolSaveMode = false;

    followSoundingChop();
}

// Every page keeps up with the triggers, so that a hidden one later holds nothing of an old one.
void PoolStripLinks::followSoundingChop()
{
    const auto& trigger = context.frame.lastTriggered;

    // The serial tells a new trigger from one already handled, even when the same chop plays
    // twice. As triggerSeen starts at -1, the first refresh takes even serial 0 as new.
    if ((std::int64_t) trigger.serial == triggerSeen)
        return;

    triggerSeen = (std::int64_t) trigger.serial;

    if (! context.screen.showsTrackPage (track) || trigger.track != track)
        return;

    // A plain chop that matches no saved one gives -1, so the strip is then told to hold none.
    strip.setHeldChop (savedChopOfTrigger (context.session, trigger));
}

// A saved trigger names its pool index, which only needs a range check: with three saved chops,
// index 3 gives -1. A plain trigger is turned into its span through the active chop positions and
// looked up in the pool, where the first match wins if several saved chops share the span.
int PoolStripLinks::savedChopOfTrigger (const SessionModel& session, const EngineStatusFrame::Trigger& trigger)
{
    if (! juce::isPositiveAndBelow ((int) trigger.track, numTracks))
        return -1;

    const auto& pool = session.getTrack (trigger.track).savedChops.get();
    const auto count = std::min (pool.count, Model::SavedChops::capacity);

    if (trigger.isSaved)
        return juce::isPositiveAndBelow ((int) trigger.savedIndex, count) ? (int) trigger.savedIndex : -1;

    double start = 0.0, end = 0.0;

    if (! ChopKeyMap::chopSpan (getActiveChopPositions (session, trigger.track), trigger.chopIndex, start, end))
        return -1;

    // The tolerance is relative and absorbs only rounding in the last bits: about 1e-14 for values
    // near 50, so 25.0 and 25.001 stay different chops. Against 0 only 0 itself matches.
    const auto same = [] (double a, double b) { return a == b || std::abs (a - b) <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b)); };

    for (int i = 0; i < count; ++i)
        if (same (pool.chops[(size_t) i].startPercent, start) && same (pool.chops[(size_t) i].endPercent, end))
            return i;

    return -1;
}

void PoolStripLinks::openSavedChop (int savedChop)
{
    // Exploring or previewing a knob of another chop ends with the switch.
    auto& explore = context.commands.explore;
    explore.endUnlessExploring (track, savedChop);
    explore.clearDragPreview();

    if (onSavedChopOpened != nullptr)
        onSavedChopOpened (track, savedChop);
}

// Wanted stays false unless arming is possible, so a click while armed always disarms. A click
// that cannot arm leaves the mode as it was and calls nothing. When arming, the held and hovered
// chops are let go before the page applies the new mode.
void PoolStripLinks::toggleSaveMode()
{
    auto& screen = context.screen;
    auto wanted = false;

    // Arming needs the page shown and room in its pool.
    if (! screen.poolSaveMode && screen.showsTrackPage (track))
        wanted = context.session.getTrack (track).savedChops.get().count < Model::SavedChops::capacity;

    if (wanted == screen.poolSaveMode)
        return;

    screen.poolSaveMode = wanted;

    if (wanted && onSaveModeArmed != nullptr)
        onSaveModeArmed();

    if (onSaveModeChanged != nullptr)
        onSaveModeChanged();
}

void PoolStripLinks::showHoveredChop (int savedChop, bool hovered)
{
    if (setKeyboardHoveredChop != nullptr)
        setKeyboardHoveredChop (hovered ? track : -1, hovered ? savedChop : -1);

    auto& highlight = context.screen.poolHover;

    if (! hovered)
    {
        // The start and end keep their old values here, so they mean something only while active
        // is set.
        highlight.active = false;
        highlight.savedChop = -1;
        return;
    }

    const auto& pool = context.session.getTrack (track).savedChops.get();

    if (! juce::isPositiveAndBelow (savedChop, std::min (pool.count, Model::SavedChops::capacity)))
        return;

    const auto& chop = pool.chops[(size_t) savedChop];
    // The pool stores percent and the highlight takes fractions of the track: 25 to 50 becomes
    // 0.25 to 0.5, limited to 0..1.
    highlight.start = juce::jlimit (0.0f, 1.0f, (float) (chop.startPercent / 100.0));
    highlight.end = juce::jlimit (0.0f, 1.0f, (float) (chop.endPercent / 100.0));
    highlight.savedChop = savedChop;
    highlight.active = true;
}
