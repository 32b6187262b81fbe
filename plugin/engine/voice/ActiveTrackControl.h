#pragma once

// The engine's operations on the active track and its playback that the triggering, rendering and
// job code call back into. The engine implements them; its collaborators receive this instead of
// the engine. Audio thread.
class ActiveTrackControl
{
public:
    virtual ~ActiveTrackControl() = default;

    // Stops the active track's playback at once.
    virtual void stopActiveTrackPlayback() noexcept = 0;

    // Makes `track` the active one (see RealtimeManager::switchActiveTrack).
    virtual void switchActiveTrack (int track) noexcept = 0;

    // Copies a track's speed, pitch and tempo settings into its realtime state and its stretcher.
    virtual void syncTrackPlaybackSettings (int track) noexcept = 0;

    // The active track's ratio and transposition into its stretcher.
    virtual void pushActiveStretcherValues() noexcept = 0;

    // A track with audio that a trigger can play.
    virtual bool isTrackPlayable (int track) const noexcept = 0;

    // Where the track's waveform shows its playhead (0..1), and its position markers cleared.
    virtual void setWaveformPlayhead (int track, float fraction) noexcept = 0;
    virtual void clearWaveformMarkers (int track) noexcept = 0;

    // Places the active track's playhead and its waveform playhead.
    virtual void setActiveTrackPlayhead (int sample) noexcept = 0;
};
