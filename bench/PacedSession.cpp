/*
 * Drives the processor in real time, one block per block duration, and hands back the thread time
 * each block took. The calling thread also drains the message queue between blocks.
 */
#include "PacedSession.h"

#include "BenchSupport.h"

#include "processor/PluginProcessor.h"
#include "support/EngineParts.h"

#include <thread>

PacedSession::PacedSession (PluginProcessor& p, int blockSize, double sampleRate)
    : processor (p), out (2, blockSize),
      blockDuration (std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockSize / sampleRate)))
{
    restartClock();
}

double PacedSession::runBlock()
{
    // Advances from the previous deadline, not from now, so a late block doesn't shift the later
    // ones.
    deadline += blockDuration;
    std::this_thread::sleep_until (deadline);
    const auto cpu0 = threadSeconds();
    processor.processBlock (out, midi);
    const auto cpu = threadSeconds() - cpu0;

    // Runs after the time is taken, so draining isn't counted.
    if (std::chrono::steady_clock::now() - lastDrain >= std::chrono::milliseconds (16))
    {
        EngineParts (*processor.engine).voice().messageThreadQueue.drain();
        lastDrain = std::chrono::steady_clock::now();
    }

    return cpu;
}

void PacedSession::restartClock()
{
    deadline = lastDrain = std::chrono::steady_clock::now();
}

bool PacedSession::settle (int maxBlocks)
{
    // Without this, time passed since the last block would be caught up in a burst without sleeps.
    restartClock();

    for (int b = 0; b < maxBlocks; ++b)
    {
        if (EngineParts (*processor.engine).voice().primedStates.counters.settled.load())
            return true;

        runBlock();
    }

    return false;
}
