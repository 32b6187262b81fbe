#include "ChopHighlight.h"

#include "commands/ChopKeyMap.h"

#include "commands/ChopPointQueries.h"

namespace
{
    ChopHighlight spanOf (double startPercent, double endPercent, int savedChop)
    {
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

        return {};
    }

    if (chop < 0)
        return {};

    const auto positions = getActiveChopPositions (session, SessionModel::trackShownOnPage (session.activePage.load()));
    const auto n = (int) positions.size();
    const auto lead = ChopKeyMap::leadingChops (positions);

    if (n == 0 || chop >= n + lead)
        return {};

    const auto k = chop - lead;
    return spanOf (k >= 0 ? positions[(size_t) k] : 0.0, k + 1 < n ? positions[(size_t) (k + 1)] : 100.0, -1);
}
