#pragma once

class RealtimeManager;

// The one-shot requests of the views that the block entry serves at fixed points of its order:
// export and import cancellation, resampling after a rate change, the reverse toggle of the
// active track, a change of the playback mode, the re-import of the last files, stop requests and
// skip-play. Nothing here waits: a cancelled worker is handed to the message thread to be stopped.
// Audio thread only.
class BlockRequests
{
public:
    explicit BlockRequests (RealtimeManager& owner) noexcept : engine (owner) {}

    void serveCancels() noexcept;             // export, then import
    void serveRateChange() noexcept;          // after the processors took the new rate
    void serveReverseToggle() noexcept;
    void servePlaybackModeChange() noexcept;
    void serveReimport() noexcept;
    void serveStopRequests() noexcept;
    void serveSkipPlayAndReverse() noexcept;

    // A reverse toggle waits until the track voice has faded out.
    bool reverseSwitchPending = false;
    bool reverseSwitchPriorState = false;
    bool stretcherPushPending = false;

    // This block's changes, computed at block entry.
    bool reversedChanged = false;
    bool rateChanged = false;

    // The previous block's values.
    bool exportCancelSeen = false;
    bool importCancelSeen = false;
    bool reversedSeen = false;
    int playbackModeSeen = -1;
    bool hostStoppedSeen = false;

private:
    RealtimeManager& engine;
};
