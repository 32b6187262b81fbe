#pragma once

#include "StemCacheReader.h"
#include "StemJobThread.h"

#include "core/StemCacheRecord.h"

// "Stem Cache Load Thread": reads one track's four stems back from its stem-cache folder instead
// of separating. The backend is made only for its identity (the helper is not started). Cached
// stems of another identity are not read: the load asks for a separation and keeps the record and
// its folder (madeByAnotherModel), which stay until the installed model's stems are written in
// their place. A file the cache reader refuses (missing, a link, cut short, changed, too loud,
// unreadable) fails the whole load with the reader's reason (a cacheRefused failure), which asks
// for the record to be dropped and the track to be separated again; the folder stays. A load that
// stops being current asks for nothing.
//
// The four files are read side by side, each on a reading thread of its own that the load starts,
// asks to end when the load fails or stops being current, and waits for; progress is reported as
// each read ends (25, 50, 75, then 95).
class StemCacheLoadThread final : public StemJobThread
{
public:
    StemCacheLoadThread (StemCacheRecord record, Job job);

    StemJobResult makeResult() override;

    // One stem of the record from its track folder into out, read by StemCacheReader and converted
    // to the track's format. Any thread; a read on a thread asked to exit stops.
    static StemCacheReader::Outcome loadCachedStem (const StemCacheRecord& record, const StemInfo& stem,
                                                    const StemTrackFormat& format, juce::AudioBuffer<float>& out);

private:
    // The load's failure when the reader refused a stem, in the producer's words.
    StemFailure refusalOf (const StemInfo& stem, const juce::String& clause) const;

    const StemCacheRecord record;
};
