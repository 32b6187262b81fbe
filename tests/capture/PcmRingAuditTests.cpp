#include "shared/PcmRing.h"
#include "support/RealtimeAudit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace TavikCaptureIpc;

// The tap's audio thread pushes every block: whichever way a block goes (copied whole, fanned out
// from mono, split at the ring's end, refused), nothing is allocated, freed or locked.
TEST (PcmRingAudit, PushesTakeNoLockAndNoAllocation)
{
    auto region = std::make_unique<std::uint64_t[]> (pcmRingBytes / 8);
    auto* ring = reinterpret_cast<PcmRingHeader*> (region.get());
    pcmRingInitialise (ring);
    const auto view = *pcmRingCheck (ring, pcmRingBytes);
    ring->writeIndex = pcmRingCapacityFrames - 100;
    const std::vector<float> block (4096 * 4, 0.25f);
    const float* const planes[] = { block.data(), nullptr };

    const auto counts = RealtimeAudit::measure ([&]
    {
        for (int i = 0; i < 64; ++i)
        {
            pcmRingPushInterleaved (view, block.data(), 512, 2, i);
            pcmRingPushInterleaved (view, block.data(), 333, 1, i);
            pcmRingPushInterleaved (view, block.data(), 256, 4, i);
            pcmRingPush (view, planes, 480, 2, i);
            pcmRingPushInterleaved (view, block.data(), pcmRingCapacityFrames + 1, 2, i);   // refused
        }

        pcmRingReadStatistics (ring);
    });

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.frees << " frees, " << counts.locks << " locks";
    EXPECT_EQ (ring->pushedBlocks.load(), 256u);
    EXPECT_EQ (ring->droppedBlocks.load(), 64u);
}
