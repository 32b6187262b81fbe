/*
 * Builds the processors and work buffers in two steps, then prepares again only what a change of
 * shape makes stale. The order within and between the steps matters because some buffer lengths
 * are read from processors: the rate buffers measure the stretchers, and the output buffers
 * measure the limiters' lookahead. So stretchers come before the rest, and limiters are prepared
 * before the output buffers are sized. The later runs use the processors without building them, so
 * both construct steps must have come first.
 */
#include "EngineProcessors.h"

#include "TrackRealtimeState.h"

#include "audio/WrittenPages.h"

#include <cmath>

namespace
{
    // The stretchers' analysis block and interval together: 0.12 s and 0.03 s of the rate.
    int stretcherSpan (const VoiceTimeStretcher& stretcher) noexcept
    {
        return stretcher.getBlockSamples() + stretcher.getIntervalSamples();
    }
}

// A buffer that already has this exact shape returns untouched with its old samples in it, so a
// caller can't take the result for silence.
void EngineProcessors::shapeBuffer (juce::AudioBuffer<float>& buffer, int channels, int samples)
{
    if (buffer.getNumChannels() == channels && buffer.getNumSamples() == samples)
        return;

    WrittenPages::setSize (buffer, channels, samples);
}

// Asks the lookahead bank only, as the second bank is built with 0 ms. Gives 0 while no bank
// exists.
int EngineProcessors::longestLimiterLatency() const noexcept
{
    return outputLimiters != nullptr ? outputLimiters->getLargestLookaheadSamples() : 0;
}

void EngineProcessors::constructStretchers (const Shape& shape, std::array<TrackRealtimeState, numTracks>& tracks)
{
    const auto rate = (float) shape.sampleRate;

    for (int t = 0; t < numTracks; ++t)
    {
        auto& track = tracks[(size_t) t];
        // Each stretcher's seed is its kind's base plus its index. With nine tracks these end at
        // 0x5EED57EF, one below the first voice's 0x5EED57F0, so a tenth track would share a seed
        // with a voice.
        track.timeStretcher = std::make_unique<VoiceTimeStretcher> (trackStretcherSeed + t);
        track.timeStretcher->prepare (track.stretcherChannels, rate);
    }

    for (int v = 0; v < numPolyVoices; ++v)
    {
        voiceStretchers[(size_t) v] = std::make_unique<VoiceTimeStretcher> (voiceStretcherSeed + v);
        voiceStretchers[(size_t) v]->prepare (2, rate);
    }

    outgoingStretcher = std::make_unique<VoiceTimeStretcher> (outgoingStretcherSeed);
    outgoingStretcher->prepare (2, rate);

    // Its final size waits for the limiters' latency (constructOthers).
    shapeBuffer (stretchOutput, juce::jmax (2, shape.channelCount), shape.maxBlockSize);
}

void EngineProcessors::constructOthers (const Shape& shape, std::array<TrackRealtimeState, numTracks>& tracks)
{
    for (auto& track : tracks)
    {
        track.reverb = std::make_unique<ReverbUnit>();
        track.filteredReverb = std::make_unique<FilteredReverbUnit>();
    }

    for (size_t t = 0; t < spareReverbs.size(); ++t)
    {
        spareReverbs[t] = std::make_unique<ReverbUnit>();
        spareFilteredReverbs[t] = std::make_unique<FilteredReverbUnit>();
    }

    // Reaches through every reverb pointer, the spares' too, so all of them must be built by now.
    prepareReverbs (shape, tracks);

    for (auto& track : tracks)
        track.effectsRack = std::make_unique<EffectsRackProcessor>();

    for (auto& rack : spareRacks)
        rack = std::make_unique<EffectsRackProcessor>();

    prepareRacks (shape, tracks);

    // From here isConstructed() answers true, although the banks are not prepared and the buffers
    // below not shaped yet.
    outputLimiters = std::make_unique<LookaheadLimiterBank> (outputLookaheadMs);
    secondLimiters = std::make_unique<LookaheadLimiterBank> (0.0);
    outputLimiters->prepare (shape.channelCount, shape.sampleRate);
    secondLimiters->prepare (shape.channelCount, shape.sampleRate);

    reshapeScratch (shape);
    reshapeOutputBuffers (shape);
    reshapeRateBuffers (tracks);
}

void EngineProcessors::prepareStretchers (const Changes& changes, const Shape& shape,
                                          std::array<TrackRealtimeState, numTracks>& tracks)
{
    // The flag doesn't say which track changed its channel count, so one such change prepares
    // every track's stretcher again.
    if (changes.trackChannels || changes.rate)
        for (auto& track : tracks)
            if (track.timeStretcher != nullptr)
                track.timeStretcher->prepare (track.stretcherChannels, (float) shape.sampleRate);

    if (changes.rate)
    {
        // Voices are prepared for two channels whatever the tracks use, so only the rate makes
        // them stale.
        for (auto& stretcher : voiceStretchers)
            stretcher->prepare (2, (float) shape.sampleRate);

        outgoingStretcher->prepare (2, (float) shape.sampleRate);
    }
}

