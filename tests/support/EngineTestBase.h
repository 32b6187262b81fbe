#pragma once

#include "engine/block/RealtimeManager.h"
#include "support/EngineParts.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

// What every engine test fixture shares: a temporary home for the files the engine and its jobs
// write, the engine under test with its parts, and a way to run code as the audio thread. The test
// thread plays the message thread, and the audio thread inside the mark.
class EngineTestBase : public ::testing::Test
{
protected:
    virtual RealtimeManager& engine() = 0;

    // The engine's private parts, for the test's own checks and steps.
    EngineParts parts() { return EngineParts (engine()); }

    // Runs body as the audio thread would: inside the audio-thread mark.
    template <typename Body>
    void onAudioThread (Body&& body)
    {
        const auto mark = engine().markAudioThread();
        body();
    }

    ScopedTemporaryHome home;   // first in, last out: outlives the engine and its jobs
};
