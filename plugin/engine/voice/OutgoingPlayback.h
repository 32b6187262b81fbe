#pragma once

#include "MonoChopSlice.h"
#include "RetriggerCrossfade.h"
#include "TrackRealtimeState.h"
#include "TrackVoiceState.h"

#include "audio/VoiceTimeStretcher.h"

#include <cstdint>
#include <memory>
#include <utility>

// The track voice's playback from before a retrigger: it plays on in a stretcher of its own while
// the retriggered chop warms up, block by block, and fades out under the new chop from the sample
// where that first sounds (TrackVoiceState::outgoingSounds says it still does). It holds what the
// voice reads and ramps for that playback; while it is rendered the two are exchanged, so that the
// voice's own reading plays it.
// Audio thread only.
struct OutgoingPlayback
{
    int track = 0;
    int32_t audioGeneration = 0;

    // Its crossfade under the new chop, begun where that first sounds.
    bool fadeBegun = false;
    int fadeLength = 0;
    int fadeDone = 0;

    int fadeLeft() const noexcept { return fadeLength - fadeDone; }
    // The tail buffer its own remainder of an older playback is in.
    int remainderBuffer() const noexcept { return tailBuffer; }
    // The crossfade from the audio it played before (a flip or a stem switch), while it is held here.
    const RetriggerCrossfade& ownCrossfade() const noexcept { return crossfade; }

    // Its track's audio changed places with `previous` (a stem switch): it reads on in the new
    // audio, crossfaded from the old over `seconds` as the voice's own playback is (its track plays
    // through backwards when `trackReversePlay`).
    void followBufferSwap (const juce::AudioBuffer<float>& previous, bool trackReversePlay, float seconds) noexcept
    {
        crossfade.arm (&previous, playhead, slice.active ? slice.reverse : trackReversePlay, seconds);
    }

    // Takes over the active track `t`'s playback: its stretcher moves to `spare` (and the one
    // there to the track), what its voice reads and ramps is copied, and the remainder of an older
    // playback that it still crossfades from moves with it.
    void take (TrackRealtimeState& t, TrackVoiceState& voice, std::unique_ptr<VoiceTimeStretcher>& spare) noexcept
    {
        std::swap (t.timeStretcher, spare);
        visit (t, voice, [] (auto& own, auto& kept) { kept = own; }, [] (auto& own, auto& kept) { kept = own.load(); });
        voice.tailLength = voice.tailReadIndex = voice.tailCrossfadeStart = 0;
        voice.outgoingSounds = true;
    }

    // Exchanges the playback and `spare`, the stretcher it plays in, with the active track's, so
    // that the voice's reading plays it; a second exchange gives the voice its own back.
    void exchange (TrackRealtimeState& t, TrackVoiceState& voice, std::unique_ptr<VoiceTimeStretcher>& spare) noexcept
    {
        std::swap (t.timeStretcher, spare);
        visit (t, voice, [] (auto& own, auto& kept) { std::swap (own, kept); },
               [] (auto& own, auto& kept) { kept = own.exchange (kept); });
    }

private:
    template <typename Plain, typename Atomic>
    void visit (TrackRealtimeState& t, TrackVoiceState& voice, Plain&& plain, Atomic&& atomic) noexcept
    {
        plain (t.slice, slice);
        atomic (t.playhead, playhead);
        plain (t.inLoopCrossfade, inLoopCrossfade);
        plain (t.crossfade, crossfade);
        plain (voice.playheadIsReadPosition, playheadIsReadPosition);
        atomic (voice.tailPending, tailPending);
        plain (voice.tailSamplesLeft, tailSamplesLeft);
        atomic (voice.skipPlay, skipPlay);
        plain (voice.sliceReleasing, sliceReleasing);
        plain (voice.sliceReleaseOffset, sliceReleaseOffset);
        plain (voice.sliceReleaseLength, sliceReleaseLength);
        plain (voice.sliceReleaseRemaining, sliceReleaseRemaining);
        plain (voice.postStopGain, postStopGain);
        plain (voice.postStopMuteArmed, postStopMuteArmed);
        plain (voice.postStopSamplesLeft, postStopSamplesLeft);
        plain (voice.tailLength, tailLength);
        plain (voice.tailReadIndex, tailReadIndex);
        plain (voice.tailCrossfadeStart, tailCrossfadeStart);
        plain (voice.tailBuffer, tailBuffer);
    }

    MonoChopSlice slice;
    int32_t playhead = 0;
    bool inLoopCrossfade = false;
    RetriggerCrossfade crossfade;
    bool playheadIsReadPosition = false;
    bool tailPending = false;
    int tailSamplesLeft = 0;
    bool skipPlay = false;
    bool sliceReleasing = false;
    int sliceReleaseOffset = 0;
    int sliceReleaseLength = 0;
    int sliceReleaseRemaining = 0;
    float postStopGain = 1.0f;
    bool postStopMuteArmed = false;
    int postStopSamplesLeft = 0;
    int tailLength = 0;
    int tailReadIndex = 0;
    int tailCrossfadeStart = 0;
    int tailBuffer = 0;
};
