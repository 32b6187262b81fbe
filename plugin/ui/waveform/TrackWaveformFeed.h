#pragma once

#include "WaveformComponent.h"

// What one track page's waveform draws, fed on the screen's tick: while its page shows, the
// track's frame labels, chop markers and saved-chop boxes (laid out in lanes together with the
// frames); always, the voice playheads, progress and play-through cursor, and a reset of the zoom
// when the track's audio changes. Every list is rebuilt only when one of its keys changed and
// handed over only when it differs. It also fills the waveform's callbacks that read the track.
//
// Threads: the message thread.
class TrackWaveformFeed
{
public:
    TrackWaveformFeed (const ViewContext& context, WaveformComponent& waveform);

    void refresh();

    // Hands the waveform its boxes again, as the model has them now, even when they did not
    // change: that ends the preview a drag left on them. Nothing while its page is hidden.
    void rehandBoxes();

    // "1 Bar @ 120 BPM": a frame's length and tempo; empty for a frame placed by no length.
    static juce::String frameLabelText (int lengthId, float targetBpm);

private:
    void connectTrackQueries();
    void refreshAudio();
    void refreshFrames (bool shown);
    void refreshMarkersAndBoxes();
    void refreshVoices();

    ViewContext context;
    WaveformComponent& waveform;
    const int track;
    int audioGenerationSeen = -1;
    int framesRevisionSeen = -1;
    int framesShownSeen = -1;   // as a bool; -1 before the first refresh
    std::vector<FrameBox> frameLabels;
    int chopCountSeen = -1, pointsRevisionSeen = -1, savedRevisionSeen = -1;
    bool boxesDirty = false;
};
