/*
 * Brings the session's saved state in line with audio that an import has just installed.
 * ImportRunner posts the finishing job and the stem-cache check from the audio thread, then asks
 * for chop analyses to be withdrawn and, where needed, started again. The keepChops flag decides
 * most of it: a restore keeps the saved chops and perhaps the stem cache, while a user import
 * discards both.
 */
#include "ImportFollowUp.h"

#include "engine/voice/EnginePosts.h"
#include "engine_api/EngineRequests.h"
#include "TrackAudioSwaps.h"

#include "core/PrintableName.h"
#include "core/SessionModel.h"
#include "core/TrackCount.h"
#include "core/SettingsManager.h"
#include "core/SettingsValues.h"

#include <cfloat>
#include <cmath>
#include <cstring>

//==============================================================================
void ImportFollowUp::finishImportOnMessageThread (const juce::String& path, int track, bool keepChops)
{
    track = SessionModel::clampTrack (track);
    auto& record = session.tracks[(size_t) track];

    record.lastImportPath.set (path);

    SettingsManager::setValue (SettingsKeys::recentImports,
                               SettingsValues::withRecentImport (SettingsManager::getValue (SettingsKeys::recentImports), path));

    // A restore whose chop points already match the track's orientation takes neither branch, so
    // its model stays untouched.
    if (! keepChops)
    {
        // The old audio's chops, saved chops, frames and name are gone: their undo steps with them.
        session.trackReplacements.noteImport (track, juce::File (path).getFileName());
        record.savedChops.store (Model::SavedChops());
        record.displayName.set (printableName (juce::File (path).getFileNameWithoutExtension()));
        requests.post ({ EngineRequest::Kind::releaseFrameSpan, 0, 0, true });
        record.chopFrames.store (Model::ChopFrames());
    }
    else if (const auto reversed = record.reverse.isReversed.load(); reversed != record.chopPoints.get().mirroredForReverse)
    {
        // A restored chop model made for the other orientation: turn it to match the audio.
        audioSwaps.mirrorTrackModelForReverse (track, reversed);
    }

    if (onImportFinished != nullptr)
        onImportFinished (path, true);
}

// Tolerance scales with the larger rate: at 48000 it is about 1.07e-11, so neighbouring doubles
// match while 44100 and 48000 do not.
bool ImportFollowUp::sameSampleRate (double a, double b) noexcept
{
    if (std::isfinite (a) && std::isfinite (b))
    {
        const auto difference = std::abs (a - b);
        return difference <= DBL_MIN || difference <= juce::jmax (std::abs (a), std::abs (b)) * DBL_EPSILON;
    }

    // Infinity minus infinity is NaN, which fails every comparison, so non-finite rates are
    // compared by their bytes.
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

void ImportFollowUp::dropStaleStemCacheAfterImport (int track, int importedFrames, double importedSampleRate, bool keepChops)
{
    track = SessionModel::clampTrack (track);
    const auto& record = session.stemCacheTable[(size_t) track];

    if (! record.stemsSaved && record.folderPath.isEmpty())
        return;

    // Frame count and rate must both match the recorded original; a user import drops the cache
    // even when they do.
    const auto matches = keepChops && record.OriginalFile.numSamples == (juce::int64) importedFrames
                      && sameSampleRate (record.OriginalFile.sampleRate, importedSampleRate);

    if (! matches)
        audioSwaps.clearStemCacheRecord (track);
}

void ImportFollowUp::reportFailedImport (const juce::String& path)
{
    if (onImportFinished != nullptr)
        onImportFinished (path, false);
}

//==============================================================================
bool ImportFollowUp::startChopAnalysis (int track)
{
    track = SessionModel::clampTrack (track);

    // The result only says whether the task was queued; the callback is looked up when it runs,
    // and an unset one is skipped.
    return posts.toMessageThread ([this, track]
    {
        if (enqueueChopAnalysis)
            enqueueChopAnalysis (track);
    });
}

bool ImportFollowUp::stopChopAnalyses (int track)
{
    track = SessionModel::clampTrack (track);

    return posts.toMessageThread ([this, track]
    {
        if (removeQueuedChopAnalyses)
            removeQueuedChopAnalyses (track);
    });
}
