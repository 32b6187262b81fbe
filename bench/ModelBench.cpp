#include "BenchSupport.h"

#include "core/ChopPoints.h"
#include "core/PublishedValue.h"

#include <memory>

namespace
{
// The largest model value, published as an edit publishes it (one copy into a free slot).
void chopPointsPublish (benchmark::State& state)
{
    auto mailbox = std::make_unique<PublishedSlots<Model::ChopPoints>>();
    auto value = std::make_unique<Model::ChopPoints>();
    mailbox->take();

    for (auto _ : state)
    {
        ++value->revision;
        mailbox->publish (*value);
        benchmark::ClobberMemory();
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) sizeof (Model::ChopPoints));
}

// A whole store as the undoable actions do it: copy over the working copy, advance, publish.
void chopPointsStore (benchmark::State& state)
{
    auto owner = std::make_unique<PublishedValue<Model::ChopPoints>>();
    auto value = std::make_unique<Model::ChopPoints>();

    for (auto _ : state)
    {
        owner->store (*value);
        benchmark::ClobberMemory();
    }
}

// One publication and the take that picks it up, as a block following an edit sees it; the
// reader also touches the new slot's markers.
void chopPointsPublishAndTake (benchmark::State& state)
{
    auto mailbox = std::make_unique<PublishedSlots<Model::ChopPoints>>();
    auto value = std::make_unique<Model::ChopPoints>();
    mailbox->take();

    for (auto _ : state)
    {
        ++value->revision;
        mailbox->publish (*value);
        const auto& taken = mailbox->take();
        benchmark::DoNotOptimize (taken.points[63].positionPercent);
    }
}

// The audio thread's side alone, once per 64-sample block at 48 kHz, as most blocks see it:
// nothing new was published.
void chopPointsTakeUnchanged (benchmark::State& state)
{
    auto mailbox = std::make_unique<PublishedSlots<Model::ChopPoints>>();
    mailbox->publish (Model::ChopPoints {});

    for (auto _ : state)
    {
        const auto& taken = mailbox->take();
        benchmark::DoNotOptimize (taken.revision);
    }

    reportRealtimeFraction (state, (int) state.range (0), 48000.0);
}
}

BENCHMARK (chopPointsPublish);
BENCHMARK (chopPointsStore);
BENCHMARK (chopPointsPublishAndTake);
BENCHMARK (chopPointsTakeUnchanged)->Arg (64);
