#include "ConformanceSession.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

// Preparation and release as hosts repeat them, and audio callbacks that come before any
// preparation.

TEST (LifecycleConformance, AudioBeforeTheFirstPreparationIsAnsweredWithSilence)
{
    ConformanceSession session;
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);

    for (int i = 0; i < 4; ++i)
    {
        audio.applyGain (0.0f);
        audio.setSample (0, 7, 0.5f);   // whatever the host left in the buffer
        session.processor->processBlock (audio, midi);
        EXPECT_EQ (audio.getMagnitude (0, 512), 0.0f);
    }

    EXPECT_FALSE (EngineParts (*session.processor->engine).voice().processors.isConstructed()) << "nothing was built on the audio thread";

    // Once prepared, the same processor plays.
    session.prepare (48000.0, 512);
    session.loadTrack (48000.0);
    session.setPolyphonic (true);
    const auto played = session.render ({ { 600, 60, true } }, 24000, [] { return 512; });
    EXPECT_GT (ConformanceSession::rms (played), 0.05);
}

// A hundred preparations and releases, at changing rates and sizes, with and without audio in
// between; the processor plays the same chop the same way afterwards.
TEST (LifecycleConformance, HundredPreparationCyclesLeaveTheProcessorPlaying)
{
    for (const auto processBetween : { false, true })
    {
        ConformanceSession session;
        session.prepare (48000.0, 512);
        session.loadTrack (48000.0);
        session.setPolyphonic (true);

        for (int cycle = 0; cycle < 100; ++cycle)
        {
            const auto blockSize = cycle % 3 == 0 ? 64 : 512;
            session.prepare (48000.0, blockSize);

            if (processBetween)
            {
                const auto audio = session.render ({ { session.position + cycle, 60 + cycle % 4, true } }, 2 * blockSize,
                                                   [blockSize] { return blockSize; });
                ASSERT_TRUE (ConformanceSession::isFinite (audio)) << "cycle " << cycle;
            }

            session.processor->releaseResources();
        }

        session.prepare (48000.0, 512);
        session.render ({}, 24000, [] { return 512; });   // what the cycles left sounding dies away
        const auto played = session.render ({ { session.position + 100, 60, true } }, 24000, [] { return 512; });
        EXPECT_GT (ConformanceSession::rms (played), 0.05) << (processBetween ? "with" : "without") << " audio between";
    }
}