void EngineProcessors::prepareOthers (const Changes& changes, const Shape& shape,
                                      std::array<TrackRealtimeState, numTracks>& tracks)
{
    // The limiters still have their previous preparation here. When the rate changes too,
    // reshapeOutputBuffers below sets the final length.
    if (changes.maxBlockSize || changes.channelCount)
        shapeBuffer (stretchOutput, juce::jmax (2, shape.channelCount), juce::jmax (shape.maxBlockSize, longestLimiterLatency()));

    if (changes.shape())
    {
        // Prepared again and then emptied: a tail computed at the old shape must not play on.
        prepareReverbs (shape, tracks);

        for (auto& track : tracks)
        {
            track.reverb->reset();
            track.filteredReverb->reset();
        }

        for (size_t t = 0; t < spareReverbs.size(); ++t)
        {
            spareReverbs[t]->reset();
            spareFilteredReverbs[t]->reset();
        }

        prepareRacks (shape, tracks);
    }

    // A new block size alone leaves the limiters running undisturbed, since their preparation
    // takes only channels and rate.
    if (changes.rate || changes.channelCount)
    {
        outputLimiters->prepare (shape.channelCount, shape.sampleRate);
        secondLimiters->prepare (shape.channelCount, shape.sampleRate);
        // The fresh preparation stands in for a reset still owed.
        secondLimitersNeedReset = false;
    }

    // The channel count of these buffers is fixed, so only the block size matters.
    if (changes.maxBlockSize)
        reshapeScratch (shape);

    // Measures the stretchers, so prepareStretchers must have handled the same changes before.
    if (changes.rate)
        reshapeRateBuffers (tracks);

    // Stays after the limiters' preparation, whose lookahead it reads.
    if (changes.shape())
        reshapeOutputBuffers (shape);
}

void EngineProcessors::prepareReverbs (const Shape& shape, std::array<TrackRealtimeState, numTracks>& tracks)
{
    for (auto& track : tracks)
    {
        track.reverb->prepare (shape.maxBlockSize, shape.channelCount, shape.sampleRate);
        track.filteredReverb->prepare (shape.maxBlockSize, shape.channelCount, shape.sampleRate);
    }

    for (size_t t = 0; t < spareReverbs.size(); ++t)
    {
        spareReverbs[t]->prepare (shape.maxBlockSize, shape.channelCount, shape.sampleRate);
        spareFilteredReverbs[t]->prepare (shape.maxBlockSize, shape.channelCount, shape.sampleRate);
    }
}

void EngineProcessors::prepareRacks (const Shape& shape, std::array<TrackRealtimeState, numTracks>& tracks)
{
    for (auto& track : tracks)
        track.effectsRack->prepare (shape.sampleRate, shape.maxBlockSize, shape.channelCount);

    for (auto& rack : spareRacks)
        rack->prepare (shape.sampleRate, shape.maxBlockSize, shape.channelCount);

    for (auto& record : meterRecords)
        record.initialise (shape.sampleRate);
}

void EngineProcessors::reshapeScratch (const Shape& shape)
{
    // Four blocks long: 2048 samples per channel for blocks of 512, against 512 in each
    // blockScratch buffer.
    shapeBuffer (trackInput, scratchChannels, 4 * shape.maxBlockSize);
    shapeBuffer (wideScratch, scratchChannels, 4 * shape.maxBlockSize);

    for (auto& buffer : blockScratch)
        shapeBuffer (buffer, scratchChannels, shape.maxBlockSize);
}

void EngineProcessors::reshapeRateBuffers (std::array<TrackRealtimeState, numTracks>& tracks)
{
    // One stretcher of each kind speaks for the rest, as all share one rate. At 48 kHz the span is
    // 5760 + 1440 = 7200 samples.
    shapeBuffer (voiceLatency, 2, stretcherSpan (*voiceStretchers[0]));
    shapeBuffer (trackVoicePreRoll, 2, stretcherSpan (*tracks[0].timeStretcher));
}

void EngineProcessors::reshapeOutputBuffers (const Shape& shape)
{
    // With short blocks the lookahead is the longer one: 5 ms at 48 kHz is about 240 samples,
    // against a block of 64.
    const auto longest = juce::jmax (shape.maxBlockSize, longestLimiterLatency());
    shapeBuffer (trackVoiceTail, shape.channelCount, longest);
    shapeBuffer (stretchOutput, juce::jmax (2, shape.channelCount), longest);
    // Holds 50 ms plus one block: 2205 + 512 = 2717 samples at 44.1 kHz with blocks of 512.
    shapeBuffer (postStop, shape.channelCount,
                 juce::jmax (1, (int) std::ceil (0.05 * shape.sampleRate) + juce::jmax (1, shape.maxBlockSize)));
    // Positions kept from a longer buffer could lie past the new end.
    postStopReadPosition = 0;
    postStopWritePosition = 0;
}
