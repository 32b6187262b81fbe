/*
 * Finds the stretch a key plays, from the saved chop when one is named and otherwise from the
 * markers of the active page's track, and hands it to spanOf as percentages.
 */
#include "ChopHighlight.h"

#include "commands/ChopKeyMap.h"

#include "commands/ChopPointQueries.h"

namespace
{
    ChopHighlight spanOf (double startPercent, double endPercent, int savedChop)
    {
        // Percentages become fractions held to 0..1: 25 gives 0.25 and 120 gives 1.
        const auto clamp = [] (double percent) { return (float) juce::jlimit (0.0, 1.0, percent / 100.0); };
        return { clamp (startPercent), clamp (endPercent), savedChop, true };
    }
}

ChopHighlight ChopHighlight::ofKeyTarget (const SessionModel& session, int track, int savedChop, int chop)
{
    if (track >= 0 && savedChop >= 0)
    {
        const auto& pool = session.getTrack (track).savedChops.get();

        if (savedChop < pool.count)
        {
            const auto& saved = pool.chops[(size_t) savedChop];

            if (saved.endPercent > saved.startPercent)
                return spanOf (saved.startPercent, saved.endPercent, savedChop);
        }

        // A saved chop that was named but is out of range or empty ends here; it does not fall
        // back to the marker chop.
        return {};
    }

    if (chop < 0)
        return {};

    const auto positions = getActiveChopPositions (session, SessionModel::trackShownOnPage (session.activePage.load()));
    double start = 0.0, end = 0.0;

    if (! ChopKeyMap::chopSpan (positions, chop, start, end))
        return {};

    return spanOf (start, end, -1);
}
