#include "StemPlaybackModes.h"

#include "RealtimeManager.h"

#include "core/PluginProcessor.h"

int StemPlaybackModes::normaliseStemMode (int code) noexcept
{
    if (code >= 0 && code <= 4)
        return code;

    if (code < 16 || code > 31)
        return 0;

    const auto mask = code - 16;
    int bits = 0, single = 0;

    for (int b = 0; b < 4; ++b)
        if ((mask & (1 << b)) != 0)
        {
            ++bits;
            single = b + 1;
        }

    if (bits == 1)
        return single;

    return bits == 2 || bits == 3 ? code : 0;
}

void StemPlaybackModes::switchActiveTrack (int track) noexcept
{
    auto& processor = engine.getProcessor();
    const auto next = juce::jlimit (0, RealtimeManager::numTracks - 1, track);
    const auto old = engine.activeTrack;

    engine.stopActiveTrackPlayback();

    if (auto& rack = engine.tracks[(size_t) old].effectsRack)
        rack->reset();

    engine.activeTrack = next;
    auto& state = engine.tracks[(size_t) next];
    const auto length = engine.isTrackPlayable (next) ? state.recordedBuffer.getNumSamples() : 0;
    processor.trackVoiceStatus.activeTrackLength = length;
    processor.trackVoiceStatus.activeTrackSampleRate = state.audioSampleRate;
    processor.trackVoiceStatus.activeTrackBitDepth = state.audioBitDepth;
    state.playhead = juce::jlimit (0, length, state.playhead.load());

    auto& voice = engine.trackVoice;
    voice.voicePlaying = false;
    voice.tailPending = false;
    voice.tailSamplesLeft = 0;

    if (state.needsResample)
    {
        if (state.recordedBuffer.getNumSamples() > 0)
            engine.handleResample (next);

        state.needsResample = false;
    }

    engine.syncTrackPlaybackSettings (next);
}

void StemPlaybackModes::updateRequestedModes() noexcept
{
    auto& processor = engine.getProcessor();

    for (int t = 0; t < RealtimeManager::numTracks; ++t)
        engine.tracks[(size_t) t].requestedStemMode = normaliseStemMode (processor.tracks[(size_t) t].stemMode.stemMode.load());
}
