#pragma once

#include "engine/voice/EngineCore.h"
#include "engine/voice/VoiceSet.h"

#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"

#include <array>

class ActiveTrackControl;
class ChopTriggering;
class EngineProcessors;
class EnginePosts;
class ImportQueue;
class ImportRunner;
class SessionModel;
class TrackReversal;
class TrackResampling;
struct EngineBlockSettings;
struct PolyVoice;
struct SessionStatus;
struct TrackRealtimeState;
struct TrackVoiceState;

// The parts that serve the requests with it, beside the core and the voices. A private base of
// BlockRequests, whose code names them as its own.
struct BlockRequestsParts
{
    EngineProcessors& processors;
    ChopTriggering& triggering;
    ImportRunner& imports;
    ImportQueue& importQueue;
    TrackReversal& reversal;
    TrackResampling& resampling;
};

// The one-shot requests of the views that the block entry serves at fixed points of its order:
// export and import cancellation, resampling after a rate change, the reverse toggle of the
// active track, a change of the playback mode, the re-import of the last files, stop requests and
// skip-play. Nothing here waits: a cancelled worker is handed to the message thread to be stopped.
// Audio thread only.
class BlockRequests : private BlockRequestsParts
{
public:
    using Parts = BlockRequestsParts;

    // Takes the requests from `status` and the track models of `session` and compares with the
    // block's `settings`; acts on `tracks`, the track voice and the poly voices (released through
    // `triggering`) and resets the output limiters of `processors`. Cancels the import through
    // `imports` and moves on through `importQueue`, which also takes the re-imports (read on the
    // message thread through `posts`); starts reversals through `reversal` and conversions to the
    // session rate through `resampling`. The active track's playback is stopped through
    // `activeTrackControl`. A reversal waits while `resampling` converts the active track.
    BlockRequests (const EngineCore& core, const VoiceSet& voices, const Parts& parts, ActiveTrackControl& activeControl) noexcept;

    void serveCancels() noexcept;             // the import (the export's cancel is the message thread's, see ExportThreads)
    void serveRateChange() noexcept;          // after the processors took the new rate
    void serveReverseToggle() noexcept;
    void servePlaybackModeChange() noexcept;
    void serveReimport() noexcept;
    void serveStopRequests() noexcept;
    void serveSkipPlayAndReverse() noexcept;

    // The track's model flag (`Reverse::isReversed`, written by the views and undo) is the one
    // owner of the wanted orientation; the audio's orientation is the track's `isReversed`.
    // reconcileReverse is the one place that compares them: whenever no reversal runs and no
    // fade-out is awaited it starts a reversal of the active track, or, when that is refused, puts
    // the model back. Results, refusals and fade-outs all end in another comparison, so any
    // interleaving of toggles, blocks and results ends with model, audio and chops agreeing.
    void reconcileReverse() noexcept;

    // The active track's model asks for another orientation than its audio has.
    bool reverseWanted() const noexcept;

    // A reversal of `track` was refused or failed: its model goes back to what its audio is,
    // unless a later toggle has already put it there.
    void reversalRefused (int track) noexcept;

    bool stretcherPushPending = false;

    // This block's changes, computed at block entry.
    bool reversedChanged = false;
    bool rateChanged = false;

    // The previous block's values.
    bool importCancelSeen = false;
    bool reversedSeen = false;
    int reversedSeenTrack = -1;   // the active track reversedSeen belongs to
    int playbackModeSeen = -1;
    bool hostStoppedSeen = false;

private:
    SessionModel& session;
    SessionStatus& status;
    const EngineBlockSettings& settings;
    std::array<TrackRealtimeState, numTracks>& tracks;
    TrackVoiceState& trackVoice;
    std::array<PolyVoice, numPolyVoices>& polyVoices;
    const int& activeTrack;
    ActiveTrackControl& activeTrackControl;
    EnginePosts& posts;
};
