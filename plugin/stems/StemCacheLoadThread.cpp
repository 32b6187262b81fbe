#include "StemCacheLoadThread.h"

#include "StemIdentityKey.h"

#include "core/ApplicationPaths.h"
#include "export/StemCacheFiles.h"

StemCacheLoadThread::StemCacheLoadThread (StemCacheRecord r, Job j)
    : StemJobThread ("Stem Cache Load Thread", std::move (j)), record (std::move (r))
{
}

StemJobResult StemCacheLoadThread::makeResult()
{
    auto result = startResult();
    result.fromCache = true;

    if (auto backend = job.backendFactory ? job.backendFactory() : nullptr)
        result.identity = backend->getIdentity();

    bool loadFailed = makeStemIdentityKey (result.identity) != record.identityKey;

    if (! loadFailed)
    {
        const struct { juce::String name; const StemFileDescriptor& entry; juce::AudioBuffer<float>& out; int percent; } stems[] = {
            { ApplicationPaths::getVocalsStemName(), record.VocalsFile, result.vocals, 25 },
            { ApplicationPaths::getDrumsStemName(),  record.DrumsFile,  result.drums,  50 },
            { ApplicationPaths::getBassStemName(),   record.BassFile,   result.bass,   75 },
            { ApplicationPaths::getOtherStemName(),  record.OtherFile,  result.other,  95 },
        };

        for (const auto& stem : stems)
        {
            if (! isCurrent())
                break;

            loadFailed = ! loadCachedStem (stem.name, stem.entry, stem.out);
            reportProgress (stem.percent);

            if (loadFailed)
                break;
        }
    }

    if (! isCurrent())
        return result;   // stale or stopped: no flag, so nothing is cleared or restarted

    if (loadFailed)
    {
        result.clearCacheRecord = true;
        result.separateInstead = true;
        return result;
    }

    result.ok = true;
    completeStems (result);
    return result;
}

bool StemCacheLoadThread::loadCachedStem (const juce::String& stemName, const StemFileDescriptor& entry,
                                          juce::AudioBuffer<float>& out) const
{
    // The path comes from a saved state: only an absolute one names a folder.
    if (! juce::File::isAbsolutePath (record.folderPath))
        return false;

    const auto file = StemCacheFiles::findCachedStemFile (juce::File (record.folderPath), stemName);

    if (! StemCacheFiles::matchesEntry (file, entry))
        return false;

    juce::AudioBuffer<float> decoded;

    // A stem holds the channels of the track it was made for: one or two, or the track's own count.
    if (! StemCacheFiles::readStemFileIntoBuffer (file, entry, decoded)
        || decoded.getNumChannels() > juce::jmax (2, job.format.channels))
        return false;

    convertStemToTrackFormat (decoded, entry.sampleRate, job.format, out);
    return true;
}
