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

    // A code that plays stems rather than the full mix.
    static bool selectsStems (int code) noexcept { return normaliseStemMode (code) != 0; }

    // Makes `track` the active one: releases the old track's stem audio (status "released"), stops
    // the old track's playback, resets its rack and publishes the new track's facts; a track whose
    // stems were released and that still asks for one is separated again, and a track waiting for a
    // resample starts it.
    void switchActiveTrack (int track) noexcept;

    // Every block: stores each track's normalised requested mode. Applying stems waits for the
    // stem audio, which arrives with the stem jobs.
    void updateRequestedModes() noexcept;

    // Hands the stem buffers of a track that stopped being the active one to the free bins. The
    // full mix is kept while a stem plays in its place (it is the only copy of it), and no voice is
    // left crossfading from a released buffer.
    void discardTrackStemBuffers (int track) noexcept;

private:
    RealtimeManager& engine;
};
