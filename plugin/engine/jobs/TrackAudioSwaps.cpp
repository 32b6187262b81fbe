/*
 * Puts new audio into a track by swapping buffers and publishing the result, and hands the slower
 * follow-up work to the message thread. A swap raises the track's audio generation before it
 * publishes, and waveform rebuilds compare the number they captured with it, so a job made for
 * replaced audio does nothing. Reversing a track also mirrors its chops, points and frames, which
 * are stored as percentages of the length, so position p becomes 100 - p. The post methods return
 * whether the message queue took the job.
 */
#include "TrackAudioSwaps.h"

#include "engine/voice/EnginePosts.h"
#include "engine/voice/SharedTrackAudio.h"
#include "core/StemCacheFolders.h"
#include "engine/voice/TrackRealtimeState.h"

#include "audio/WaveformPeaks.h"
#include "core/ApplicationPaths.h"
#include "core/SessionModel.h"

#include <algorithm>
#include <cmath>

namespace
{

void mirrorList (ChopPointList& list) noexcept
{
    for (auto& point : list)
    {
        point.positionPercent = 100.0 - point.positionPercent;
        point.originalPositionPercent = 100.0 - point.originalPositionPercent;
    }

    // Mirroring turns the order around: positions 10, 40, 75 become 90, 60, 25, so the list has to
    // be sorted again.
    sortChopPointsByPosition (list);
}
}

//==============================================================================
void TrackAudioSwaps::publishTrackAudio (int track) noexcept
{
    track = SessionModel::clampTrack (track);
    // The state is read as it stands at this moment, so buffers, generation and details such as
    // the sample rate must be set before the call, and a later change to them needs another
    // publish.
    const auto& state = tracks[(size_t) track];
    const auto& stems = state.stemBuffers;

    sharedAudio.publish (track, state.recordedBuffer, state.originalBuffer,
                                { &state.recordedBuffer, &state.originalBuffer, &stems[0], &stems[1], &stems[2], &stems[3],
                                  &stems[4], &stems[5] },
                                state.audioGeneration.load(),
                                { state.audioSampleRate, state.audioBitDepth, state.isReversed, state.fileSampleRate,
                                  state.stemPlaybackMode },
                                // While a stem plays, the full mix waits in stem buffer 0.
                                state.stemPlaybackMode != 0 && stems[0].getNumSamples() > 0 ? &stems[0] : nullptr);
}

void TrackAudioSwaps::swapTrackAudio (int track, juce::AudioBuffer<float>& audio) noexcept
{
    track = SessionModel::clampTrack (track);
    auto& state = tracks[(size_t) track];
    sharedAudio.adopt (audio);
    // After the swap the caller's buffer holds the track's old audio, which the caller has to
    // dispose of.
    std::swap (state.recordedBuffer, audio);
    // Raised between the swap and the publish, so the new audio goes out under its new number.
    // Going from 7 to 8 makes a peaks job that captured 7 drop out.
    state.audioGeneration.store (state.audioGeneration.load() + 1);
    publishTrackAudio (track);
}

void TrackAudioSwaps::installTrackAudio (int track, juce::AudioBuffer<float>& playable, juce::AudioBuffer<float>& source) noexcept
{
    track = SessionModel::clampTrack (track);
    auto& state = tracks[(size_t) track];
    sharedAudio.adopt (playable);
    sharedAudio.adopt (source);
    // Both buffers change under one generation step and one publish, so readers get the pair
    // together. The old pair goes back to the caller through the two references.
    std::swap (state.originalBuffer, source);
    std::swap (state.recordedBuffer, playable);
    state.audioGeneration.store (state.audioGeneration.load() + 1);
    publishTrackAudio (track);
}

void TrackAudioSwaps::noteTrackAudioChanged (int track) noexcept
{
    track = SessionModel::clampTrack (track);
    auto& state = tracks[(size_t) track];
    const auto length = state.recordedBuffer.getNumSamples();

    state.recordedPosition = length;
    // A playhead past the new end is pulled back to it, for example 60000 to 48000, and to 0 for
    // an empty track.
    state.playhead = juce::jlimit (0, length, (int) state.playhead.load());
}

