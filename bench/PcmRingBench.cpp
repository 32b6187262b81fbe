#include "BenchSupport.h"

#include "shared/PcmRing.h"

#include <memory>
#include <vector>

namespace
{
using namespace TavikCaptureIpc;

// One tap block pushed as the helper's audio thread pushes it, with the take recorder keeping up.
// Arguments: frames per block, source channels (2: the byte copy; 1: mono fanned out to both).
void pcmRingPush (benchmark::State& state)
{
    const auto frames = (std::uint32_t) state.range (0);
    const auto channels = (std::uint32_t) state.range (1);
    auto region = std::make_unique<std::uint64_t[]> (pcmRingBytes / 8);
    auto* ring = reinterpret_cast<PcmRingHeader*> (region.get());
    pcmRingInitialise (ring);
    const auto view = *pcmRingCheck (ring, pcmRingBytes);
    ring->consumerAttached = 1;
    const std::vector<float> block ((size_t) frames * channels, 0.5f);

    for (auto _ : state)
    {
        pcmRingPushInterleaved (view, block.data(), frames, channels, 0);
        ring->readIndex.store (ring->writeIndex.load (std::memory_order_acquire), std::memory_order_release);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * frames);
}
}

BENCHMARK (pcmRingPush)->Args ({ 512, 2 })->Args ({ 512, 1 })->Args ({ 4096, 2 });
