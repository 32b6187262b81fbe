/*
 * Resets a track's chops to what its analysis found and switches its auto-round tempo off. The
 * clear works on a copy of the chop points, lets rankingFor choose which stored ranking refills
 * it, then stores count, points and an empty pool directly and announces the edit itself. The
 * tempo change goes through performEdit instead, which is what makes it undoable.
 */
#include "ChopClearing.h"

#include "core/StemTable.h"
#include "core/UndoableStateCommand.h"

namespace
{
    bool isTrackIndex (int track) noexcept { return track >= 0 && track < numTracks; }
}

// The result refers into points, so it must not outlive them. A set of one stem is treated as that
// stem, an empty or complete set as the full mix, and a set without a slot also falls back to the
// full mix.
const ChopPointList& ChopClearing::rankingFor (const Model::ChopPoints& points, int chopMode, int stemMode) noexcept
{
    const auto spacey = chopMode == Model::ChopMode::spacey;
    const auto& fullMix = spacey ? points.spaceyRanking : points.transientRanking;

    auto singleStem = [&] (const StemInfo& stem) -> const ChopPointList&
    {
        const auto s = stem.codeIndex();

        if (! points.stemRankingValid[s])
            return fullMix;

        return spacey ? points.stemSpaceyRankings[s] : points.stemTransientRankings[s];
    };

    if (const auto* stem = stemOfCode (stemMode))
        return singleStem (*stem);

    if (stemMode < stemCombinationBase || stemMode > stemCombinationBase + allStemsMask)
        return fullMix;

    const auto mask = stemMode - stemCombinationBase;
    const auto bits = countStemsInMask (mask);

    if (bits == 1)
        return singleStem (*lowestStemInMask (mask));

    if (bits == 0 || bits == numStems)
        return fullMix;

    for (const auto& slot : points.stemCombos)
        if (slot.mask == mask)
            return spacey ? slot.spaceyRanking : slot.transientRanking;

    return fullMix;
}

void ChopClearing::clearSavedChopsAndMarkers (int track)
{
    if (! isTrackIndex (track))
        return;

    auto& record = context.session.getTrack (track);
    auto points = record.chopPoints.get();

    if (points.analysisValid)
        points.points = rankingFor (points, record.chopMode.chopMode.load(), record.stemMode.stemMode.load());

    const Model::SavedChops empty;

    record.chopCount.chopCount = 12;
    record.chopPoints.store (points);
    record.savedChops.store (empty);
    UndoableStateCommand::announceEdit (context.session);
    context.hintText.setStatus ("Cleared saved chops and markers");
}

void ChopClearing::turnAutoRoundTempoOff (int track)
{
    // A flag that is already off returns here, so no undo step without effect is recorded.
    if (! isTrackIndex (track) || ! context.session.getTrack (track).autoRoundTempo.enabled.load())
        return;

    Model::TrackAutoRoundTempo off;
    off.enabled = false;
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Auto-Round Tempo",
                                       UndoableStateCommand::makeTrackAutoRoundTempoAction (context.session, track, off));
}
