#pragma once

#include "core/SessionModel.h"
#include "core/SessionStatus.h"

// The stem situation of one track as the header's stem row, pill and hover texts read it, taken
// once per refresh, and the row's rules over it.
//
// Threads: the message thread.
struct TrackStemState
{
    // What the header shows for a track whose separation cannot run here.
    static constexpr int unavailable = -2;

    int selection = 0;         // the normalised stem selection: 0 full mix, 1..4 one stem, 16 + mask a layered set
    int status = 0;            // JobFlags::StemStatus, or unavailable
    bool speculative = false;  // a running separation the user did not ask for (started in the background)
    int playing = 0;           // the stem code the engine plays: 0 the full mix, 1..4 one stem, 16 + mask a layered set
    int failureCount = 0;      // failures recorded on the track so far (JobFlags::stemFailureCount)
    int waitingFor = JobFlags::stemWaitNone;   // what the separation waits for (JobFlags::stemWaitingFor); read only while running
    StemFailure failure {};               // why the last job failed; read only while the status is failed
    StemComponents::Check missing {};     // what the stem engine lacks; read only while unavailable
    juce::String cacheNotSaved {};        // why the stems were not saved in the stem cache; read only while done

    // Reads the track's stem state. A separation counts as the user's once a stem click asked for
    // the track's stems; any other runs in the background.
    static TrackStemState read (const SessionModel& session, const SessionStatus& status, int track);

    // Stem 1..4 is heard: it is in what plays (heardStemMask); until the stems come, and after a
    // failure, the full mix plays, whatever the selection says.
    bool isStemActive (int stem) const noexcept;

    // What is heard as a normalised selection (0 the full mix).
    int heardSelection() const noexcept;

    // The pill stands in for the buttons while a separation the user asked for runs.
    bool pillShown() const noexcept { return status == 1 && ! speculative; }

    // The pill says why the stems did not come, until it is put away: a separation the user asked
    // for failed, or a restored track's stems were not loaded from the cache (nobody asked, but the
    // stems the session chose are not heard).
    bool failureOnPill() const noexcept
    {
        return status == JobFlags::stemsFailed && (! speculative || failure.isCacheMiss());
    }

    // The separation waits for another track's or another window's before it runs.
    bool waiting() const noexcept { return status == JobFlags::stemsRunning && waitingFor != JobFlags::stemWaitNone; }

    // Without the engine, or on a track too long to separate, the buttons show at half opacity.
    bool buttonsDimmed() const noexcept;

    bool operator== (const TrackStemState& other) const noexcept
    {
        return selection == other.selection && status == other.status && speculative == other.speculative
            && playing == other.playing && failureCount == other.failureCount && waitingFor == other.waitingFor;
    }
    bool operator!= (const TrackStemState& other) const noexcept { return ! (*this == other); }
};
