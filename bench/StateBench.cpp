#include "BenchSupport.h"
#include "LoadedSession.h"

#include "core/SessionModel.h"
#include "state/HostStateBlob.h"
#include "state/HostStateStore.h"

#include <memory>

namespace
{
std::unique_ptr<SessionModel> makeLoadedSession()
{
    auto session = std::make_unique<SessionModel>();
    fillLoadedSession (*session);
    return session;
}

std::unique_ptr<SessionModel> makeSession (const benchmark::State& state)
{
    if (state.range (0) != 0)
        return makeLoadedSession();

    auto session = std::make_unique<SessionModel>();
    session->resetToDefaultState();
    return session;
}

// What a host save on the message thread costs: the whole tree, its XML and the packed blob.
// Argument 1: the loaded session; 0: a session at its defaults.
void stateWholeBlob (benchmark::State& state)
{
    const auto session = makeSession (state);
    juce::MemoryBlock blob;

    for (auto _ : state)
    {
        HostStateBlob::write (*session, blob);
        benchmark::DoNotOptimize (blob.getData());
    }

    state.counters["blob_bytes"] = (double) blob.getSize();
    reportRealtimeFraction (state, 64, 48000.0);
}

// What every edit costs on the message thread: "InternalState" rebuilt whole and its text, as
// the processor's refresh keeps it.
void stateSnapshotRefresh (benchmark::State& state)
{
    const auto session = makeSession (state);
    HostStateStore store;
    size_t textBytes = 0;

    for (auto _ : state)
        store.refreshSnapshot ([&] (juce::MemoryBlock& text) { return textBytes = HostStateBlob::writeSnapshotText (*session, text); });

    state.counters["text_bytes"] = (double) textBytes;
    reportRealtimeFraction (state, 64, 48000.0);
}

// What a host save off the message thread costs: the snapshot text parsed, wrapped and packed.
void stateBlobFromSnapshot (benchmark::State& state)
{
    const auto session = makeSession (state);
    const auto text = HostStateBlob::snapshotText (*session);
    juce::MemoryBlock blob;

    for (auto _ : state)
    {
        HostStateBlob::writeFromSnapshot (text, blob);
        benchmark::DoNotOptimize (blob.getData());
    }

    state.counters["blob_bytes"] = (double) blob.getSize();
    reportRealtimeFraction (state, 64, 48000.0);
}
}

BENCHMARK (stateWholeBlob)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateSnapshotRefresh)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateBlobFromSnapshot)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);
