#pragma once

#include "WarmUpBudget.h"

#include <cstdint>

// The engine's own facts about the current block that the block entry, the triggering and the
// rendering share (the processor's values copied for the block are EngineBlockSettings). The engine
// owns one; audio thread only.
struct EngineBlockState
{
    // Counts the blocks (0 until the first); the block entry advances it before it serves anything.
    // A key press keeps it so that a note-off of the same block can tell which came first.
    uint64_t serial = 0;

    // Voices started this block, mono slice or poly: the block entry resets it, the triggering
    // counts, and the render pass holds the stretchers' split steps back while a start is in it.
    int voiceStarts = 0;

    // Whether the stretchers of voices started this block spread their work over split steps (the
    // block entry decides).
    bool splitComputation = true;

    // The host output's channel count at the last render (the render pass writes it).
    int outputChannels = 2;

    // The time this block can give cold starts' warm-ups: stamped by the block entry and the
    // render pass, spent by the polyphonic voices' warm-ups.
    WarmUpBudget warmUpBudget;
};
