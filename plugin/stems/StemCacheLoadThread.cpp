#include "StemCacheLoadThread.h"

#include "StemCacheFiles.h"
#include "StemIdentityKey.h"

#include "audio/MonoMix.h"
#include "core/ThreadReaper.h"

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
        StemFileReadThread (StemCacheRecord stemRecord, const StemInfo& info, StemTrackFormat trackFormat)
            : juce::Thread ("Stem Cache Read Thread"), record (std::move (stemRecord)), stemInfo (info), format (trackFormat)
        {
        }

        // After the thread ended: whether the stem was read (else why not, as the reader's clause),
        // and the stem with its mono mix.
        bool succeeded() const noexcept { return ok; }
        juce::String failure;
        juce::AudioBuffer<float> stem;
        std::vector<float> mono;

    private:
        void run() override
        {
            const auto read = StemCacheLoadThread::loadCachedStem (record, stemInfo, format, stem);
            ok = read.ok && ! threadShouldExit();
            failure = read.failure;

            if (ok)
                mono = MonoMix::of (stem);
        }

        const StemCacheRecord record;
        const StemInfo& stemInfo;   // an entry of the stem table, which outlives every thread
        const StemTrackFormat format;
        bool ok = false;   // written by the thread before it ends, read after
    };
}

StemFailure StemCacheLoadThread::refusalOf (const StemInfo& stem, const juce::String& clause) const
{
    return { StemFailure::Kind::cacheRefused,
             "the cached " + juce::String (stem.hintName) + " stem could not be used: " + clause,
             "the cache reader refused " + StemCacheFiles::findCachedStemFile (juce::File (record.folderPath), stem.name).getFullPathName()
                 + ": " + clause };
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

    // Stems another model made are not played, and not dropped either: they go only once the
    // installed model's have been written in their place, and play again with their own model.
    const auto otherModel = makeStemIdentityKey (result.identity) != record.identityKey;
    StemFailure refusal;

    if (! otherModel && isCurrent())
    {
        std::array<std::unique_ptr<StemFileReadThread>, stemTable.size()> readers;

        for (size_t s = 0; s < readers.size(); ++s)
        {
            readers[s] = std::make_unique<StemFileReadThread> (record, stemTable[s], job.format);
            readers[s]->startThread();
        }

        // Each read that ends counts for a quarter; the first failure or a load that stops being
        // current ends the others.
        constexpr int percents[] = { 25, 50, 75, 95 };
        std::array<bool, stemTable.size()> ended {};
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
                    std::swap (stemFieldOf (result, stemTable[s]), readers[s]->stem);
                    std::swap (result.monoOf (stemTable[s]), readers[s]->mono);
                }
                else
                {
                    refusal = refusalOf (stemTable[s], readers[s]->failure);
                    stopping = true;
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

    if (otherModel)
    {
        result.madeByAnotherModel = true;
        result.separateInstead = true;
        return result;
    }

    if (refusal.failed())
    {
        result.failure = refusal;
        result.clearCacheRecord = true;
        result.separateInstead = true;
        return result;
    }

    result.ok = true;
    completeStems (result);
    return result;
}

StemCacheReader::Outcome StemCacheLoadThread::loadCachedStem (const StemCacheRecord& record, const StemInfo& stem,
                                                               const StemTrackFormat& format, juce::AudioBuffer<float>& out)
{
    juce::AudioBuffer<float> decoded;
    const auto read = StemCacheReader::readCachedStem (record, stem, format.channels, decoded);

    if (read.ok)
        convertStemToTrackFormat (std::move (decoded), stem.entryOf (record).sampleRate, format, out);

    return read;
}
