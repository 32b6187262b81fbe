/*
 * A stem button click is resolved to a track, what is heard there decides the new code, and
 * setTrackStemMode records that code together with the markers that fit it. Choosing stems also
 * posts a request to the engine, while going back to the full mix only records the edit. Sets of
 * stems are tested and combined as masks but stored as codes, so the two conversions must stay
 * each other's inverse for the codes the buttons produce. The engine's progress is only read here,
 * from the status.
 */
#include "StemSelection.h"

#include "core/StemComponents.h"
#include "core/StemTable.h"
#include "core/UndoableStateCommand.h"

namespace
{
    // The ranking a stem code names: a single stem's own when valid, the first stem set record with
    // the same stems, else the full mix's.
    const ChopPointList& rankingFor (const Model::ChopPoints& points, bool spacey, int code) noexcept
    {
        const auto& fullMix = spacey ? points.spaceyRanking : points.transientRanking;
        const auto mask = stemMaskForMode (code);

        if (countStemsInMask (mask) == 1)
        {
            // Exactly one bit is set here, so there is a lowest stem to dereference.
            const auto s = lowestStemInMask (mask)->codeIndex();

            if (! points.stemRankingValid[s])
                return fullMix;

            return spacey ? points.stemSpaceyRankings[s] : points.stemTransientRankings[s];
        }

        // Only the exact set matches: for mask 3, records for 1 or 7 are passed over.
        if (mask != 0)
            for (const auto& combo : points.stemCombos)
                if (combo.mask != 0 && combo.mask == mask)
                    return spacey ? combo.spaceyRanking : combo.transientRanking;

        return fullMix;
    }

    bool isUserMarker (const ChopPoint& point) noexcept { return point.locked || point.frozen; }
}

int stemMaskForMode (int code) noexcept
{
    if (const auto* stem = stemOfCode (code))
        return stem->maskBit();

    // Code 21 is 16 + 5, so it gives mask 5, stems 1 and 3. The strict limits leave out 16 (no
    // stems) and 31 (all four), which both end as the full mix.
    if (code > stemCombinationBase && code < stemCombinationBase + allStemsMask)
        return code - stemCombinationBase;

    return 0;
}

int stemModeForMask (int mask) noexcept
{
    mask &= allStemsMask;
    const auto stems = countStemsInMask (mask);

    if (stems == 0 || stems == numStems)
        return 0;

    // Mask 4 holds one stem and gives code 3; mask 5 holds two and gives 21.
    return stems == 1 ? lowestStemInMask (mask)->code : stemCombinationBase + mask;
}

int heardStemMask (int selection, int stemStatus, int playingCode) noexcept
{
    // Stems in memory are switched to at the next block; any other time only what plays counts.
    return stemMaskForMode (stemStatus == JobFlags::stemsDone ? selection : playingCode);
}

const ChopPointList& StemSelection::rankingForStemMode (const Model::ChopPoints& points, int chopMode, int code) noexcept
{
    return rankingFor (points, chopMode == Model::ChopMode::spacey, code);
}

ChopPointList StemSelection::markersForStemMode (const Model::ChopPoints& points, int chopMode, int code) noexcept
{
    // A copy, so placing user markers leaves the stored ranking as it was.
    auto markers = rankingForStemMode (points, chopMode, code);

    // Each user marker takes the place of the weakest free entry (the largest priority, the lowest
    // index on a tie), which then counts as a user marker. Markers past the free entries are dropped.
    for (const auto& point : points.points)
    {
        if (! isUserMarker (point))
            continue;

        int replaced = -1;

        for (int i = 0; i < (int) markers.size(); ++i)
        {
            const auto& entry = markers[(size_t) i];

            // Entries with a negative priority are not candidates. With free priorities 2, 5, 5,
            // the first user marker takes index 1, the second index 2 and the third index 0.
            if (! isUserMarker (entry) && entry.priority >= 0
                && (replaced < 0 || entry.priority > markers[(size_t) replaced].priority))
                replaced = i;
        }

        // Free entries only become fewer, so once one marker finds none, later ones would not
        // either.
        if (replaced < 0)
            break;

        markers[(size_t) replaced] = point;
    }

    sortChopPointsByPosition (markers);
    return markers;
}

void StemSelection::setTrackStemMode (int track, int code)
{
    track = SessionModel::clampTrack (track);
    const auto& record = context.session.getTrack (track);
    auto points = record.chopPoints.get();

    // The new list is built in full from the old markers before it replaces them. Without a valid
    // analysis the markers go into the step unchanged.
    if (points.analysisValid)
        points.points = markersForStemMode (points, record.chopMode.chopMode.load(), code);

    Model::StemMode mode;
    mode.stemMode = code;
    // Code and markers share one action, so undo cannot bring back one without the other.
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Stem Selection",
                                       UndoableStateCommand::makeStemModeAndChopPointsAction (context.session, track, mode, points));
}

bool StemSelection::refreshAvailability()
{
    return StemComponents::refreshWhileMissing (context.status);
}

int StemSelection::trackForStemButtons (int stem)
{
    // The number is checked first, so an invalid one does not cause a search for the engine's
    // files.
    if (! isSingleStemCode (stem) || ! refreshAvailability())
        return -1;

    const auto track = context.shownTrack();

    if (context.status.jobs.stemSeparationStatus[(size_t) track].load() == JobFlags::stemsTooLong)
        return -1;

    return track;
}

void StemSelection::chooseStems (int track, int code)
{
    setTrackStemMode (track, code);

    // The engine marks the stems as asked for (the flag has one writer, the audio thread), and
    // separates them unless that runs or is done.
    const auto stemStatus = context.status.jobs.stemSeparationStatus[(size_t) track].load();
    const auto ask = stemStatus != JobFlags::stemsRunning && stemStatus != JobFlags::stemsDone ? EngineRequest::Kind::separateStems
                                                                                              : EngineRequest::Kind::markStemsAsked;
    context.requests.post ({ ask, track });
}

int StemSelection::heardMask (int track) const
{
    // The track is used as an index without a check, so callers must rule out -1 first.
    const auto& jobs = context.status.jobs;
    return heardStemMask (context.session.getTrack (track).stemMode.stemMode.load(), jobs.stemSeparationStatus[(size_t) track].load(),
                          jobs.stemsPlaying[(size_t) track].load());
}

void StemSelection::selectSoloStem (int stem)
{
    const auto track = trackForStemButtons (stem);

    if (track < 0)
        return;

    // Being part of a layered set counts as heard: with drums and bass playing (mask 10), soloing
    // drums (bit 2) returns to the full mix instead of leaving drums alone.
    if ((heardMask (track) & stemMaskForMode (stem)) != 0)
        setTrackStemMode (track, 0);
    else
        chooseStems (track, stem);
}

void StemSelection::toggleStemInMix (int stem)
{
    const auto track = trackForStemButtons (stem);

    if (track < 0)
        return;

    const auto mask = heardMask (track);

    if (mask == 0)
    {
        chooseStems (track, stem);
        return;
    }

    // The exclusive or adds a missing stem and removes a present one: from mask 3, stem 2 leaves
    // mask 1 (code 1), and stem 3 gives mask 7 (code 23). Removing the last stem or adding the
    // fourth gives code 0, the full mix.
    const auto layered = stemModeForMask (mask ^ stemMaskForMode (stem));

    if (layered == 0)
        setTrackStemMode (track, 0);
    else
        chooseStems (track, layered);
}
