#pragma once

#include "WaveformComponent.h"

#include "core/TrackCount.h"

#include <array>

// The screen's tick for the nine waveforms: the shown track's frame labels, chop markers and
// saved-chop boxes (laid out in lanes together with the frames), each waveform's voice playheads,
// progress and play-through cursor, and a reset of the zoom when a track's audio changes. Every
// list is rebuilt only when one of its keys changed and handed over only when it differs.
//
// Threads: the message thread.
class TrackWaveformFeed
{
public:

    TrackWaveformFeed (const ViewContext& context, const std::array<WaveformComponent*, numTracks>& waveforms);

    void refresh();

    // Hands the shown track's waveform its boxes again, as the model has them now, even when they
    // did not change: that ends the preview a drag left on them.
    void rehandBoxes (int track);

    // "1 Bar @ 120 BPM": a frame's length and tempo; empty for a frame placed by no length.
    static juce::String frameLabelText (int lengthId, float targetBpm);

    // The waveform's callbacks that read the track: its length and the peaks of a zoomed range.
    static void connectTrackQueries (WaveformComponent& waveform, const ViewContext& context);

private:
    void refreshAudio (int track);
    void refreshFrames (int page, int track);
    void refreshMarkersAndBoxes (int track);
    void refreshVoices (int track);

    ViewContext context;
    std::array<WaveformComponent*, numTracks> waveforms;
    std::array<int, numTracks> audioGenerationSeen;
    int framesRevisionSeen = -1, framesPageSeen = -1;
    std::vector<FrameBox> frameLabels;
    int chopCountSeen = -1, pointsRevisionSeen = -1, savedRevisionSeen = -1, boxesTrackSeen = -1;
    bool boxesDirty = false;
};
