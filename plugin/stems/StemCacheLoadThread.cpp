#include "StemCacheLoadThread.h"

#include "StemIdentityKey.h"

#include "core/ApplicationPaths.h"
#include "core/ThreadReaper.h"
#include "export/StemCacheFiles.h"

#include <array>

namespace
{
    constexpr int readStopTimeoutMs = 10000;
    constexpr int readPollMs = 2;

    // One stem file read on a thread of its own. It owns everything it touches (its entry, the
    // folder's path, the track's format and what it reads), so that one left to the reaper after a
    // stop never reaches into the load that started it. Its reads stop when it is asked to exit.
    class StemFileReadThread final : public juce::Thread
    {
    public:
        StemFileReadThread (juce::String folder, juce::String name, StemFileDescriptor fileEntry, StemTrackFormat trackFormat)
            : juce::Thread ("Stem Cache Read Thread"), folderPath (std::move (folder)), stemName (std::move (name)),
              entry (std::move (fileEntry)), format (trackFormat)
        {
        }

        // After the thread ended: whether the stem was read, and the stem with its mono mix.
        bool succeeded() const noexcept { return ok; }
        juce::AudioBuffer<float> stem;
        std::vector<float> mono;

    private:
        void run() override
        {
            ok = StemCacheLoadThread::loadCachedStem (folderPath, stemName, entry, format, stem) && ! threadShouldExit();

            if (ok)
                mono = makeStemMonoMix (stem);
        }

        const juce::String folderPath, stemName;
        const StemFileDescriptor entry;
        const StemTrackFormat format;
        bool ok = false;   // written by the thread before it ends, read after
    };
}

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

    if (! loadFailed && isCurrent())
    {
        const struct { juce::String name; const StemFileDescriptor& entry; juce::AudioBuffer<float>& out; std::vector<float>& mono; } stems[] = {
            { ApplicationPaths::getVocalsStemName(), record.VocalsFile, result.vocals, result.vocalsMono },
            { ApplicationPaths::getDrumsStemName(),  record.DrumsFile,  result.drums,  result.drumsMono },
            { ApplicationPaths::getBassStemName(),   record.BassFile,   result.bass,   result.bassMono },
            { ApplicationPaths::getOtherStemName(),  record.OtherFile,  result.other,  result.otherMono },
        };

        std::array<std::unique_ptr<StemFileReadThread>, 4> readers;

        for (size_t s = 0; s < readers.size(); ++s)
        {
            readers[s] = std::make_unique<StemFileReadThread> (record.folderPath, stems[s].name, stems[s].entry, job.format);
            readers[s]->startThread();
        }

        // Each read that ends counts for a quarter; the first failure or a load that stops being
        // current ends the others.
        constexpr int percents[] = { 25, 50, 75, 95 };
        std::array<bool, 4> ended {};
        int endedCount = 0;
        bool stopping = false;

        while (endedCount < (int) readers.size() && ! stopping)
        {
            for (size_t s = 0; s < readers.size() && ! stopping; ++s)
            {
                if (ended[s] || readers[s]->isThreadRunning())
                    continue;

                if (! isCurrent())
                {
                    stopping = true;
                    break;
                }

                ended[s] = true;
                reportProgress (percents[endedCount++]);

                if (readers[s]->succeeded())
                {
                    std::swap (stems[s].out, readers[s]->stem);
                    std::swap (stems[s].mono, readers[s]->mono);
                }
                else
                {
                    loadFailed = stopping = true;
                }
            }

            stopping = stopping || ! isCurrent();

            if (! stopping && endedCount < (int) readers.size())
                for (auto& reader : readers)
                    if (reader->isThreadRunning() && reader->waitForThreadToExit (readPollMs))
                        break;
        }

        for (auto& reader : readers)
            ThreadReaper::stopWithin (reader, readStopTimeoutMs);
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

bool StemCacheLoadThread::loadCachedStem (const juce::String& folderPath, const juce::String& stemName,
                                          const StemFileDescriptor& entry, const StemTrackFormat& format,
                                          juce::AudioBuffer<float>& out)
{
    // The path comes from a saved state: only an absolute one names a folder.
    if (! juce::File::isAbsolutePath (folderPath))
        return false;

    const auto file = StemCacheFiles::findCachedStemFile (juce::File (folderPath), stemName);

    if (! StemCacheFiles::matchesEntry (file, entry))
        return false;

    juce::AudioBuffer<float> decoded;

    // A stem holds the channels of the track it was made for: one or two, or the track's own count.
    if (! StemCacheFiles::readStemFileIntoBuffer (file, entry, decoded)
        || decoded.getNumChannels() > juce::jmax (2, format.channels))
        return false;

    convertStemToTrackFormat (std::move (decoded), entry.sampleRate, format, out);
    return true;
}
