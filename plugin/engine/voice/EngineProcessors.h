#pragma once

#include "CompressorMeterRecord.h"

#include "audio/VoiceTimeStretcher.h"
#include "effects/EffectsRackProcessor.h"
#include "effects/FilteredReverbUnit.h"
#include "effects/ReverbUnit.h"
#include "effects/LookaheadLimiterBank.h"

#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

struct TrackRealtimeState;

// The engine-wide signal processors and scratch buffers, and the per-track ones they are built
// beside. Built once, on the first block entry, and prepared again only when the shape of the
// processing (rate, channels, block sizes) changes. Audio thread (or the thread running
// prepareToPlay) only.
class EngineProcessors
{
public:
    static constexpr int scratchChannels = 16;
    static constexpr int trackStretcherSeed = 0x5EED57E7;
    static constexpr int voiceStretcherSeed = 0x5EED57F0;
    static constexpr int outgoingStretcherSeed = 0x5EED57E0;
    static constexpr double outputLookaheadMs = 5.0;

    // What the processing is shaped for.
    struct Shape
    {
        double sampleRate = 44100.0;
        int channelCount = 2;
        int blockSize = 512;
        int maxBlockSize = 512;
    };

    // What changed since the previous block entry.
    struct Changes
    {
        bool rate = false;
        bool channelCount = false;
        bool blockSize = false;
        bool maxBlockSize = false;
        bool trackChannels = false;   // some track's stretcher channel count
        bool activeTrackChannels = false;
        bool reverbType = false;      // the active track's reverb kind

        bool shape() const noexcept { return rate || channelCount || maxBlockSize; }
    };

    // First run, in two steps of the block entry: the track and voice stretchers first, then the
    // reverb pairs, racks, meter records, limiter banks and work buffers, each in the fixed order.
    void constructStretchers (const Shape& shape, std::array<TrackRealtimeState, numTracks>& tracks);
    void constructOthers (const Shape& shape, std::array<TrackRealtimeState, numTracks>& tracks);

    // Later runs, in the same two steps: prepares again what the changes make stale (allocates
    // only for a new shape).
    void prepareStretchers (const Changes& changes, const Shape& shape, std::array<TrackRealtimeState, numTracks>& tracks);
    void prepareOthers (const Changes& changes, const Shape& shape, std::array<TrackRealtimeState, numTracks>& tracks);

    bool isConstructed() const noexcept { return outputLimiters != nullptr; }

    std::array<std::unique_ptr<VoiceTimeStretcher>, numPolyVoices> voiceStretchers;
    // The track voice's playback from before a retrigger plays on in it while the new chop warms
    // up (the two exchange stretchers with the active track's).
    std::unique_ptr<VoiceTimeStretcher> outgoingStretcher;
    std::array<std::unique_ptr<ReverbUnit>, numTracks> spareReverbs;
    std::array<std::unique_ptr<FilteredReverbUnit>, numTracks> spareFilteredReverbs;
    std::array<std::unique_ptr<EffectsRackProcessor>, numTracks> spareRacks;
    std::array<CompressorMeterRecord, numTracks> meterRecords;
    std::unique_ptr<LookaheadLimiterBank> outputLimiters;   // 5 ms lookahead
    std::unique_ptr<LookaheadLimiterBank> secondLimiters;   // no lookahead
    bool secondLimitersNeedReset = false;

    juce::AudioBuffer<float> stretchOutput;
    juce::AudioBuffer<float> trackInput;
    juce::AudioBuffer<float> wideScratch;
    std::array<juce::AudioBuffer<float>, 4> blockScratch;
    juce::AudioBuffer<float> voiceLatency;
    juce::AudioBuffer<float> trackVoiceTail;
    juce::AudioBuffer<float> trackVoicePreRoll;
    juce::AudioBuffer<float> postStop;
    int postStopReadPosition = 0;
    int postStopWritePosition = 0;

private:
    void prepareReverbs (const Shape& shape, std::array<TrackRealtimeState, numTracks>& tracks);
    void prepareRacks (const Shape& shape, std::array<TrackRealtimeState, numTracks>& tracks);
    void reshapeScratch (const Shape& shape);
    void reshapeRateBuffers (std::array<TrackRealtimeState, numTracks>& tracks);
    void reshapeOutputBuffers (const Shape& shape);
    int longestLimiterLatency() const noexcept;

    // Reuses the allocation when it is large enough (zeroing it in place), else reallocates.
    static void shapeBuffer (juce::AudioBuffer<float>& buffer, int channels, int samples);
};
