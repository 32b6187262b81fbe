/*
 * Copies one track's stem situation out of the session and the job flags, then answers what is
 * heard and how the buttons look from that copy alone. The flags are loaded one by one, so a job
 * may move on between two loads.
 */
#include "TrackStemState.h"

#include "commands/StemSelection.h"
#include "core/StemSelectionCode.h"
#include "core/StemTable.h"

TrackStemState TrackStemState::read (const SessionModel& session, const SessionStatus& status, int track)
{
    track = SessionModel::clampTrack (track);
    const auto& jobs = status.jobs;

    TrackStemState state;
    state.selection = normaliseStemSelection (session.getTrack (track).stemMode.stemMode.load());
    // A missing engine outranks whatever status the track's last job left.
    state.status = status.stemEngineAvailable.load() ? jobs.stemSeparationStatus[(size_t) track].load() : unavailable;
    state.speculative = ! jobs.stemsRequested[(size_t) track].load();
    state.playing = normaliseStemSelection (jobs.stemsPlaying[(size_t) track].load());
    state.failureCount = jobs.stemFailureCount[(size_t) track].load();

    // Each detail is read just in the status it explains; otherwise it keeps its default.
    if (state.status == JobFlags::stemsRunning)
        state.waitingFor = jobs.stemWaitingFor[(size_t) track].load();

    if (state.status == JobFlags::stemsFailed)
        state.failure = jobs.stemFailures[(size_t) track].get();

    if (state.status == JobFlags::stemsDone)
        state.cacheNotSaved = jobs.stemCacheWriteFailures[(size_t) track].get();

    if (state.status == unavailable)
        state.missing = status.stemEngineCheck.get();

    return state;
}

bool TrackStemState::isStemActive (int stem) const noexcept
{
    // A code that is not in the stem table has no entry and counts as not heard.
    const auto* info = stemOfCode (stem);
    return info != nullptr && (heardStemMask (selection, status, playing) & info->maskBit()) != 0;
}

int TrackStemState::heardSelection() const noexcept
{
    return stemModeForMask (heardStemMask (selection, status, playing));
}

bool TrackStemState::buttonsDimmed() const noexcept
{
    return status == unavailable || status == JobFlags::stemsTooLong;
}