//==============================================================================
bool TrackAudioSwaps::requestPeaksRebuildAsync (int startSample, int endSample)
{
    // The track is captured with its generation: a job that runs after the user moved to another
    // track still draws the track it was made for, and only while that audio is current.
    const auto track = SessionModel::clampTrack (activeTrack);
    const auto generation = tracks[(size_t) track].audioGeneration.load();

    return posts.toMessageThread ([this, track, generation, startSample, endSample]
    {
        rebuildPeaks (track, generation, startSample, endSample, false);
    });
}

bool TrackAudioSwaps::requestFullPeaksRebuildForTrackAsync (int track)
{
    track = SessionModel::clampTrack (track);
    // The generation is captured at the request, so the request must follow the swap; made before
    // it, the job would find a newer number and draw nothing.
    const auto generation = tracks[(size_t) track].audioGeneration.load();

    return posts.toMessageThread ([this, track, generation] { rebuildPeaks (track, generation, 0, 0, true); });
}

void TrackAudioSwaps::rebuildPeaks (int track, int32_t generation, int startSample, int endSample, bool fullTrack)
{
    track = SessionModel::clampTrack (track);
    auto& cache = peakCaches[(size_t) track];

    if (cache == nullptr || tracks[(size_t) track].audioGeneration.load() != generation)
        return;

    // Read through a shared hold: the audio thread may replace the track's audio meanwhile.
    const auto audio = sharedAudio.snapshot (track);

    // Checked again on the snapshot, because the audio thread may have swapped the audio after the
    // first check. From here on the snapshot's own buffer is used, whatever the track holds by
    // then.
    if (audio.audioGeneration != generation || ! audio.hasPlayableAudio())
        return;

    pyramids.prepare (track);

    if (! fullTrack)
    {
        cache->buildPeaks (*audio.playable, startSample, endSample);
        return;
    }

    // A full rebuild keeps the column count the cache already has. With no columns there is
    // nothing to compute, and the peaks stay as they are.
    const auto columns = cache->columnCount;

    if (columns <= 0)
        return;

    const auto peaks = computeWaveformPeaks (*audio.playable, columns);
    cache->setPeaks (std::deque<WaveformPeak> (peaks.begin(), peaks.end()));
}

//==============================================================================
void TrackAudioSwaps::refreshState()
{
    if (refreshSerializedInternalState)
        refreshSerializedInternalState();
}

bool TrackAudioSwaps::postSnapshotRefresh()
{
    return posts.toMessageThread ([this] { refreshState(); });
}

bool TrackAudioSwaps::postHostInternalStateChanged()
{
    // Telling the host refreshes the saved state as well.
    return posts.toMessageThread ([this] { session.notifyHostStateChanged(); });
}

bool TrackAudioSwaps::postSavedChopsRepublish (int track)
{
    track = SessionModel::clampTrack (track);

    return posts.toMessageThread ([this, track]
    {
        auto& saved = session.tracks[(size_t) track].savedChops;
        // The chops are read when the job runs, not when it was posted, so an edit made in between
        // is stored back and not overwritten.
        saved.store (saved.get());
    });
}

bool TrackAudioSwaps::postReverseFollowUp (int track, bool reversed)
{
    track = SessionModel::clampTrack (track);

    return posts.toMessageThread ([this, track, reversed] { mirrorTrackModelForReverse (track, reversed); });
}

