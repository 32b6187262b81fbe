#pragma once

#include <atomic>

// What the engine's track voice and block entry tell the views and the other threads. The audio
// thread writes every field (the views' requests excepted, see each); the views poll them.
struct TrackVoiceStatus
{
    std::atomic<float> playbackTempo { 120.0f };         // BPM the active track plays at
    std::atomic<float> playbackTransposition { 0.0f };   // semitones
    std::atomic<bool> sliceTailActive { false };         // the mono slice is playing out its tail
    std::atomic<float> playingRangeFrom { 0.0f };        // percent, in the direction of play
    std::atomic<float> playingRangeTo { 0.0f };
    std::atomic<bool> stopping { false };                // set while the track voice stops
    std::atomic<bool> finished { false };                // it played its last chop to the end; a new chop or a stop clears it
    std::atomic<bool> reversalInProgress { false };
    std::atomic<bool> skipPlay { false };                // views set it; the engine clears it
    std::atomic<bool> stopRequest { false };             // views set it; the block entry takes it
    std::atomic<bool> reimportRequest { false };         // the state restore sets it; the block entry takes it
    std::atomic<int> refusedReversals { 0 };            // reverse toggles the engine could not start
    std::atomic<int> activeTrackLength { 0 };            // samples of the active track
    std::atomic<float> activeTrackSampleRate { 0.0f };
    std::atomic<int> activeTrackBitDepth { 0 };
};
