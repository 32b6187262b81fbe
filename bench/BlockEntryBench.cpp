#include "BenchSupport.h"

#include "processor/PluginProcessor.h"

namespace
{

std::unique_ptr<PluginProcessor> makePreparedProcessor (int blockSize)
{
    auto processor = std::make_unique<PluginProcessor>();   // too large for the stack
    processor->setRateAndBufferSizeDetails (benchRate, blockSize);
    processor->prepareToPlay (benchRate, blockSize);
    processor->currentBlockSize = blockSize;
    return processor;
}

// A full model for one track: 128 frames, 64 analysed points and 20 saved chops, shifted by
// `variant` so that each store differs from the last.
struct TrackModel
{
    Model::ChopFrames frames;
    Model::ChopPoints points;
    Model::SavedChops saved;

    void fill (int variant)
    {
        frames.count = Model::ChopFrames::capacity;

        for (int i = 0; i < frames.count; ++i)
            frames.frames[(size_t) i] = { 0.7 * i + 0.001 * variant, 0.9, 1, 120.0f };

        points.analysisValid = true;

        for (int i = 0; i < Model::ChopPoints::capacity; ++i)
            points.points[(size_t) i] = { 1.5 * i + 0.001 * variant, i, 1.5 * i, i % 9 == 0, false };

        saved.count = Model::SavedChops::capacity;

        for (int i = 0; i < saved.count; ++i)
        {
            auto& chop = saved.chops[(size_t) i];
            chop.startPercent = 5.0 * i + 0.001 * variant;
            chop.endPercent = chop.startPercent + 2.0;
        }
    }
};

// The block entry alone, nine tracks without audio and an unchanged model: what every block pays.
void blockEntryIdle (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    auto processor = makePreparedProcessor (blockSize);
    auto& engine = *processor->engine;

    for (auto _ : state)
    {
        engine.beginAudioBlock();
        benchmark::ClobberMemory();
    }

    reportRealtimeFraction (state, blockSize, benchRate);
}

// Every track's chop frames, chop points and saved chops change before every block, so each
// block entry rebuilds all 27 tables (and the saved-chop live updates). The stores are the message
// thread's work and are left out of the timing; pausing the timer costs a little on its own.
void blockEntryAllTablesChanging (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    auto processor = makePreparedProcessor (blockSize);
    auto& engine = *processor->engine;

    std::array<TrackModel, 2> models;
    models[0].fill (0);
    models[1].fill (1);

    for (auto& record : processor->tracks)
        record.chopCount.chopCount = 32;

    int iteration = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto& model = models[(size_t) (++iteration & 1)];

        for (auto& record : processor->tracks)
        {
            record.chopFrames.store (model.frames);
            record.chopPoints.store (model.points);
            record.savedChops.store (model.saved);
        }

        state.ResumeTiming();

        engine.beginAudioBlock();
        benchmark::ClobberMemory();
    }

    reportRealtimeFraction (state, blockSize, benchRate);
}
}

BENCHMARK (blockEntryIdle)->Arg (64)->Arg (512);
BENCHMARK (blockEntryAllTablesChanging)->Arg (64)->Arg (512);
