#include "ConformanceSession.h"
#include "support/RealtimeAudit.h"

#include <gtest/gtest.h>

// Every audio callback the conformance checks make, audited: no allocation, no free and no lock
// on the audio thread, whatever the block size, its edges or the MIDI in it.

namespace
{
// Renders like ConformanceSession::render, auditing each processBlock call alone.
RealtimeAudit::Counts renderAudited (ConformanceSession& session, const ConformanceSession::Score& score, int length,
                                     const ConformanceSession::BlockSizes& sizes)
{
    RealtimeAudit::Counts total;
    juce::AudioBuffer<float> block (2, 8192);
    int done = 0;

    while (done < length)
    {
        const auto size = juce::jlimit (0, juce::jmin (8192, length - done), sizes());
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, 0, size);
        view.clear();
        auto midi = ConformanceSession::eventsOf (score, session.position, size);
        midi.ensureSize (4096);

        const auto counts = RealtimeAudit::measure ([&] { session.processor->processBlock (view, midi); });
        total.allocations += counts.allocations;
        total.frees += counts.frees;
        total.locks += counts.locks;

        done += size;
        session.position += size;
    }

    return total;
}
}

TEST (AudioCallAudit, NoAllocationFreeOrLockInAnyConformanceAudioCall)
{
    struct Case
    {
        const char* name;
        int prepared;
        std::vector<int> sizes;   // repeated
        bool poly;
        bool fullRack;
    };

    const Case cases[] = {
        { "single samples", 64, { 1 }, true, true },
        { "odd sizes", 512, { 17, 441, 64 }, true, true },
        { "larger than prepared", 256, { 1024, 4096 }, true, true },
        { "empty blocks between", 512, { 0, 512, 0, 100 }, false, true },
        { "track voice, large blocks", 4096, { 4096, 3000 }, false, true },
        { "no rack", 512, { 512, 77 }, true, false },
    };

    // Notes on a block's first and last sample, past its end, and on and off on the same sample.
    const ConformanceSession::Score score { { 500, 60, true }, { 4095, 61, true }, { 9000, 62, true }, { 9000, 62, false },
                                            { 12000, 60, false }, { 16383, 63, true }, { 20000, 61, false } };

    for (const auto& c : cases)
    {
        ConformanceSession session;
        session.prepare (48000.0, c.prepared);
        session.loadTrack (48000.0);
        session.setPolyphonic (c.poly);

        if (c.fullRack)
            session.enableFullRack();

        size_t next = 0;
        const auto counts = renderAudited (session, score, 36000, [&] { return c.sizes[next++ % c.sizes.size()]; });
        EXPECT_TRUE (counts.isClean()) << c.name << ": " << counts.allocations << " allocations, " << counts.frees
                                       << " frees, " << counts.locks << " locks";
    }
}
