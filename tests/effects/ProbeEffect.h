#pragma once

#include "effects/RackEffect.h"

#include <vector>

// A stand-in effect unit that makes the rack's slot walk observable: it writes a known output,
// keeps a little state (a one-pole low-pass) and records its calls and what it saw of the dry copy.
class ProbeEffect : public RackEffect
{
public:
    enum class Output
    {
        constant, // every sample becomes `value`
        lowPass   // y += 0.1 * (x - y) per channel: state that survives from block to block
    };

    ProbeEffect (int typeToLog, std::vector<int>* logToUse, Output outputToUse = Output::constant, float valueToUse = 1.0f)
        : type (typeToLog), log (logToUse), output (outputToUse), value (valueToUse)
    {
        blockSizes.reserve (1 << 16); // recording must not allocate inside the rack's process
    }

    DryCopy getDryCopy() const noexcept override { return dryCopy; }
    Ducking getDucking() const noexcept override { return ducking; }

    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override
    {
        ++prepareCalls;
        preparedSpec = spec;
        state.assign ((std::size_t) spec.numChannels, 0.0f);
        if (scratchChannels > 0)
            workspace.reserve (scratchChannels, spec.maximumBlockSize);
    }

    void updateParameters (const RackParameters&) noexcept override {}

    void process (const RackBlock& block) noexcept override
    {
        if (log != nullptr)
            log->push_back (type);
        blockSizes.push_back (block.numSamples);
        lastDrySeen = block.numChannels > 0 && block.numSamples > 0 ? block.dry[0][0] : 0.0f;

        for (int c = 0; c < block.numChannels; ++c)
        {
            for (int i = 0; i < block.numSamples; ++i)
            {
                auto& y = block.channels[c][i];
                if (output == Output::constant)
                {
                    y = value;
                }
                else
                {
                    state[(std::size_t) c] += 0.1f * (y - state[(std::size_t) c]);
                    y = state[(std::size_t) c];
                }
            }
        }

        if (scratchChannels > 0)
            block.workspace->getChannel (0)[block.numSamples - 1] = 1.0f; // touches the shared scratch
    }

    void processWhileIdle (const RackBlock&) noexcept override { ++idleCalls; }

    void clearState() noexcept override
    {
        ++clearCalls;
        std::fill (state.begin(), state.end(), 0.0f);
    }

    void reset() noexcept override
    {
        ++resetCalls;
        std::fill (state.begin(), state.end(), 0.0f);
    }

    int type;
    std::vector<int>* log;
    Output output;
    float value;
    DryCopy dryCopy = DryCopy::whenCrossfading;
    Ducking ducking = Ducking::none;
    int scratchChannels = 0;

    RackEffectSpec preparedSpec;
    std::vector<float> state;
    std::vector<int> blockSizes;
    float lastDrySeen = 0.0f;
    int prepareCalls = 0, clearCalls = 0, resetCalls = 0, idleCalls = 0;
};
