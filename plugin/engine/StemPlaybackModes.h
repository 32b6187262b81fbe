#pragma once

class RealtimeManager;

// Which track the engine plays and which of its stems: the switch of the active track and the
// per-block normalisation of each track's requested stem mode. Audio thread only.
class StemPlaybackModes
{
public:
    explicit StemPlaybackModes (RealtimeManager& owner) noexcept : engine (owner) {}

    // 0..4 stay; 16 + a mask of one stem gives that stem's code, of two or three stems stays;
    // no stem, all four stems and every other code mean the full mix (0).
    static int normaliseStemMode (int code) noexcept;

    // Makes `track` the active one: stops the old track's playback, resets its rack and publishes
    // the new track's facts; a track waiting for a resample starts it.
    void switchActiveTrack (int track) noexcept;

    // Every block: stores each track's normalised requested mode. Applying stems waits for the
    // stem audio, which arrives with the stem jobs.
    void updateRequestedModes() noexcept;

private:
    RealtimeManager& engine;
};
