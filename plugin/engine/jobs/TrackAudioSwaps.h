#pragma once

#include "engine/voice/EngineCore.h"
#include "engine/voice/VoiceSet.h"
#include "TrackPeakPyramids.h"
#include "audio/WaveformPeakCache.h"
#include "core/ChopFrames.h"
#include "core/ChopPoints.h"
#include "core/SavedChops.h"
#include "core/TrackCount.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <functional>

class EnginePosts;
class SessionModel;
class SharedTrackAudio;
struct TrackRealtimeState;

// How a track's audio is replaced and how the views and the model follow: the swaps on the audio
// thread (which only exchange buffer members, count the generation and publish the new buffers to
// readers, see SharedTrackAudio), the jobs they post to rebuild waveform peaks and refresh the
// serialised state, the mirroring of a track's chop model after a reversal and the reset of a
// track's stem-cache record.
//
// Threads: swap*, installTrackAudio, publishTrackAudio and noteTrackAudioChanged run on the audio
// thread; the request/post methods on any thread (each job holds the engine's weak alive token and
// does nothing once the engine is gone); mirrorTrackModelForReverse, clearStemCacheRecord and the
// jobs' bodies on the message thread.
class TrackAudioSwaps
{
public:
    // The swaps exchange the buffers of `tracks` and publish them through `sharedAudio`; the jobs
    // rebuild `peakCaches` (the active track's for a partial rebuild) and mirror or clear what
    // `session` holds of a track.
    TrackAudioSwaps (const EngineCore& engineCore, const VoiceSet& voiceSet, SharedTrackAudio& trackAudio,
                     TrackPeakCaches& caches) noexcept
        : pyramids (trackAudio), session (engineCore.session), tracks (voiceSet.tracks), sharedAudio (trackAudio), peakCaches (caches),
          activeTrack (voiceSet.activeTrack), posts (engineCore.posts)
    {
    }

    //==============================================================================
    // Audio thread. The track's playable audio changes places with `audio` and the track's audio
    // generation goes up by one. The caller only parks what it gets back: it may be freed by the
    // message thread once no reader holds it. Readers see the new audio (SharedTrackAudio::snapshot).
    void swapTrackAudio (int track, juce::AudioBuffer<float>& audio) noexcept;

    // Audio thread. As swapTrackAudio for both buffers at once: `playable` (session rate) and
    // `source` (the file's own rate); the generation goes up by one.
    void installTrackAudio (int track, juce::AudioBuffer<float>& playable, juce::AudioBuffer<float>& source) noexcept;

    // Audio thread: after any other change of which buffers a track holds (a swap made without the
    // two calls above), tells the readers what the track holds now.
    void publishTrackAudio (int track) noexcept;

    // Audio thread, after a track's playable audio was replaced: its length, and a playhead inside it.
    void noteTrackAudioChanged (int track) noexcept;

    //==============================================================================
    // Any thread. False when the post was dropped.

    // Rebuilds the columns of [startSample, endSample) of the active track's waveform, for the
    // audio the active track holds now.
    bool requestPeaksRebuildAsync (int startSample, int endSample);

    // Rebuilds the whole waveform of the track for the audio it holds now.
    bool requestFullPeaksRebuildForTrackAsync (int track);

    bool postSnapshotRefresh();
    bool postHostInternalStateChanged();

    // Publishes the track's saved chops again (a new revision of the same value).
    bool postSavedChopsRepublish (int track);

    // After a reversal was swapped in: mirrors the track's chop model on the message thread.
    bool postReverseFollowUp (int track, bool reversed);

    //==============================================================================
    // Message thread.

    // Mirrors the track's saved chops, chop points and chop frames so that each keeps pointing at
    // the same sound in audio that was reversed (or reversed back), and withdraws the track's
    // waiting stem analyses, whose positions no longer match.
    void mirrorTrackModelForReverse (int track, bool reversed);

    // Forgets the track's stem cache and deletes its folder when that lies in the session's
    // stem-cache folder (see StemCacheFolders).
    void clearStemCacheRecord (int track);

    // Rebuilds the track's waveform peaks when its audio is still that of `generation`, and starts
    // the build of its range-peak pyramid.
    void rebuildPeaks (int track, int32_t generation, int startSample, int endSample, bool fullTrack);

    // Range peaks of the tracks' published audio, and their pyramids (built off the audio thread).
    TrackPeakPyramids pyramids;

    // The mirror rules on plain values.
    static void mirrorSavedChops (Model::SavedChops& chops) noexcept;
    static void mirrorChopPoints (Model::ChopPoints& points, bool reversed) noexcept;
    static void mirrorChopFrames (Model::ChopFrames& frames) noexcept;

    // Refreshes the serialised state (installed by the state writer; nothing until then).
    std::function<void()> refreshSerializedInternalState;

    // Message thread: calls refreshSerializedInternalState when installed.
    void refreshState();

    // Withdraws the track's waiting stem analyses and cancels a running one (the engine installs
    // the chop-analysis jobs' call; nothing until then).
    std::function<void (int track)> withdrawStemChopAnalyses;

private:
    SessionModel& session;
    std::array<TrackRealtimeState, numTracks>& tracks;
    SharedTrackAudio& sharedAudio;
    TrackPeakCaches& peakCaches;
    const int& activeTrack;
    EnginePosts& posts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackAudioSwaps)
};