//==============================================================================
void TrackAudioSwaps::mirrorSavedChops (Model::SavedChops& chops) noexcept
{
    // The count is limited to the array's capacity before it is used as a loop bound, so a
    // negative or oversized count cannot index outside it.
    const auto count = juce::jlimit (0, Model::SavedChops::capacity, chops.count);

    for (int i = 0; i < count; ++i)
    {
        auto& chop = chops.chops[(size_t) i];
        // The old start is kept because the next line overwrites it. A chop from 10 to 30 becomes
        // 70 to 90; without the copy the end would be worked out from the new start and come out
        // as 30.
        const auto start = chop.startPercent;
        chop.startPercent = 100.0 - chop.endPercent;
        chop.endPercent = 100.0 - start;
    }
}

void TrackAudioSwaps::mirrorChopPoints (Model::ChopPoints& points, bool reversed) noexcept
{
    // Without a valid analysis the lists are left alone, but the mirrored flag below is still set.
    // Mirroring twice undoes itself, so this must run once for each change of direction.
    if (points.analysisValid)
    {
        mirrorList (points.points);
        mirrorList (points.transientRanking);
        mirrorList (points.spaceyRanking);

        for (int s = 0; s < Model::ChopPoints::numStems; ++s)
        {
            if (! points.stemRankingValid[(size_t) s])
                continue;

            mirrorList (points.stemTransientRankings[(size_t) s]);
            mirrorList (points.stemSpaceyRankings[(size_t) s]);
        }

        for (auto& combo : points.stemCombos)
        {
            if (combo.mask == 0)
                continue;

            mirrorList (combo.transientRanking);
            mirrorList (combo.spaceyRanking);
        }
    }

    points.mirroredForReverse = reversed;
}

void TrackAudioSwaps::mirrorChopFrames (Model::ChopFrames& frames) noexcept
{
    const auto count = juce::jlimit (0, Model::ChopFrames::capacity, frames.count);

    for (int i = 0; i < count; ++i)
    {
        auto& frame = frames.frames[(size_t) i];
        const auto span = juce::jlimit (0.0, 100.0, frame.spanPercent);
        // The mirrored start is the distance of the frame's old end from 100: start 20 with span
        // 30 ends at 50, so the new start is 50. An end past 100 is capped first, so start 90 with
        // span 30 gives 0.
        const auto start = 100.0 - juce::jmin (frame.startPercent + frame.spanPercent, 100.0);
        // Keeps the whole frame inside 0 to 100. Start -10 with span 30 mirrors to 80, which would
        // end at 110, so it is moved to 70.
        frame.startPercent = juce::jmax (0.0, juce::jmin (start, 100.0 - span));
        frame.spanPercent = span;
    }
}

void TrackAudioSwaps::mirrorTrackModelForReverse (int track, bool reversed)
{
    track = SessionModel::clampTrack (track);
    auto& record = session.tracks[(size_t) track];

    auto saved = record.savedChops.get();
    mirrorSavedChops (saved);
    record.savedChops.store (saved);

    auto points = record.chopPoints.get();
    mirrorChopPoints (points, reversed);
    record.chopPoints.store (points);

    if (record.chopFrames.get().count > 0)
    {
        auto frames = record.chopFrames.get();
        mirrorChopFrames (frames);
        record.chopFrames.store (frames);
    }

    if (withdrawStemChopAnalyses)
        withdrawStemChopAnalyses (track);

    // Comes last, so the refreshed state takes in the mirrored chops, points and frames.
    refreshState();
}

//==============================================================================
void TrackAudioSwaps::clearStemCacheRecord (int track)
{
    track = SessionModel::clampTrack (track);

    auto table = session.stemCacheTable;
    // The path is taken before the record is overwritten, as it is needed below to delete the
    // folder.
    const auto oldFolder = table[(size_t) track].folderPath;
    table[(size_t) track] = StemCacheRecord();
    session.stemCacheTable = table;

    // The host is told before the folder is deleted, when the session table has already stopped
    // naming it.
    session.notifyHostStateChanged();

    if (oldFolder.isEmpty())
        return;

    const auto root = session.getSessionChildFile (ApplicationPaths::getStemsFolderName());
    StemCacheFolders::deleteTrackFolder (oldFolder, root);
}
